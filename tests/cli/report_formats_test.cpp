// The formats CI systems read, through the built program: GitHub Actions
// workflow commands, one SARIF log (checked by the SARIF validator where it
// is installed) and JUnit XML (parsed back by an XML parser).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/finding_text.h"
#include "core/rule_catalogue.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using json = nlohmann::json;
using test::CliBench;
using test::SmfBuilder;

// A format-0 song of two volume controllers at one tick: one error, of rule
// 63, whose event starts at byte 27 and takes 3 bytes.
test::Bytes errorSong() {
    // The offsets follow from the layout of the file. The header chunk takes 14 bytes and the
    // track's chunk head 8, so the first delta is byte 22. The first controller takes bytes 23 to
    // 25, the second delta byte 26, and the second controller bytes 27 to 29. Tests below hold
    // these numbers, so anything put before the second controller moves them.
    return SmfBuilder().control(0, 7, 100).delta(0).control(0, 7, 90).bytes();
}

// A clean song but for one note of velocity 1: a warning that is no error.
test::Bytes warningSong() {
    SmfBuilder b;
    // The song's head goes into track 0 and the note into a track of its own. At tick 1920 the
    // note opens the second bar, hence the 2:1:0 and track 1 that the tests expect. The closing
    // noteOn of velocity 0 ends the note, so it is not left sounding.
    test::cleanHead(b.track()).track().delta(1920).noteOn(0, 60, 1).delta(480).noteOn(0, 60, 0);
    return b.bytes();
}

// The clean song with the UJ header's category given: one that is not in
// the list is a finding that quotes it.
test::Bytes categorySong(const std::string& category) {
    // The UJhd text separates its fields with colons, so a category holding one would shift the
    // fields after it. The callers pass percent signs, commas and markup, but no colon.
    SmfBuilder b;
    b.track()
        .text(0x03, "Clean")
        .text(0x02, "(C) Vormel")
        .tempo(500000)
        .timeSignature(4, 2, 24, 8)
        .keySignature(0, 0)
        .meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31})
        .text(0x01, "UJhd:2026/12/20:Japan:" + category + ":8 Beat:1:f1:A:B:C:D:E")
        .text(0x01, "UJln:JP:Sakura:A(1):B:C:D:E")
        .gmSystemOn()
        .delta(240)
        .rqSystemOn()
        .track()
        .delta(1920)
        .noteOn(0, 60)
        .delta(480)
        .noteOn(0, 60, 0);
    return b.bytes();
}

// Expected titles come from the program's own function, so rewording a rule's title does not break
// these tests. The messages are spelled out in full, and changing one of those does.
std::string title(int rule) {
    return cli::ruleTitle(rule);
}

// What a workflow command's parser reads: the command, its properties and
// its message, each unescaped; one per line of out.
struct Command {
    // The map drops the order of the properties, and a key given twice keeps its last value. Where
    // the order or the raw spelling matters, a test has to look at the output text itself.
    std::string name, message;
    std::map<std::string, std::string> properties;
};

// Decodes in one pass from left to right and does not look again at what it has produced. Thus
// %250A gives the three characters %0A and not a line break, which is what tells an escaped
// percent sign from an escaped newline.
std::string unescaped(std::string_view text) {
    static const std::pair<std::string_view, char> kCodes[] = {
        {"%25", '%'}, {"%0D", '\r'}, {"%0A", '\n'}, {"%3A", ':'}, {"%2C", ','}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool decoded = false;
        for (const auto& [code, c] : kCodes) {
            // Near the end substr returns fewer than three characters, which match no code, so a
            // trailing % is copied as it stands. So is a % before anything that is not in the
            // table.
            if (text.substr(i, 3) == code) {
                out.push_back(c);
                i += 3;
                decoded = true;
                break;
            }
        }
        if (!decoded)
            out.push_back(text[i++]);
    }
    return out;
}

