// --list-rules and --explain through the built program, and the rules page
// that the catalogue writes.
#include "cli/rule_texts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using core::Rule;
using test::CliBench;
using test::CliResult;

// Since getline drops each newline and gives nothing after a final one, "a\nb\n" comes back as two
// lines and an empty text as none. A blank line in the middle is kept as an empty string, so the
// line counts below include it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(RulesPage, IsWhatTheCatalogueGives) {
    const std::string path = std::string(VORMEL_SOURCE_DIR) + "/docs/rules.md";
    const std::optional<std::string> page = test::readFile(path);
    // The assertion has to stop the test here, because the next check dereferences the optional.
    ASSERT_TRUE(page) << path << " is missing: run `make rules-page`";
    // Comparing inside EXPECT_TRUE keeps both whole pages out of the failure output, leaving only
    // the hint on how to renew the file.
    EXPECT_TRUE(*page == cli::rulesPage())
        << "docs/rules.md differs from the rule catalogue: run `make rules-page` (or `cmake "
           "--build build/release --target rules-page`) and commit the page";
}

TEST(RuleTexts, ListRulesPrintsOneLinePerRule) {
    const CliBench bench;
    const CliResult r = bench.run({"--list-rules"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = linesOf(r.out);
    const std::span<const Rule> rules = core::ruleCatalogue();
    // One heading line comes before the rules. A wrong count must end the test, as the loop reads
    // lines[i + 1] for each rule.
    ASSERT_EQ(lines.size(), rules.size() + 1);
    EXPECT_TRUE(lines[0].starts_with("No.  Name"));
    // The column is taken from the heading, so the test demands that the summaries line up under
    // it without fixing the widths of the columns before.
    const std::size_t summaryColumn = lines[0].find("Summary");
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        SCOPED_TRACE(rule.name);
        std::string number = std::to_string(rule.number);
        // Numbers are right-aligned in three places: 5 gets two spaces in front and 80 gets one.
        // The subtraction is unsigned, so this holds for numbers of at most three digits.
        number.insert(0, 3 - number.size(), ' ');
        const std::string& line = lines[i + 1];
        // The space after the name makes the match end where the name ends; a longer name that
        // merely begins the same way would not pass.
        EXPECT_TRUE(line.starts_with(number + "  " + std::string(rule.name) + " "));
        EXPECT_NE(line.find(" " + std::string(core::severityName(rule.severity)) + " "),
                  std::string::npos);
        EXPECT_NE(line.find(" " + std::string(core::familyName(rule.family)) + " "),
                  std::string::npos);
        // Only as many characters as the summary has are compared, because the mark for rules that
        // are never reported may follow it.
        EXPECT_EQ(line.substr(summaryColumn, rule.summary.size()), rule.summary);
        // Comparing two truth values tests both directions: the mark must be there for a rule with
        // an unreachable text and must be missing for any other.
        EXPECT_EQ(line.ends_with(" (never reported)"), !rule.unreachable.empty());
    }
}

TEST(RuleTexts, ListRulesAsJsonLines) {
    const CliBench bench;
    const CliResult r = bench.run({"--list-rules", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = linesOf(r.out);
    const std::span<const Rule> rules = core::ruleCatalogue();
    // The JSON form has no heading, so line i belongs to rule i and the two counts are equal.
    ASSERT_EQ(lines.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        SCOPED_TRACE(rule.name);
        const nlohmann::json object = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(object["type"], "rule");
        EXPECT_EQ(object["number"], rule.number);
        EXPECT_EQ(object["name"], rule.name);
        EXPECT_EQ(object["family"], core::familyName(rule.family));
        EXPECT_EQ(object["severity"], core::severityName(rule.severity));
        EXPECT_EQ(object["counts_as_error"], rule.countsAsError);
        if (rule.checkBit) {
            EXPECT_EQ(object["check"], core::checkSwitchLabel(*rule.checkBit));
            EXPECT_EQ(object["check_bit"], static_cast<int>(*rule.checkBit));
        } else {
            // A rule without a check bit still has both keys, with null as their value. The object
            // is const, and its [] operator may only be used on keys that exist, so dropping a key
            // instead of writing null would break this test.
            EXPECT_TRUE(object["check"].is_null() && object["check_bit"].is_null());
        }
        EXPECT_EQ(object["modes"], rule.modes);
        if (rule.repairPass.empty())
            EXPECT_TRUE(object["repair"].is_null());
        else
            EXPECT_EQ(object["repair"], rule.repairPass);
        EXPECT_EQ(object["summary"], rule.summary);
        EXPECT_EQ(object["explanation"], rule.explanation);
        // Unlike the keys that turn null, this one is left out when it has nothing to say, hence
        // the test with contains.
        EXPECT_EQ(object.contains("unreachable"), !rule.unreachable.empty());
        if (rule.unreachable.empty())
            EXPECT_EQ(object["example"], cli::exampleLine(rule));
        else
            EXPECT_TRUE(object["example"].is_null());
    }
}

// The example of --explain is the very line a check of such a song prints.
TEST(RuleTexts, ExplainByNumberOrNameShowsARealReportLine) {
    const CliBench bench;
    const CliResult byNumber = bench.run({"--explain", "80"});
    const CliResult byName = bench.run({"--explain", "note-off-velocity"});
    EXPECT_EQ(byNumber.exitCode, 0);
    EXPECT_EQ(byNumber.err, "");
    EXPECT_EQ(byName.out, byNumber.out);
    const std::vector<std::string> lines = linesOf(byNumber.out);
    // The checks below read the first line and the second from the end, so a shorter output has to
    // stop the test.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "80 note-off-velocity: A note-off has a release velocity other than 64.");
    EXPECT_EQ(lines[lines.size() - 2], "Example report line:");
    // The loop ends before the last line: that is the report line itself, which is not wrapped and
    // may be wider than 78 characters.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_LE(lines[i].size(), 78u) << lines[i];
    EXPECT_NE(byNumber.out.find("Message:  \"<WARNING>  NoteOff Velocity must be 64\"\n"),
              std::string::npos);

    // The note-off comes 480 ticks after its note-on and carries a velocity of 0 where rule 80
    // wants 64. The report is compared as a whole line with the catalogue's example, so the song
    // and that example can only be changed together.
    test::SmfBuilder b;
    test::cleanHead(b.track()).track().delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60, 0);
    bench.song("SONG.MID", b.bytes());
    const CliResult check = bench.run({"--no-config", "SONG.MID"});
    // The warning is reported, yet the exit code stays 0.
    EXPECT_EQ(check.exitCode, 0);
    // The newlines on both sides demand the complete line; a longer line that contains the example
    // would not do.
    EXPECT_NE(check.out.find("\n" + lines.back() + "\n"), std::string::npos) << check.out;
}

TEST(RuleTexts, ExplainTellsOfEveryKindOfRule) {
    struct Case {
        const char* rule;
        std::vector<std::string> shown;  // each somewhere in the output
    };
    // The cases cover a rule with no switch and no fixed message, a warning that counts as an
    // error, a rule with a repair, and one that is never reported.
    const Case cases[] = {
        {"0",
         {"Switch:   none: no check switch turns it off\n", "Message:  the fault in words",
          "<WARNING>  The header announces 3 tracks; the file holds 2.\n"}},
        {"73", {"Severity: warning, counted as an error\n", "checkSwitches[2]=1"}},
        {"control-near-note-on", {"Repair:   --adjust control-note-on\n"}},
        {"16", {"Unreachable: No check reports it", "Modes:    never reported\n"}},
    };
    const CliBench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const CliResult r = bench.run({"--explain", c.rule});
        EXPECT_EQ(r.exitCode, 0);
        for (const std::string& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\nin:\n" << r.out;
        // Rule 16 alone among the cases must lack the example heading, and the others must have
        // it. The std::string makes this a comparison of characters, not of pointers.
        EXPECT_EQ(r.out.find("Example report line:") == std::string::npos,
                  std::string(c.rule) == "16");
    }
}

TEST(RuleTexts, UnknownRuleIsAUsageErrorWithCloseMatches) {
    struct Case {
        const char* asked;
        std::vector<std::string> meant;  // the rules offered, in order
    };
    // 999 lies past the last rule and so has a neighbour on one side only. Where nothing comes
    // close, as for xyzzy or an empty name, the heading "did you mean" is missing as well.
    const Case cases[] = {
        {"note-of-velocity", {"80 note-off-velocity", "25 note-range"}},
        {"device", {"67 device-number"}},
        // Numbers: the rules on either side; 6 is a piece of a message, 50 a box's text.
        {"6", {"5 polyphony-over", "8 gm-system-on-gap"}},
        {"50", {"49 key-signature-placement", "63 controller-same-tick"}},
        {"999", {"87 parameter-data-size"}},
        {"xyzzy", {}},
        {"", {}},
    };
    const CliBench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const CliResult r = bench.run({"--explain", c.asked});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        std::string want = "vormel: --explain: no rule is named or numbered '" +
                           std::string(c.asked) + "' (vormel --list-rules lists them)\n";
        if (!c.meant.empty())
            want += "vormel: did you mean:\n";
        for (const std::string& rule : c.meant) {
            // The part before the space, "80" in "80 note-off-velocity", finds the rule, and its
            // summary comes from the catalogue. Rewording a summary therefore needs no change
            // here, but renumbering or renaming a rule does.
            const Rule* meant = core::lookUpRule(rule.substr(0, rule.find(' ')));
            ASSERT_NE(meant, nullptr);
            want += "    " + rule + ": " + std::string(meant->summary) + "\n";
        }
        EXPECT_EQ(r.err, want);
    }
}

TEST(RuleTexts, TakeNoSongAndTellAFailedWrite) {
    const CliBench bench;
    bench.song("SONG.MID", test::cleanSong());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list-rules", "SONG.MID"},
          std::vector<std::string>{"--explain", "80", "SONG.MID"},
          std::vector<std::string>{"--list-rules", "-r", "."}}) {
        SCOPED_TRACE(args.back());
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, 2);
        // The refusal must come before any listing is written.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(" takes no FILE\n"), std::string::npos) << r.err;
    }
    // These strings go to the shell unquoted, so that it splits them into separate arguments.
    for (const char* args : {"--list-rules", "--list-rules --format json", "--explain 5"}) {
        SCOPED_TRACE(args);
        // On Linux every write to /dev/full fails for lack of space. Output this short may sit in
        // a buffer until it is flushed, so the program has to notice a failure at that point too.
        const std::string command = test::quoted(VORMEL_CLI_PATH) + " " + args + " >/dev/full " +
                                    "2>" + test::quoted(bench.capture.file("err"));
        const int status = std::system(command.c_str());
        // A program ended by a signal gives -1 here, which cannot pass for the expected 2.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
        EXPECT_TRUE(test::readFile(bench.capture.file("err"))
                        .value_or("")
                        .starts_with("vormel: cannot write to standard output"));
    }
}

}  // namespace
}  // namespace vormel
