// Which findings a command reports, through the built program: rules
// selected and ignored, the counts by rule, and a baseline of known findings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_bench.h"
#include "support/json_output.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using json = nlohmann::json;
using test::CliBench;
using test::CliResult;
using test::SmfBuilder;

using test::jsonLines;
using test::ofType;

// volumes: how many volume controllers at one tick (each after the first
// is an error of rule 63); then a note of velocity 1 (a warning of rule 21).
test::Bytes song(int volumes) {
    // The volumes all fall on tick 1920, the note on tick 2400. With volumes at 2 the values are
    // 100 and 99 and give one error. With 1 there is no error, just the warning. Each value
    // differs from the one before, and the count must stay below 102 to keep the values from going
    // negative.
    SmfBuilder b;
    test::cleanHead(b.track()).track().delta(1920);
    for (int i = 0; i < volumes; ++i)
        b.control(0, 7, 100 - i);
    b.delta(480).noteOn(0, 60, 1).delta(480).noteOn(0, 60, 0);
    return b.bytes();
}

// A multiset keeps how often a rule occurs but not the order, so an expected {63, 21} also matches
// findings that come as 21 and then 63.
std::multiset<int> rulesOf(const std::vector<json>& lines) {
    std::multiset<int> rules;
    for (const json& f : ofType(lines, "finding"))
        rules.insert(f["rule"].get<int>());
    return rules;
}

TEST(RuleSelection, OnlySelectedRulesAreShownWrittenAndCounted) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::multiset<int> rules;
        int leftOut;
        int exitCode;
    };
    // The song has one error of rule 63 and one warning of rule 21, so the rules shown and the
    // number left out add up to 2 in each case. The exit code is 1 where 63 is shown. A lone
    // warning gives 0, as the default gate looks at errors.
    const Case cases[] = {
        {"all", {}, {63, 21}, 0, 1},
        {"a rule by name", {"--select", "low-velocity"}, {21}, 1, 0},
        {"a family", {"--select", "notes"}, {21}, 1, 0},
        {"ignore wins", {"--select", "63,21", "--ignore", "63"}, {21}, 1, 0},
        {"two lists", {"--select", "63", "--select", "low-velocity"}, {63, 21}, 0, 1},
        {"ignored warnings gate nothing",
         {"--ignore", "controllers,low-velocity", "--fail-on", "warning"},
         {},
         2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bench for each case keeps the report and the listing of an earlier case from being
        // read as this one's.
        const CliBench bench;
        bench.song("SONG.MID", song(2));
        std::vector<std::string> args = {"--no-config", "--format", "json", "--text", "--errors"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("SONG.MID");
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::vector<json> lines = jsonLines(r.out);
        EXPECT_EQ(rulesOf(lines), c.rules);
        const std::vector<json> files = ofType(lines, "file");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0]["left_out"], c.leftOut);
        // The last line is the summary over all files. With one song its number has to equal the
        // file's own.
        EXPECT_EQ(lines.back()["left_out"], c.leftOut);
        EXPECT_EQ(files[0]["errors"].get<int>() + files[0]["warnings"].get<int>(),
                  static_cast<int>(c.rules.size()));
        // The error report holds the findings shown; the listing is the
        // same whatever is selected.
        const std::string report = test::readFile(bench.work.file("SONG.ERR")).value_or("");
        EXPECT_EQ(report.find("exists at same tick.") != std::string::npos, c.rules.contains(63));
        EXPECT_EQ(report.find("low velocity(1)") != std::string::npos, c.rules.contains(21));
        // The listing has to be read before the next run, which writes the same SONG.TXT again
        // without any selection. That run ends with 1 because the error of rule 63 is back in
        // view.
        const std::string listing = test::readFile(bench.work.file("SONG.TXT")).value_or("");
        ASSERT_EQ(bench.run({"--no-config", "--text", "SONG.MID"}).exitCode, 1);
        EXPECT_EQ(test::readFile(bench.work.file("SONG.TXT")), listing);
    }
}

TEST(RuleSelection, LeftOutFindingsDoNotCountTowardTheErrorLimit) {
    const CliBench bench;
    bench.song("SONG.MID", song(4));  // three errors, then the warning
    const std::vector<std::string> common = {"--no-config",  "--quiet", "--set",
                                             "noAbortion=0", "--set",   "errorLimit=2"};
    std::vector<std::string> limited = common;
    limited.push_back("SONG.MID");
    // The limit is reached at the second of the three errors, so checking stops before the note at
    // the end and its warning is not counted.
    EXPECT_EQ(bench.run(limited).out, "SONG.MID: aborted, 2 errors, 0 warnings, 0 infos\n");
    std::vector<std::string> ignoring = common;
    ignoring.insert(ignoring.end(), {"--ignore", "controller-same-tick", "--summary", "SONG.MID"});
    const CliResult r = bench.run(ignoring);
    EXPECT_EQ(r.exitCode, 0);
    // With the three errors ignored the limit is not reached, the song is checked to its end, and
    // the warning appears. The errors still show up in the summary as left out.
    EXPECT_TRUE(r.out.starts_with("SONG.MID: checked, 0 errors, 1 warnings, 0 infos\n")) << r.out;
    EXPECT_NE(r.out.find("\n  left out    3\n"), std::string::npos) << r.out;
}

TEST(RuleSelection, AnUnknownRuleIsAUsageErrorThatNamesCloseOnes) {
    const CliBench bench;
    bench.song("SONG.MID", song(2));
    const CliResult r = bench.run({"--no-config", "--ignore", "low-velocty", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 2);
    // Empty output shows that the rule lists are examined before any song is reported on.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(
        r.err.starts_with("vormel: --ignore: unknown rule 'low-velocty'; did you mean "
                          "low-velocity"))
        << r.err;
    // A number is looked up among the known rules just as a name is, and the message names the
    // option that held it.
    const CliResult number = bench.run({"--no-config", "--select", "1", "SONG.MID"});
    EXPECT_EQ(number.exitCode, 2);
    EXPECT_TRUE(number.err.starts_with("vormel: --select: unknown rule '1'")) << number.err;
}

