// Repair, re-check and catalogue runs through the built program: what each
// output plan refuses, the status and exit status each file is given, the
// re-checked copy as a file of its own, and the folders a run makes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_bench.h"
#include "support/json_output.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::CliBench;
using test::CliResult;
using test::SmfBuilder;

using test::jsonLines;
using test::ofType;

// Two volume controllers at one tick (an error the repair removes), and a
// note of velocity 1 (a warning no repair touches).
test::Bytes repairableWithWarning() {
    SmfBuilder b;
    test::cleanHead(b.track())
        .track()
        .delta(1920)
        .control(0, 7, 100)
        .control(0, 7, 90)
        .delta(480)
        .noteOn(0, 60, 1)
        .delta(480)
        .noteOn(0, 60, 0);
    return b.bytes();
}

std::string contents(const CliBench& bench, const std::string& name) {
    return test::readFile(bench.work.file(name)).value_or("<missing>");
}

TEST(OutputSafety, TheRecheckedCopysOutputsArePlannedBeforeAnyRun) {
    const test::Bytes song = repairableWithWarning();
    const std::string songText(song.begin(), song.end());
    {
        // The copy x$.mid would list itself as x$.TXT: a song of the command.
        const CliBench bench;
        bench.song("x.mid", song);
        bench.song("x$.TXT", song);
        const CliResult r = bench.run({"--no-config", "--text", "--adjust", "all", "--recheck",
                                       "-o", ".", "x.mid", "x$.TXT"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("vormel: x.mid: not checked: its output ./x$.TXT would overwrite "
                             "the song x$.TXT\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(contents(bench, "x$.TXT"), songText);
        EXPECT_EQ(bench.work.names(), (std::vector<std::string>{"x$.TXT", "x.mid"}));
    }
    {
        // The listing of x$.kar and the listing of x.mid's copy share a name.
        const CliBench bench;
        bench.song("x.mid", song);
        bench.song("x$.kar", song);
        fs::create_directory(bench.work.file("out"));
        const CliResult r = bench.run({"--no-config", "--text", "--adjust", "all", "--recheck",
                                       "x$.kar", "x.mid", "-o", "out"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("vormel: x.mid: not checked: its output out/x$.TXT is also an "
                             "output of x$.kar\n"),
                  std::string::npos)
            << r.err;
        // x$.kar's own listing, not the copy's.
        const std::string listing = contents(bench, "out/x$.TXT");
        EXPECT_EQ(bench.run({"--no-config", "--text", "x$.kar", "-o", "out"}).exitCode, 1);
        EXPECT_EQ(contents(bench, "out/x$.TXT"), listing);
        EXPECT_FALSE(fs::exists(bench.work.file("out/x$.mid")));
    }
    {
        // Short names meet within one song: "ab" lists as TXT, and so does its copy "ab$".
        const CliBench bench;
        bench.song("ab", song);
        const CliResult r =
            bench.run({"--no-config", "--text", "--adjust", "all", "--recheck", "ab"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "vormel: ab: not checked: its output ./TXT would be written twice\n");
        EXPECT_EQ(bench.work.names(), std::vector<std::string>{"ab"});
    }
}

TEST(OutputSafety, TheRecheckKeepsFailOnAndAFailure) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::size_t files;  // file objects: the song's, and its copy's when one was written
    };
    // The copy keeps the warning of the soft note; the song's error is mended.
    const Case cases[] = {
        {"errors only", {}, 0, 2},
        {"warnings fail", {"--fail-on", "warning"}, 1, 2},
        {"nothing fails", {"--fail-on", "never"}, 0, 2},
        // No copy stands beside reports that were not replaced.
        {"the song's information file cannot be written", {"--info", "--fail-on", "never"}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", repairableWithWarning());
        fs::create_directory(bench.work.file("SONG.INF"));  // in the information file's way
        std::vector<std::string> args = {"--no-config", "--adjust", "all", "--recheck"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("SONG.MID");
        EXPECT_EQ(bench.run(args).exitCode, c.exitCode);
        args.insert(args.begin(), {"--format", "json"});
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const std::vector<json> lines = jsonLines(r.out);
        const std::vector<json> files = ofType(lines, "file");
        ASSERT_EQ(files.size(), c.files) << r.out;
        EXPECT_EQ(files[0]["exit"], c.exitCode);
        EXPECT_EQ(lines.back()["exit"], c.exitCode);
    }
}

TEST(OutputSafety, JsonKeepsTheSongsFindingsAndTheCopysApart) {
    const CliBench bench;
    const test::Bytes song = repairableWithWarning();
    bench.song("SONG.MID", song);
    const CliResult r =
        bench.run({"--no-config", "--format", "json", "--adjust", "all", "--recheck", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> lines = jsonLines(r.out);
    const std::vector<json> files = ofType(lines, "file");
    ASSERT_EQ(files.size(), 2u) << r.out;
    EXPECT_EQ(files[0]["file"], "SONG.MID");
    EXPECT_FALSE(files[0].contains("copy_of"));
    EXPECT_EQ(files[1]["file"], "./SONG$.MID");
    EXPECT_EQ(files[1]["copy_of"], "SONG.MID");

    const auto copyBytes = test::readFile(bench.work.file("SONG$.MID"));
    ASSERT_TRUE(copyBytes);
    for (const json& file : files) {
        SCOPED_TRACE(file["file"].get<std::string>());
        const std::string& bytes =
            file.contains("copy_of") ? *copyBytes : std::string(song.begin(), song.end());
        int errors = 0, warnings = 0, infos = 0;
        for (const json& f : ofType(lines, "finding")) {
            if (f["file"] != file["file"])
                continue;
            (f["severity"] == "error" ? errors : f["severity"] == "warning" ? warnings : infos)++;
            // The offset is that of the event's status byte in this file.
            const std::size_t offset = f["offset"];
            ASSERT_LT(offset, bytes.size());
            const auto status = static_cast<unsigned char>(bytes[offset]);
            EXPECT_EQ(f["event"][0] == "On" ? 0x90 : 0xB0, status & 0xF0) << f.dump();
        }
        EXPECT_EQ(file["errors"], errors);
        EXPECT_EQ(file["warnings"], warnings);
        EXPECT_EQ(file["infos"], infos);
    }
    // Song: its findings, repairs, file; copy: its findings, file; the comparison.
    EXPECT_EQ(lines[lines.size() - 2]["type"], "recheck");
    EXPECT_EQ(lines.back()["type"], "summary");
    EXPECT_EQ(lines.back()["files"], 1);
}

// One mapping for every output: a file that cannot take its place makes
// the song refused, with the output and the system's reason.
TEST(OutputSafety, AnOutputThatCannotBeWrittenRefusesTheFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string inTheWay;
    };
    const Case cases[] = {
        {"MIDI text file", {"--text"}, "SONG.TXT"},
        {"error report file", {"--errors"}, "SONG.ERR"},
        {"information file", {"--info"}, "SONG.INF"},
        {"repaired copy", {"--adjust", "all"}, "SONG$.MID"},
        {"repaired copy alone", {"--adjust-only", "--adjust", "all"}, "SONG$.MID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", repairableWithWarning());
        fs::create_directory(bench.work.file(c.inTheWay));
        const std::string reason = "Cannot create ./" + c.inTheWay + ": Is a directory";
        std::vector<std::string> args = {"--no-config", "--quiet", "--summary"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("SONG.MID");
        const CliResult quiet = bench.run(args);
        EXPECT_EQ(quiet.exitCode, 2);
        EXPECT_TRUE(quiet.out.starts_with("SONG.MID: refused, ")) << quiet.out;
        EXPECT_NE(quiet.out.find("  refused     1\n"), std::string::npos) << quiet.out;

        args.insert(args.begin(), {"--format", "json"});
        const std::vector<json> lines = jsonLines(bench.run(args).out);
        const std::vector<json> files = ofType(lines, "file");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0]["status"], "refused");
        EXPECT_EQ(files[0]["reason"], reason);
        EXPECT_EQ(files[0]["exit"], 2);
        std::vector<std::string> names = {c.inTheWay, "SONG.MID"};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(bench.work.names(), names);
    }
}

TEST(OutputSafety, ARepairAloneOfAnUnreadableSongIsADataError) {
    const CliBench bench;
    bench.song("SONG.MID", SmfBuilder().noteOn(0, 60).delta(1).raw({0xF5}).bytes());
    const CliResult r = bench.run(
        {"--no-config", "--format", "json", "--adjust-only", "--adjust", "all", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<json> files = ofType(jsonLines(r.out), "file");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["status"], "data-error");
    EXPECT_EQ(files[0]["reason"], "track 0, byte 27, tick 1: status byte F5 inside a track");
}

TEST(OutputSafety, FoldersAreMadeOnlyWhereAFileIsWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> made;  // below the output folder
    };
    const Case cases[] = {
        {"a CI gate", {"--fail-on", "warning", "--quiet", "--summary"}, {}},
        {"a dry run", {"--adjust", "all", "--dry-run"}, {}},
        {"listings", {"--text"}, {"a", "a/A.TXT", "a/b", "a/b/B.TXT"}},
        // Only the song that changes gets a copy, and only its folder is made.
        {"repairs", {"--adjust", "control-same-tick"}, {"a", "a/b", "a/b/B$.MID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        fs::create_directories(bench.work.file("songs/a/b"));
        bench.song("songs/a/A.MID", test::cleanSong());
        bench.song("songs/a/b/B.MID", repairableWithWarning());
        fs::create_directory(bench.work.file("out"));
        std::vector<std::string> args = {"--no-config", "-o", "out", "-r", "songs/"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        bench.run(args);
        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(bench.work.file("out")))
            made.push_back(fs::relative(entry.path(), bench.work.file("out")).string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.made);
    }
}

TEST(OutputSafety, SmallFailuresAreToldNotPassedOver) {
    const CliBench bench;
    // Help and version text that cannot be written.
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const std::string command =
            test::quoted(VORMEL_CLI_PATH) + " " + option + " >/dev/full 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    }
    // A link below a folder that leads nowhere is a song that cannot be opened.
    fs::create_directory(bench.work.file("songs"));
    bench.song("songs/A.MID", test::cleanSong());
    fs::create_symlink("nowhere.mid", bench.work.file("songs/B.MID"));
    const CliResult r = bench.run({"--no-config", "--quiet", "-r", "songs"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out,
              "songs/A.MID: checked, 0 errors, 0 warnings, 0 infos\n"
              "songs/B.MID: refused, 0 errors, 0 warnings, 0 infos\n");
    EXPECT_EQ(r.err, "vormel: songs/B.MID: cannot open the file\n");
}

}  // namespace
}  // namespace vormel