// Splits first and decodes afterwards: lines at newlines, then the head at its closing colons,
// then properties at commas. Decoding earlier would turn %2C or %0A into a separator and cut a
// value in two. A line that is no command fails the test and is skipped, so the rest is still
// read.
std::vector<Command> workflowCommands(const std::string& out) {
    std::vector<Command> commands;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(line.starts_with("::")) << line;
        // The search starts after the opening colons and takes the next pair as the end of the
        // head. Colons inside a property are escaped and cannot end it early, while the message
        // may hold pairs of its own.
        const std::size_t end = line.find("::", 2);
        EXPECT_NE(end, std::string::npos) << line;
        // The expectations above do not stop the function, and ASSERT macros cannot be used where
        // a value is returned. Without this check, an end of npos would go into the substr calls
        // below.
        if (!line.starts_with("::") || end == std::string::npos)
            continue;
        Command c;
        const std::string head = line.substr(2, end - 2);
        const std::size_t space = head.find(' ');
        // With no space in the head, substr takes all of it as the name, and the properties stay
        // empty.
        c.name = head.substr(0, space);
        if (space != std::string::npos) {
            std::istringstream properties(head.substr(space + 1));
            for (std::string p; std::getline(properties, p, ',');) {
                const std::size_t eq = p.find('=');
                c.properties[p.substr(0, eq)] = unescaped(p.substr(eq + 1));
            }
        }
        c.message = unescaped(line.substr(end + 2));
        commands.push_back(std::move(c));
    }
    return commands;
}

TEST(GithubFormat, OneCommandPerFindingOnItsFile) {
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    bench.song("WARN.MID", warningSong());
    bench.song("CLEAN.MID", test::cleanSong());
    bench.song("F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes());
    const test::CliResult r = bench.run(
        {"--no-config", "--format", "github", "ERR.MID", "WARN.MID", "CLEAN.MID", "F2.MID"});
    // The refused F2.MID raises the code to 2. The error in ERR.MID alone would give 1, and the
    // warning and the clean song do not raise it at all.
    EXPECT_EQ(r.exitCode, 2);
    // The whole output is compared, so this also holds the order of the files and the absence of
    // any line for CLEAN.MID.
    EXPECT_EQ(r.out, "::error file=ERR.MID,title=" + title(63) +
                         "::1:1:0, track 0, channel 1 [Ctrl 1Ch #7 90]: ControlChange #7 exists "
                         "at same tick.\n"
                         "::warning file=WARN.MID,title=" +
                         title(21) +
                         "::2:1:0, track 1, channel 1 [On 1Ch 60 1]: low velocity(1)\n"
                         // The refused header: its finding, then the file's own command.
                         "::error file=F2.MID,title=" +
                         title(0) +
                         "::1:1:0, header field format: The header's format is 2, which is not "
                         "checked.\n"
                         "::error file=F2.MID,title=vormel::refused: SMF format 2 is not "
                         "supported\n");
}

TEST(GithubFormat, EscapesWhatWouldEndACommandOrAProperty) {
    const CliBench bench;
    // A name of every character a workflow command escapes; each folder gives
    // it its own output, so the second song's refusal quotes the first's.
    const std::string name = "50%, a:b\r\nc.MID";
    // Both songs have the same file name and share one output folder, so their error reports would
    // land on the same path. The first song claims it and the second is refused.
    std::filesystem::create_directories(bench.work.file("out"));
    for (const char* folder : {"one", "two"}) {
        std::filesystem::create_directories(bench.work.file(folder));
        bench.song(std::string(folder) + "/" + name, categorySong("100%, J.Pop"));
    }
    const test::CliResult r = bench.run({"--no-config", "--format", "github", "--errors", "-o",
                                         "out", "one/" + name, "two/" + name});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // Every command is one line of its own, and reads back as it was written.
    const std::vector<Command> commands = workflowCommands(r.out);
    // The name holds a carriage return and a newline. Had either value been written raw, the
    // output would split into more lines than two. This has to stop the test, since both elements
    // are indexed below.
    ASSERT_EQ(commands.size(), 2u) << r.out;
    EXPECT_EQ(commands[0].name, "error");
    EXPECT_EQ(commands[0].properties.at("file"), "one/" + name);
    EXPECT_EQ(commands[0].properties.at("title"), title(18));
    EXPECT_EQ(commands[0].message, "1:1:0, track 0 [Category 100%, J.Pop]: invalid UJ data");
    EXPECT_EQ(commands[1].properties.at("file"), "two/" + name);
    // Dropping the last three characters of the name takes off MID and keeps the dot, so c.MID
    // becomes c.ERR. The refusal carries the awkward name twice, once in the output path and once
    // in the first song's path.
    EXPECT_EQ(commands[1].message, "refused: not checked: its output out/" +
                                       name.substr(0, name.size() - 3) +
                                       "ERR is also an output of one/" + name);
    // The message keeps , and : as they are; the properties do not.
    EXPECT_NE(r.out.find("[Category 100%25, J.Pop]: invalid"), std::string::npos) << r.out;
    // The round trip above would also pass if writer and reader shared a mistake, so the raw text
    // is held too. In the property % becomes %25, the comma %2C, the colon %3A, and the line break
    // %0D%0A, while the space stays.
    EXPECT_NE(r.out.find("file=one/50%25%2C a%3Ab%0D%0Ac.MID,"), std::string::npos) << r.out;
}

TEST(GithubFormat, QuietGivesOneCommandPerFileWithFindings) {
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    bench.song("WARN.MID", warningSong());
    bench.song("CLEAN.MID", test::cleanSong());
    // Two data bytes open the track with no status byte before them, so there is no event to read
    // them as. The song stops with a data error at byte 23, just past the delta at byte 22.
    bench.song("DATA.MID", SmfBuilder().raw({0x3C, 0x40}).bytes());
    const test::CliResult r =
        bench.run({"--no-config", "--format", "github", "--quiet", "--summary", "ERR.MID",
                   "WARN.MID", "CLEAN.MID", "DATA.MID"});
    // A data error counts as a failed check and not as a file that could not be checked, so the
    // code stays at 1. It is shown as an error even though its count of error findings is 0.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "::error file=ERR.MID,title=vormel::checked, 1 errors, 0 warnings, 0 infos\n"
              "::warning file=WARN.MID,title=vormel::checked, 0 errors, 1 warnings, 0 infos\n"
              "::error file=DATA.MID,title=vormel::data-error, 0 errors, 0 warnings, 0 infos: "
              "track 0, byte 23, tick 0: data byte 3C with no running status\n"
              // The summary as in a text run: plain lines in the job's log.
              "Files: 4\n"
              "  checked     3\n"
              "  data-error  1\n"
              "  aborted     0\n"
              "  refused     0\n"
              "Findings: 2\n"
              "  errors      1\n"
              "  warnings    1\n"
              "  infos       0\n");
}