TEST(RuleStatistics, CountEveryFindingShownByRule) {
    const CliBench bench;
    bench.song("A.MID", song(3));
    bench.song("B.MID", song(2));
    const CliResult r = bench.run({"--no-config", "--format", "json", "--statistics", "--adjust",
                                   "all", "--recheck", "A.MID", "B.MID"});
    const std::vector<json> lines = jsonLines(r.out);
    // Counted from the findings in the same output, so the statistics are held against what the
    // run showed and not against fixed numbers.
    std::map<int, int> shown;
    for (const json& f : ofType(lines, "finding"))
        ++shown[f["rule"].get<int>()];
    const std::vector<json> statistics = ofType(lines, "statistics");
    ASSERT_EQ(statistics.size(), 1u);
    std::map<int, int> counted;
    for (const json& rule : statistics[0]["rules"])
        counted[rule["rule"].get<int>()] = rule["count"].get<int>();
    EXPECT_EQ(counted, shown);
    // Songs and their copies: two warnings each, three errors in all.
    EXPECT_EQ(
        statistics[0]["rules"][0],
        json::parse(R"({"rule":21,"name":"low-velocity","count":4,"message":"low velocity"})"));
    EXPECT_EQ(lines.back()["type"], "summary");

    // With no copies to check, the warnings fall to 2 and the order turns round, which puts rule
    // 63 with its 3 on top.
    const CliResult text = bench.run({"--no-config", "--quiet", "--statistics", "A.MID", "B.MID"});
    EXPECT_EQ(text.out,
              "A.MID: checked, 2 errors, 1 warnings, 0 infos\n"
              "B.MID: checked, 1 errors, 1 warnings, 0 infos\n"
              "       3  63  controller-same-tick          ControlChange #\n"
              "       2  21  low-velocity                  low velocity\n");
}

TEST(RuleBaseline, OnlyFindingsNotInTheBaselineRemain) {
    const CliBench bench;
    bench.song("A.MID", song(2));
    bench.song("B.MID", song(1));
    const CliResult written =
        bench.run({"--no-config", "--quiet", "--write-baseline", "known.json", "A.MID", "B.MID"});
    // Writing a baseline does not silence the run that writes it, so the error in A.MID still
    // gives 1.
    EXPECT_EQ(written.exitCode, 1);
    const json baseline = json::parse(test::readFile(bench.work.file("known.json")).value_or(""));
    EXPECT_EQ(baseline["songs"]["A.MID"].size(), 2u);
    EXPECT_EQ(baseline["songs"]["B.MID"].size(), 1u);

    // A fault more in A (a third volume at the tick), one fewer in B (none
    // left to hold): only the new one remains, and the gate sees only it.
    bench.song("A.MID", song(3));
    bench.song("B.MID", test::cleanSong());
    const CliResult r = bench.run({"--no-config", "--format", "json", "--fail-on", "warning",
                                   "--baseline", "known.json", "A.MID", "B.MID"});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<json> lines = jsonLines(r.out);
    const std::vector<json> findings = ofType(lines, "finding");
    // A.MID now has two errors of rule 63 with the same message and the same warning as before.
    // The baseline knows one such error, so it covers one of the two and the other remains. Known
    // findings are thus matched by number and not just by kind.
    ASSERT_EQ(findings.size(), 1u) << r.out;
    EXPECT_EQ(findings[0]["file"], "A.MID");
    EXPECT_EQ(findings[0]["rule"], 63);
    EXPECT_EQ(findings[0]["message"], "ControlChange #7 exists at same tick.");
    const std::vector<json> files = ofType(lines, "file");
    // The 2 are one error and the warning. B.MID has no findings left, so its entry in the
    // baseline covers nothing and adds nothing to the total.
    EXPECT_EQ(files[0]["in_baseline"], 2);
    EXPECT_EQ(files[1]["in_baseline"], 0);
    EXPECT_EQ(lines.back()["in_baseline"], 2);

    // The known findings alone pass the gate.
    bench.song("A.MID", song(2));
    EXPECT_EQ(
        bench.run({"--no-config", "--fail-on", "warning", "--baseline", "known.json", "A.MID"})
            .exitCode,
        0);
}

TEST(RuleBaseline, ABaselineFileMustBeOneAndNoSong) {
    const CliBench bench;
    bench.song("A.MID", song(2));
    // Valid JSON with the right key but the wrong kind of value: a real baseline has an object
    // there, keyed by song.
    test::writeFile(bench.work.file("bad.json"), "{\"songs\": []}");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"missing",
         {"--baseline", "none.json"},
         "vormel: none.json: cannot open the baseline file\n"},
        {"not a baseline",
         {"--baseline", "bad.json"},
         "vormel: bad.json: not a baseline file (written by --write-baseline)\n"},
        {"over a song",
         {"--write-baseline", "A.MID"},
         "vormel: --write-baseline A.MID is also a song\n"},
    };
    // Read before the loop, so the last check can show that the refused --write-baseline left the
    // song's bytes as they were.
    const auto before = test::readFile(bench.work.file("A.MID"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--no-config"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("A.MID");
        const CliResult r = bench.run(args);
        // Each of the three is a usage error with exit code 2, and the exact comparison of stderr
        // allows no further message beside it.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(test::readFile(bench.work.file("A.MID")), before);
}

}  // namespace
}  // namespace vormel