json parsedLog(const test::CliResult& r) {
    // With exceptions turned off, bad JSON gives a discarded value in place of a throw, so the
    // failure can print the program's whole output. The function still returns that value, and a
    // caller that indexes it should first make sure it is an object.
    json log = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(log.is_discarded()) << r.out;
    return log;
}

TEST(SarifFormat, OneLogOfTheToolItsRulesEachFindingAndTheExitCode) {
    const CliBench bench;
    std::filesystem::create_directories(bench.work.file("in"));
    bench.song("in/ERR.MID", errorSong());
    bench.song("in/CLEAN.MID", test::cleanSong());
    // The same folder is named in three ways: with a leading ./, plainly, and by an absolute path.
    // The space in the name adds the case of a character that a URI has to escape.
    const std::string absolute = bench.work.file("in/WARN 1.MID");
    bench.song("in/WARN 1.MID", warningSong());
    const test::CliResult r = bench.run(
        {"--no-config", "--format", "sarif", "./in/ERR.MID", "in/CLEAN.MID", absolute, "NONE.MID"});
    EXPECT_EQ(r.exitCode, 2);
    const json log = parsedLog(r);
    ASSERT_TRUE(log.is_object());
    EXPECT_EQ(log["version"], "2.1.0");
    ASSERT_EQ(log["runs"].size(), 1u);
    const json& run = log["runs"][0];

    const json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "vormel");
    EXPECT_FALSE(driver["version"].get<std::string>().empty());
    const auto catalogue = core::ruleCatalogue();
    // The rules are compared with the catalogue by position, so the log has to list them in
    // catalogue order. The sizes must agree first, or the loop would index past the end of the
    // shorter list.
    ASSERT_EQ(driver["rules"].size(), catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const json& rule = driver["rules"][i];
        SCOPED_TRACE(catalogue[i].number);
        // The id is the rule number as a string. It is the same text that a result carries in
        // ruleId, which is how a result is matched to its rule.
        EXPECT_EQ(rule["id"], std::to_string(catalogue[i].number));
        EXPECT_EQ(rule["name"], catalogue[i].name);
        EXPECT_EQ(rule["shortDescription"]["text"], catalogue[i].summary);
        EXPECT_FALSE(rule["fullDescription"]["text"].get<std::string>().empty());
        EXPECT_FALSE(rule["help"]["text"].get<std::string>().empty());
        EXPECT_TRUE(rule["defaultConfiguration"]["level"].is_string());
    }

    // One result per finding, in the songs' order; paths relative to the current folder.
    const json& results = run["results"];
    ASSERT_EQ(results.size(), 2u) << r.out;
    const json& error = results[0];
    EXPECT_EQ(error["ruleId"], "63");
    EXPECT_EQ(error["level"], "error");
    EXPECT_EQ(error["message"]["text"],
              "1:1:0, track 0, channel 1 [Ctrl 1Ch #7 90]: ControlChange #7 exists at same tick.");
    const json& location = error["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], "in/ERR.MID");
    // Equality of whole objects also fails on a member too many, so the region holds just these
    // two numbers, both counted in bytes from the start of the file.
    EXPECT_EQ(location["region"], json({{"byteOffset", 27}, {"byteLength", 3}}));
    EXPECT_EQ(error["properties"],
              json({{"tick", 0}, {"position", "1:1:0"}, {"track", 0}, {"channel", 1}}));
    EXPECT_EQ(results[1]["ruleId"], "21");
    EXPECT_EQ(results[1]["level"], "warning");
    // The absolute path has become relative to the current folder, and its space is written as
    // %20.
    EXPECT_EQ(results[1]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              "in/WARN%201.MID");

    // The invocation: the exit code, and the file that could not be checked.
    ASSERT_EQ(run["invocations"].size(), 1u);
    // NONE.MID does not exist, so it has no finding to report and appears as a notification here
    // and not among the results. It alone makes the execution unsuccessful and raises the exit
    // code to 2.
    const json& invocation = run["invocations"][0];
    EXPECT_EQ(invocation["exitCode"], 2);
    EXPECT_EQ(invocation["executionSuccessful"], false);
    ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
    const json& refused = invocation["toolExecutionNotifications"][0];
    EXPECT_EQ(refused["level"], "error");
    EXPECT_EQ(refused["message"]["text"], "refused: cannot open the file");
    EXPECT_EQ(refused["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "NONE.MID");

    // Findings alone make an execution no less successful.
    const json clean = parsedLog(bench.run({"--no-config", "--format", "sarif", "in/ERR.MID"}));
    EXPECT_EQ(clean["runs"][0]["invocations"][0]["exitCode"], 1);
    EXPECT_EQ(clean["runs"][0]["invocations"][0]["executionSuccessful"], true);
}

TEST(SarifFormat, TheRegionOfAResultIsItsWholeEvent) {
    const CliBench bench;
    test::Bytes cut = SmfBuilder().bytes();
    // The chunk's name and its length field fill bytes 0 to 7. Nine bytes therefore end with the
    // first of the format field's two, and the region has to shrink from 2 bytes to 1 to stay
    // inside the file.
    cut.resize(9);
    struct Case {
        const char* name;
        test::Bytes song;
        int rule;
        int offset, length;
    };
    // In each song with a track the first event starts at byte 23. The tempo event is FF 51 03 and
    // three bytes of tempo, so 23 to 28. Under running status the second controller still starts
    // at 27, but has no status byte, which leaves 2 bytes in place of 3.
    const Case cases[] = {
        {"channel event", errorSong(), 63, 27, 3},
        // Under running status the event is its two data bytes.
        {"running status", SmfBuilder().control(0, 7, 100).delta(0).raw({0x07, 90}).bytes(), 63, 27,
         2},
        // Status, type, length and three data bytes.
        {"meta event",
         SmfBuilder().tempo(4000000).noteOn(0, 60).delta(480).noteOn(0, 60, 0).bytes(), 10, 23, 6},
        {"header field", SmfBuilder().format(2).bytes(), 0, 8, 2},
        // Of the format field only its first byte is in the file.
        {"cut header field", cut, 0, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same song, so the program sees one file per run and no region
        // can come from an earlier case.
        bench.song("S.MID", c.song);
        const json log = parsedLog(bench.run({"--no-config", "--format", "sarif", "S.MID"}));
        // Stays null until a result of the wanted rule turns up, which lets the assertion tell a
        // missing finding from a wrong region. A song may have other findings too, and those are
        // passed over.
        json found;
        for (const json& result : log["runs"][0]["results"])
            if (result["ruleId"] == std::to_string(c.rule))
                found = result;
        ASSERT_FALSE(found.is_null()) << log.dump();
        EXPECT_EQ(found["locations"][0]["physicalLocation"]["region"],
                  json({{"byteOffset", c.offset}, {"byteLength", c.length}}));
    }
}

// The SARIF validator of the npm package, installed by scripts/setup.sh into
// build/tools: where it is not, the test says so and is skipped.
TEST(SarifFormat, TheValidatorFindsNoErrorInTheLogs) {
    const std::string tools = std::string(VORMEL_SOURCE_DIR) + "/build/tools";
    if (!std::filesystem::exists(tools + "/node_modules/@microsoft/sarif-multitool/package.json"))
        GTEST_SKIP() << "the SARIF validator (npm package @microsoft/sarif-multitool 5.7.0) is not "
                        "installed in "
                     << tools << "; scripts/setup.sh installs it";
    // The shell's status is 0 when npx is on the path. Both conditions skip the test and do not
    // fail it, so a machine without the tools still gets a passing suite.
    if (std::system("command -v npx >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no npx to run the SARIF validator with";

    const CliBench bench;
    const std::string demo =
        test::readFile(std::string(VORMEL_SOURCE_DIR) + "/examples/demo.mid").value_or("");
    // A file that is missing and one that is empty both arrive here as an empty string, so one
    // check covers both.
    ASSERT_FALSE(demo.empty());
    bench.song("demo.mid", test::Bytes(demo.begin(), demo.end()));
    bench.song("ERR.MID", errorSong());
    bench.song("WARN.MID", warningSong());
    bench.song("UJ.MID", categorySong("Polka"));
    bench.song("TEMPO.MID",
               SmfBuilder().tempo(4000000).noteOn(0, 60).delta(480).noteOn(0, 60, 0).bytes());
    bench.song("TRACKS.MID", SmfBuilder().trackCountOverride(2).noteOn(0, 60).bytes());
    bench.song("DATA.MID", SmfBuilder().noteOn(0, 60).delta(1).raw({0xF5}).bytes());
    bench.song("F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes());
    test::Bytes cut = SmfBuilder().bytes();
    // The file ends after the first byte of the track count, which lies at bytes 10 and 11. The
    // header is broken in another field than in the cut song of the region test.
    cut.resize(11);
    bench.song("CUT.MID", cut);
    std::filesystem::create_directories(bench.work.file("none"));

    struct Log {
        const char* name;
        std::vector<std::string> args;
    };
    // Each entry takes the log writer down another path: many kinds of finding, files that cannot
    // be checked, a stop at the error limit, a repaired copy, per-file output, and a folder with
    // no songs. The name becomes the log's file name and is looked up again in the validator's
    // results, so it has to be unique.
    const Log logs[] = {
        {"demo", {"demo.mid"}},
        {"kinds", {"ERR.MID", "WARN.MID", "UJ.MID", "TEMPO.MID", "TRACKS.MID", "DATA.MID"}},
        {"refused", {"F2.MID", "CUT.MID", "NONE.MID"}},
        {"aborted", {"--set", "errorLimit=1", "ERR.MID"}},
        {"repaired", {"--adjust", "control-same-tick", "--recheck", "ERR.MID"}},
        {"quiet", {"--quiet", "--summary", "ERR.MID", "NONE.MID"}},
        {"empty", {"-r", "none"}},
    };
    std::filesystem::create_directories(bench.capture.file("logs"));
    std::string files;
    for (const Log& log : logs) {
        std::vector<std::string> args = {"--no-config", "--format", "sarif"};
        args.insert(args.end(), log.args.begin(), log.args.end());
        // The exit code is left unchecked, because several of these runs are meant to end with
        // findings or a refusal. What matters here is that the log is valid all the same.
        const test::CliResult r = bench.run(args);
        const std::string path = bench.capture.file("logs/" + std::string(log.name) + ".sarif");
        test::writeFile(path, r.out);
        files += " " + test::quoted(path);
    }

    // --no: run the installed package, never fetch one.
    const std::string report = bench.capture.file("validation.sarif");
    // All the logs go to one validator call, each path quoted for the shell. Its console output
    // lands in a file, so that it can be shown when a later check fails.
    const std::string command =
        "cd " + test::quoted(bench.capture.path()) + " && npx --no --prefix " +
        test::quoted(tools) + " sarif-multitool validate" + files + " -o " + test::quoted(report) +
        " --log ForceOverwrite >" + test::quoted(bench.capture.file("console")) + " 2>&1";
    // The lambda runs at once. A bad status is recorded but does not end the test, so the report
    // is still read and can tell more about the cause.
    const std::string console = [&] {
        const int status = std::system(command.c_str());
        std::string text = test::readFile(bench.capture.file("console")).value_or("");
        EXPECT_EQ(status, 0) << text;
        return text;
    }();
    // If the validator wrote no report, the empty string parses to a discarded value, and the test
    // stops with the console text and does not index into nothing.
    const json validation = json::parse(test::readFile(report).value_or(""), nullptr, false);
    ASSERT_FALSE(validation.is_discarded()) << console;

    std::map<std::string, int> read;
    for (const json& result : validation["runs"][0]["results"]) {
        const std::string uri =
            result["locations"][0]["physicalLocation"]["artifactLocation"].value("uri", "");
        // A result without a level is a warning.
        EXPECT_NE(result.value("level", "warning"), "error") << result.dump();
        for (const Log& log : logs)
            if (uri.ends_with("/" + std::string(log.name) + ".sarif"))
                ++read[log.name];
    }
    // A log the validator cannot read gives no result at all, which would
    // pass for a clean one; each it reads has at least the warning that the
    // driver names no informationUri (vormel has no web page to name).
    for (const Log& log : logs)
        EXPECT_GT(read[log.name], 0) << log.name << " was not read:\n" << console;
}

// The XML document parsed back by Python's parser (expat, which refuses
// what XML 1.0 forbids), as JSON: each element's tag, attributes, text and
// children. Null, with a failure, when it does not parse.
json parsedXml(const CliBench& bench, const std::string& xml) {
    // The script keeps the text before an element's first child but drops any text after a closing
    // tag. Missing text becomes an empty string, so callers can compare strings without checking
    // for null.
    static constexpr const char* kScript =
        "import json, sys, xml.etree.ElementTree as ET\n"
        "def tree(e):\n"
        "    return {'tag': e.tag, 'attributes': e.attrib, 'text': e.text or '',\n"
        "            'children': [tree(c) for c in e]}\n"
        "print(json.dumps(tree(ET.parse(sys.argv[1]).getroot())))\n";
    const std::string in = bench.capture.file("doc.xml");
    test::writeFile(in, xml);
    test::writeFile(bench.capture.file("tree.py"), kScript);
    // Standard error joins the output file. On a parse error that file holds Python's traceback,
    // which the failure below prints next to the document. On success it holds the JSON line that
    // is parsed at the end.
    const std::string command = "python3 " + test::quoted(bench.capture.file("tree.py")) + " " +
                                test::quoted(in) + " >" + test::quoted(bench.capture.file("tree")) +
                                " 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = test::readFile(bench.capture.file("tree")).value_or("");
    EXPECT_EQ(status, 0) << out << "\n" << xml;
    if (status != 0)
        return nullptr;
    return json::parse(out);
}

// Importing the module is tried as well as starting python3, since some installations lack parts
// of the standard library.
bool havePython() {
    return std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") == 0;
}

// The test cases of a parsed <testsuite>, by name: "pass", or the element
// that fails it with its type and message.
std::map<std::string, std::string> testcases(const json& suite) {
    std::map<std::string, std::string> out;
    for (const json& c : suite["children"]) {
        // A suite may have other children, such as the properties element of a re-checked copy.
        if (c["tag"] != "testcase")
            continue;
        std::string verdict = "pass";
        // Other children, such as system-out, leave the verdict at "pass".
        for (const json& inner : c["children"])
            if (inner["tag"] == "failure" || inner["tag"] == "error")
                verdict = inner["tag"].get<std::string>() + " " +
                          inner["attributes"]["type"].get<std::string>() + ": " +
                          inner["attributes"]["message"].get<std::string>();
        out[c["attributes"]["name"].get<std::string>()] = verdict;
    }
    return out;
}

TEST(JunitFormat, ATestSuitePerFileAndATestCasePerRule) {
    if (!havePython())
        GTEST_SKIP() << "no python3 with xml.etree to parse the document back";
    const CliBench bench;
    // Three volumes at one tick give two findings of rule 63, for the values 90 and 80. Two are
    // needed to see that they share one test case.
    bench.song("ERR.MID", SmfBuilder()
                              .control(0, 7, 100)
                              .delta(0)
                              .control(0, 7, 90)
                              .delta(0)
                              .control(0, 7, 80)
                              .bytes());
    bench.song("WARN.MID", warningSong());
    bench.song("CLEAN.MID", test::cleanSong());
    bench.song("DATA.MID", SmfBuilder().raw({0x3C, 0x40}).bytes());
    const test::CliResult r = bench.run({"--no-config", "--format", "junit", "ERR.MID", "WARN.MID",
                                         "CLEAN.MID", "DATA.MID", "NONE.MID"});
    EXPECT_EQ(r.exitCode, 2);
    const json root = parsedXml(bench, r.out);
    ASSERT_FALSE(root.is_null());
    EXPECT_EQ(root["tag"], "testsuites");
    const json& suites = root["children"];
    ASSERT_EQ(suites.size(), 5u);
    std::vector<std::string> names;
    for (const json& suite : suites)
        names.push_back(suite["attributes"]["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"ERR.MID", "WARN.MID", "CLEAN.MID", "DATA.MID",
                                               "NONE.MID"}));

    // Both findings of one rule in one failed test case, a line each.
    using Cases = std::map<std::string, std::string>;
    // The failure's message quotes the first finding and counts the rest, while its text lists
    // both in full.
    const std::string first =
        "1:1:0, track 0, channel 1 [Ctrl 1Ch #7 90]: ControlChange #7 exists at same tick.";
    EXPECT_EQ(testcases(suites[0]),
              (Cases{{title(63), "failure error: " + first + " (and 1 more)"}}));
    const json& failure = suites[0]["children"][0]["children"][0];
    EXPECT_EQ(failure["text"], first + "\n" +
                                   "1:1:0, track 0, channel 1 [Ctrl 1Ch #7 80]: ControlChange #7 "
                                   "exists at same tick.\n");
    EXPECT_EQ(suites[0]["children"][0]["attributes"]["classname"], "ERR.MID");
    // The count is of test cases and not of findings, so two findings of one rule still make 1. It
    // is compared as a string because XML attributes carry no numbers.
    EXPECT_EQ(suites[0]["attributes"]["tests"], "1");
    EXPECT_EQ(suites[0]["attributes"]["failures"], "1");

    // A warning passes under --fail-on error, its finding in the case's output.
    EXPECT_EQ(testcases(suites[1]), (Cases{{title(21), "pass"}}));
    EXPECT_EQ(suites[1]["children"][0]["children"][0]["tag"], "system-out");
    // A clean song still gets one passing case, so its suite is not empty.
    EXPECT_EQ(testcases(suites[2]), (Cases{{"no findings", "pass"}}));
    // The type and the message both begin with data-error, so the joined verdict holds it twice.
    // The refused file below does the same with its own word, but as an error element and not a
    // failure.
    EXPECT_EQ(testcases(suites[3]),
              (Cases{{"data-error",
                      "failure data-error: data-error: track 0, byte 23, tick 0: data byte 3C "
                      "with no running status"}}));
    EXPECT_EQ(testcases(suites[4]),
              (Cases{{"refused", "error refused: refused: cannot open the file"}}));
    EXPECT_EQ(suites[4]["attributes"]["errors"], "1");
}

TEST(JunitFormat, FailuresAreWhatFailOnFails) {
    if (!havePython())
        GTEST_SKIP() << "no python3 with xml.etree to parse the document back";
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    bench.song("WARN.MID", warningSong());
    bench.song("DATA.MID", SmfBuilder().raw({0x3C, 0x40}).bytes());
    struct Case {
        const char* failOn;
        std::string err, warn, data;  // the verdict of each song's test case
    };
    const std::string errorFails =
        "failure error: 1:1:0, track 0, channel 1 [Ctrl 1Ch #7 90]: "
        "ControlChange #7 exists at same tick.";
    const std::string dataFails =
        "failure data-error: data-error: track 0, byte 23, tick 0: data "
        "byte 3C with no running status";
    // Moving from error to warning changes the verdict of WARN.MID alone. With never, the data
    // error passes too, so the option governs broken songs as well as findings.
    const Case cases[] = {
        {"error", errorFails, "pass", dataFails},
        {"warning", errorFails,
         "failure warning: 2:1:0, track 1, channel 1 [On 1Ch 60 1]: low velocity(1)", dataFails},
        {"never", "pass", "pass", "pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failOn);
        const test::CliResult r = bench.run({"--no-config", "--format", "junit", "--fail-on",
                                             c.failOn, "ERR.MID", "WARN.MID", "DATA.MID"});
        const json root = parsedXml(bench, r.out);
        ASSERT_FALSE(root.is_null());
        ASSERT_EQ(root["children"].size(), 3u);
        // The case is looked up by its title whether it passed or failed, since the option changes
        // the verdict and not the name. A missing case makes at() throw, which fails the test.
        EXPECT_EQ(testcases(root["children"][0]).at(title(63)), c.err);
        EXPECT_EQ(testcases(root["children"][1]).at(title(21)), c.warn);
        EXPECT_EQ(testcases(root["children"][2]).at("data-error"), c.data);
    }
}

TEST(JunitFormat, TextsAreEscapedAndWhatXmlForbidsIsDropped) {
    if (!havePython())
        GTEST_SKIP() << "no python3 with xml.etree to parse the document back";
    const CliBench bench;
    // Markup, quotes, a control byte and a byte that is no UTF-8 in the name;
    // markup in a song text.
    const std::string name = "a&b<c>\"d'\x01\xFF\t.MID";
    bench.song(name, categorySong("<J&Pop>"));
    const test::CliResult r = bench.run({"--no-config", "--format", "junit", name});
    EXPECT_EQ(r.exitCode, 1);
    const json root = parsedXml(bench, r.out);
    ASSERT_FALSE(root.is_null());
    const json& suite = root["children"][0];
    // The control byte is gone; the byte that is no UTF-8 read as U+FFFD, as in JSON.
    const std::string shown = "a&b<c>\"d'\xEF\xBF\xBD\t.MID";
    EXPECT_EQ(suite["attributes"]["name"], shown);
    const json& testcase = suite["children"][0];
    EXPECT_EQ(testcase["attributes"]["classname"], shown);
    // In element text the markup characters come back unchanged, so the category reads as the song
    // has it. The newline ends the one finding's line.
    EXPECT_EQ(testcase["children"][0]["text"],
              "1:1:0, track 0 [Category <J&Pop>]: invalid UJ data\n");
}

TEST(JunitFormat, QuietGivesOneTestCasePerFile) {
    if (!havePython())
        GTEST_SKIP() << "no python3 with xml.etree to parse the document back";
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    bench.song("WARN.MID", warningSong());
    const test::CliResult r = bench.run({"--no-config", "--format", "junit", "--quiet", "--summary",
                                         "ERR.MID", "WARN.MID", "NONE.MID"});
    // With --quiet the findings are not told apart by rule, so each file has the one case named
    // check, and its message gives the status and the counts.
    const json root = parsedXml(bench, r.out);
    ASSERT_FALSE(root.is_null());
    ASSERT_EQ(root["children"].size(), 3u);
    using Cases = std::map<std::string, std::string>;
    EXPECT_EQ(testcases(root["children"][0]),
              (Cases{{"check", "failure checked: checked, 1 errors, 0 warnings, 0 infos"}}));
    EXPECT_EQ(testcases(root["children"][1]), (Cases{{"check", "pass"}}));
    EXPECT_EQ(testcases(root["children"][2]),
              (Cases{{"check",
                      "error refused: refused, 0 errors, 0 warnings, 0 infos: cannot open the "
                      "file"}}));
    // The summary goes to stderr: stdout is the document alone.
    EXPECT_NE(r.err.find("Files: 3\n"), std::string::npos) << r.err;
}

TEST(JunitFormat, ARecheckedCopyIsASuiteOfItsOwn) {
    if (!havePython())
        GTEST_SKIP() << "no python3 with xml.etree to parse the document back";
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    const test::CliResult r = bench.run({"--no-config", "--format", "junit", "--adjust",
                                         "control-same-tick", "--recheck", "ERR.MID"});
    // The original has an error that would give 1 on its own. The code is 0 because the repaired
    // copy has none left.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json root = parsedXml(bench, r.out);
    ASSERT_FALSE(root.is_null());
    ASSERT_EQ(root["children"].size(), 2u);
    // The original's suite comes first and the copy's second. The copy is named by its output
    // path, so its copy_of property is what ties it back to the song.
    const json& copy = root["children"][1];
    EXPECT_EQ(copy["attributes"]["name"], "./ERR$.MID");
    // The properties element comes before the test cases. The helper testcases passes over it, so
    // the last check on the copy sees its one case alone.
    ASSERT_EQ(copy["children"][0]["tag"], "properties");
    EXPECT_EQ(copy["children"][0]["children"][0]["attributes"],
              json({{"name", "copy_of"}, {"value", "ERR.MID"}}));
    EXPECT_EQ(testcases(copy), (std::map<std::string, std::string>{{"no findings", "pass"}}));
    // The repair report and the comparison, which the document has no place for.
    EXPECT_NE(r.err.find("1 changes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("re-check: errors 1 -> 0"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vormel
