// Checking many songs at once through the built program: JSON lines, folders,
// parallel runs, exit statuses for CI gates, the quiet line and the summary,
// and refused headers as findings of the file's structure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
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
using test::SmfBuilder;

using test::jsonLines;
using test::ofType;

// A clean song but for one note of velocity 1: a warning that is no error.
test::Bytes warningSong() {
    SmfBuilder b;
    // The head fills the first track; the second holds one note at tick 1920, ended 480 ticks
    // later by a note-on of velocity 0, which MIDI reads as a note-off.
    test::cleanHead(b.track()).track().delta(1920).noteOn(0, 60, 1).delta(480).noteOn(0, 60, 0);
    return b.bytes();
}

// A format-0 song of two volume controllers at one tick: one error, of rule 63.
test::Bytes errorSong() {
    // Tests below rest on this song giving exactly one error and no warning, and on its byte
    // offsets; another event added here would change both.
    return SmfBuilder().control(0, 7, 100).delta(0).control(0, 7, 90).bytes();
}

TEST(Catalogue, JsonLinesCarryEachFindingEachFileAndTheCommand) {
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    bench.song("F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes());
    const test::CliResult r =
        bench.run({"--no-config", "--format", "json", "-j", "1", "ERR.MID", "F2.MID", "NONE.MID"});
    // The worst of the songs' statuses is the run's: 1 for the error in ERR.MID, then 2 for the
    // refused format and 2 for the missing file, make 2.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const std::vector<json> lines = jsonLines(r.out);
    ASSERT_FALSE(lines.empty());

    // The controller of the second event: its status byte stands at byte 27
    // (header 14, chunk head 8, the first event and its delta 4, its own delta 1).
    json controller;
    // The objects are read as const, and operator[] on a const nlohmann object needs the key to be
    // there, so a finding must carry "file", and one of ERR.MID "rule" as well. If several match,
    // the last is kept.
    for (const json& f : ofType(lines, "finding"))
        if (f["file"] == "ERR.MID" && f["rule"] == 63)
            controller = f;
    // Without a match the object stays null. Stopping here shows the program's output instead of a
    // row of failed comparisons with null.
    ASSERT_FALSE(controller.is_null()) << r.out;
    EXPECT_EQ(controller["severity"], "error");
    EXPECT_EQ(controller["counts_as_error"], true);
    EXPECT_EQ(controller["track"], 0);
    // Channels count from 1 in the output and tracks from 0, so the builder's channel 0 is
    // reported as 1.
    EXPECT_EQ(controller["channel"], 1);
    EXPECT_EQ(controller["tick"], 0);
    EXPECT_EQ(controller["position"], "1:1:0");
    EXPECT_EQ(controller["offset"], 27);
    // Four plain strings in braces make a JSON array; nlohmann makes an object only of a list
    // whose items are pairs that start with a string.
    EXPECT_EQ(controller["event"], json({"Ctrl", "1Ch", "#7", "90"}));
    EXPECT_EQ(controller["message"], "ControlChange #7 exists at same tick.");

    const std::vector<json> files = ofType(lines, "file");
    // The indexing below needs three entries, in the order of the command line. Even the file that
    // does not exist gets an object.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["file"], "ERR.MID");
    EXPECT_EQ(files[0]["status"], "checked");
    EXPECT_EQ(files[0]["reason"], nullptr);
    EXPECT_EQ(files[0]["smf_format"], 0);
    EXPECT_EQ(files[0]["exit"], 1);
    // A lower bound is enough here; the folder test below pins the exact count of 1 for the same
    // song.
    EXPECT_GE(files[0]["errors"].get<int>(), 1);
    EXPECT_EQ(files[1]["status"], "refused");
    EXPECT_EQ(files[1]["reason"], "SMF format 2 is not supported");
    // The reason names format 2, yet the field stays null, as does the polyphony: a refused song
    // gets no values of a check.
    EXPECT_EQ(files[1]["smf_format"], nullptr);
    EXPECT_EQ(files[1]["max_polyphony"], nullptr);
    EXPECT_EQ(files[1]["exit"], 2);
    EXPECT_EQ(files[2]["status"], "refused");
    EXPECT_EQ(files[2]["reason"], "cannot open the file");

    // Last, one summary; a file's findings come before its file object.
    EXPECT_EQ(lines.back()["type"], "summary");
    // The counts add up: 1 checked and 2 refused are the 3 files named.
    EXPECT_EQ(lines.back()["files"], 3);
    EXPECT_EQ(lines.back()["checked"], 1);
    EXPECT_EQ(lines.back()["refused"], 2);
    EXPECT_EQ(lines.back()["exit"], 2);
    EXPECT_EQ(lines.front()["file"], "ERR.MID");
}

TEST(Catalogue, EveryTextIsValidUtf8WhateverBytesTheSongNames) {
    const CliBench bench;
    struct Case {
        const char* name;
        std::string file;  // the song's name, as bytes
        std::string want;  // the "file" field
    };
    // The bytes 82 A0 are one character of code page 932 and become the three UTF-8 bytes of
    // U+3042. FF fits neither encoding, so U+FFFD (EF BF BD) takes its place, and the rest of the
    // name is kept.
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9.mid", "caf\xC3\xA9.mid"},
        {"Shift-JIS", "\x82\xA0.mid", "\xE3\x81\x82.mid"},
        // A lead byte of code page 932 that "." cannot follow.
        {"Latin-1", "caf\xE9.mid", "caf\xEF\xBF\xBD.mid"},
        {"invalid", "\xFF.mid", "\xEF\xBF\xBD.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.song(c.file, errorSong());
        const test::CliResult r = bench.run({"--no-config", "--format", "json", c.file});
        const std::vector<json> lines = jsonLines(r.out);
        // At least the song's file object and the summary must be there, or the loop below could
        // pass without comparing a name.
        ASSERT_GE(lines.size(), 2u);
        for (const json& line : lines) {
            // The summary speaks for the whole run and is not tied to one song, so it is left out
            // of the comparison.
            if (line["type"] != "summary") {
                EXPECT_EQ(line["file"], c.want);
            }
        }
    }
}

TEST(Catalogue, FoldersAreCheckedSongBySongWithOutputsInTheirOwnFolders) {
    const CliBench bench;
    namespace fs = std::filesystem;
    // create_directories makes the parents too, so "in/b/c" also gives "in/b". Below "out" nothing
    // is made: the subfolders expected there later must come from the program.
    for (const char* folder : {"in/a", "in/b/c", "out"})
        fs::create_directories(bench.work.file(folder));
    for (const char* song : {"in/a/X.mid", "in/b/X.MID", "in/b/c/Y.Kar", "in/Z.midi", "in/W.rmi"})
        bench.song(song, errorSong());
    // The extension decides what a folder search takes up, whatever its case. This file must be
    // passed over: as a song it would add a line to the output.
    bench.song("in/b/notes.txt", {'n'});
    const test::CliResult r =
        bench.run({"--no-config", "--errors", "-o", "out", "-r", "in", "--quiet"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // In byte order of the path; two songs of one name keep apart.
    EXPECT_EQ(r.out,
              "in/W.rmi: checked, 1 errors, 0 warnings, 0 infos\n"
              "in/Z.midi: checked, 1 errors, 0 warnings, 0 infos\n"
              "in/a/X.mid: checked, 1 errors, 0 warnings, 0 infos\n"
              "in/b/X.MID: checked, 1 errors, 0 warnings, 0 infos\n"
              "in/b/c/Y.Kar: checked, 1 errors, 0 warnings, 0 infos\n");
    // The report's name replaces the last three characters of the song's name, so X.mid gives
    // X.ERR but Z.midi gives Z.mERR. The path below "in" is repeated below "out".
    for (const char* report :
         {"out/W.ERR", "out/Z.mERR", "out/a/X.ERR", "out/b/X.ERR", "out/b/c/Y.ERR"})
        EXPECT_TRUE(fs::exists(bench.work.file(report))) << report;

    // Named one by one, the two songs of one name would share an output: the
    // second is refused before it runs, the others run.
    const test::CliResult named = bench.run({"--no-config", "--errors", "-o", "out", "--quiet",
                                             "in/a/X.mid", "in/b/X.MID", "in/W.rmi"});
    EXPECT_EQ(named.exitCode, 2);
    // Songs named one by one write straight into "out", without their subfolders, so both X songs
    // lead to out/X.ERR. The first one named keeps the output.
    EXPECT_EQ(named.out,
              "in/a/X.mid: checked, 1 errors, 0 warnings, 0 infos\n"
              "in/b/X.MID: refused, 0 errors, 0 warnings, 0 infos\n"
              "in/W.rmi: checked, 1 errors, 0 warnings, 0 infos\n");
    EXPECT_EQ(named.err,
              "vormel: in/b/X.MID: not checked: its output out/X.ERR is also an output of "
              "in/a/X.mid\n");
}

TEST(Catalogue, StdoutIsTheSameForAnyNumberOfThreads) {
    const CliBench bench;
    std::vector<std::string> args = {"--no-config", "--text", "--errors"};
    for (int i = 0; i < 24; ++i) {
        const std::string name = "S" + std::to_string(100 + i) + ".MID";
        // The three kinds of song take turns, eight of each, so that songs with errors, with a
        // warning and with no finding stand side by side in the parallel run.
        bench.song(name, i % 3 == 0 ? errorSong() : i % 3 == 1 ? warningSong() : test::cleanSong());
        args.push_back(name);
    }
    for (const char* format : {"text", "json", "github", "sarif", "junit"}) {
        SCOPED_TRACE(format);
        // Two copies of the common arguments, so that the thread count is the one difference
        // between the runs.
        std::vector<std::string> one = args, eight = args;
        one.insert(one.end(), {"--format", format, "-j", "1"});
        eight.insert(eight.end(), {"--format", format, "-j", "8"});
        const test::CliResult a = bench.run(one), b = bench.run(eight);
        EXPECT_EQ(a.exitCode, 1);
        EXPECT_EQ(b.exitCode, 1);
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        // Two empty outputs would also be equal, so the comparison counts only with something
        // printed.
        EXPECT_FALSE(a.out.empty());
    }
}

TEST(Catalogue, FailOnDecidesWhichFindingsGiveExitStatusOne) {
    const CliBench bench;
    bench.song("CLEAN.MID", test::cleanSong());
    bench.song("WARN.MID", warningSong());
    bench.song("ERR.MID", errorSong());
    bench.song("DATA.MID", SmfBuilder().noteOn(0, 60).delta(1).raw({0xF5}).bytes());
    bench.song("F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes());
    struct Case {
        const char* song;
        int error, warning, never;  // the exit status under each --fail-on
    };
    // A data error counts as an error: it gives 1 under "error" and "warning" and 0 under "never".
    // A refused song gives 2 under each setting, as no --fail-on turns that status off.
    const Case cases[] = {
        {"CLEAN.MID", 0, 0, 0}, {"WARN.MID", 0, 1, 0}, {"ERR.MID", 1, 1, 0},
        {"DATA.MID", 1, 1, 0},  {"F2.MID", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        // Without the option the statuses must equal those of "--fail-on error", which is the
        // default.
        EXPECT_EQ(bench.run({"--no-config", c.song}).exitCode, c.error);
        EXPECT_EQ(bench.run({"--no-config", "--fail-on", "error", c.song}).exitCode, c.error);
        EXPECT_EQ(bench.run({"--no-config", "--fail-on", "warning", c.song}).exitCode, c.warning);
        EXPECT_EQ(bench.run({"--no-config", "--fail-on", "never", c.song}).exitCode, c.never);
    }
}

TEST(Catalogue, QuietAndSummaryTellEachFileAndTheWhole) {
    const CliBench bench;
    bench.song("WARN.MID", warningSong());
    // Unreadable at its first event, before any finding.
    bench.song("DATA.MID", SmfBuilder().raw({0x3C, 0x40}).bytes());
    const test::CliResult r =
        bench.run({"--no-config", "--quiet", "--summary", "WARN.MID", "DATA.MID", "NONE.MID"});
    EXPECT_EQ(r.exitCode, 2);
    // The four states add up to the files: 1 + 1 + 0 + 1 = 3. The data error has its own line and
    // adds nothing to the findings, whose single entry is the warning of WARN.MID.
    EXPECT_EQ(r.out,
              "WARN.MID: checked, 0 errors, 1 warnings, 0 infos\n"
              "DATA.MID: data-error, 0 errors, 0 warnings, 0 infos\n"
              "NONE.MID: refused, 0 errors, 0 warnings, 0 infos\n"
              "Files: 3\n"
              "  checked     1\n"
              "  data-error  1\n"
              "  aborted     0\n"
              "  refused     1\n"
              "Findings: 1\n"
              "  errors      0\n"
              "  warnings    1\n"
              "  infos       0\n");

    // With JSON only the file and summary objects.
    const test::CliResult j =
        bench.run({"--no-config", "--quiet", "--format", "json", "WARN.MID", "DATA.MID"});
    const std::vector<json> lines = jsonLines(j.out);
    // Two file objects and the summary. The warning of WARN.MID would make a fourth line if
    // --quiet did not hold back the findings.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["type"], "file");
    EXPECT_EQ(lines[1]["status"], "data-error");
    // The header takes 14 bytes, the chunk head 8 and the delta time 1, so the first data byte
    // stands at byte 23.
    EXPECT_EQ(lines[1]["reason"], "track 0, byte 23, tick 0: data byte 3C with no running status");
    EXPECT_EQ(lines[2]["type"], "summary");
    EXPECT_EQ(lines[2]["data_error"], 1);
}

TEST(Catalogue, AHeaderThatCannotBeReadIsAFindingOfItsField) {
    const CliBench bench;
    struct Case {
        const char* name;
        test::Bytes song;
        const char* field;
        int offset;
        const char* message;
    };
    test::Bytes cut = SmfBuilder().bytes();
    // Eleven bytes keep tag, length and format whole and just the first of the two bytes of the
    // track count, which starts at byte 10.
    cut.resize(11);
    // Three junk bytes before the header move the division from byte 12 to byte 15; the offset
    // counts from the start of the file, not from the tag.
    test::Bytes junkFirst = SmfBuilder().division(0).prefix({1, 2, 3}).bytes();
    // The offsets follow the header's layout: tag at 0, length at 4, format at 8, tracks at 10,
    // division at 12. A division with its top bit set, such as E728, counts SMPTE frames.
    const Case cases[] = {
        {"no tag", test::hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D"), "tag", 0,
         "The file holds no \"MThd\" header chunk."},
        {"length 7", SmfBuilder().headerLength(7).bytes(), "length", 4,
         "The header chunk's length is not 6."},
        {"format 2", SmfBuilder().format(2).bytes(), "format", 8,
         "The header's format is 2, which is not checked."},
        {"cut in the track count", cut, "tracks", 10,
         "The file ends inside the header, in its tracks field."},
        {"SMPTE division", SmfBuilder().division(0xE728).bytes(), "division", 12,
         "The header's division counts SMPTE frames, which is not checked."},
        {"division 0 after junk", junkFirst, "division", 15, "The header's division is 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.song("BAD.MID", c.song);
        const test::CliResult r = bench.run({"--no-config", "--format", "json", "BAD.MID"});
        EXPECT_EQ(r.exitCode, 2);
        const std::vector<json> lines = jsonLines(r.out);
        // One finding, the refused file and the summary: the first unreadable field ends the
        // reading, so one header gives one finding.
        ASSERT_EQ(lines.size(), 3u) << r.out;
        EXPECT_EQ(lines[0]["type"], "finding");
        EXPECT_EQ(lines[0]["rule"], 0);
        EXPECT_EQ(lines[0]["field"], c.field);
        EXPECT_EQ(lines[0]["offset"], c.offset);
        EXPECT_EQ(lines[0]["message"], c.message);
        EXPECT_EQ(lines[1]["status"], "refused");
        // And as a display line of its own in a text run, which names the byte too.
        const test::CliResult text = bench.run({"--no-config", "BAD.MID"});
        // Only the end is compared, since the line opens with the event columns. The same message
        // and offset as in the JSON must appear, the offset now in words.
        EXPECT_TRUE(text.out.ends_with("<ERROR>  " + std::string(c.message) + " (byte " +
                                       std::to_string(c.offset) + ")\n"))
            << text.out;
    }
}

TEST(Catalogue, RepairsAndTheirRecheckAreObjectsOfTheirOwn) {
    const CliBench bench;
    bench.song("ERR.MID", errorSong());
    const test::CliResult r = bench.run({"--no-config", "--format", "json", "--adjust",
                                         "control-same-tick,sysex-device", "--recheck", "ERR.MID"});
    const std::vector<json> lines = jsonLines(r.out);
    const std::vector<json> repairs = ofType(lines, "repair");
    // The song has no SysEx, so the one repair comes from the controller pass: it removes the
    // earlier value 100 (64 in hex) and leaves 90.
    ASSERT_EQ(repairs.size(), 1u) << r.out;
    EXPECT_EQ(repairs[0]["file"], "ERR.MID");
    EXPECT_EQ(repairs[0]["pass"], "control-same-tick");
    EXPECT_EQ(repairs[0]["action"], "removed");
    EXPECT_EQ(repairs[0]["track"], 0);
    EXPECT_EQ(repairs[0]["tick"], 0);
    EXPECT_EQ(repairs[0]["position"], "1:1:0");
    // Nothing was moved and nothing put in its place, so both the new tick and the bytes after are
    // null.
    EXPECT_EQ(repairs[0]["new_tick"], nullptr);
    EXPECT_EQ(repairs[0]["before"], "B0 07 64");
    EXPECT_EQ(repairs[0]["after"], nullptr);
    // Each pass that ran closes with its count, also when it changed nothing.
    const std::vector<json> passes = ofType(lines, "pass");
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0]["pass"], "control-same-tick");
    EXPECT_EQ(passes[0]["changes"], 1);
    EXPECT_EQ(passes[1]["pass"], "sysex-device");
    EXPECT_EQ(passes[1]["changes"], 0);
    const std::vector<json> recheck = ofType(lines, "recheck");
    ASSERT_EQ(recheck.size(), 1u);
    // The counts before belong to the song and those after to its repaired copy, where one
    // controller is left.
    EXPECT_EQ(recheck[0]["before"]["errors"], 1);
    EXPECT_EQ(recheck[0]["after"]["errors"], 0);
    EXPECT_EQ(lines.back()["type"], "summary");
}

// The progress line shows on a terminal only: the songs done of all, the
// findings so far and the next song, and it is taken away at the end.
TEST(Catalogue, AProgressLineOnlyOnATerminal) {
    const CliBench bench;
    bench.song("A.MID", errorSong());
    bench.song("B.MID", errorSong());
    const std::string program = test::quoted(VORMEL_CLI_PATH);
    // Containers and build machines may have no pseudo-terminal to give.
    if (std::system("script -qec 'test -t 2' /dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no pseudo-terminal can be made here (script failed), so no terminal "
                        "to show the progress line on";
    // Stdout goes to /dev/null inside the terminal session, so the captured text holds what the
    // program wrote to stderr.
    const auto onTerminal = [&](const std::string& options) {
        // script gives the program a terminal for stderr and copies what it shows.
        const std::string command =
            "cd " + test::quoted(bench.work.path()) + " && script -qec " +
            test::quoted(program + " --no-config -j 1 " + options + " A.MID B.MID >/dev/null") +
            " /dev/null > " + test::quoted(bench.capture.file("tty"));
        // This asks only whether a shell could be started. The command's own status is not zero
        // here, as both songs hold an error.
        EXPECT_EQ(std::system(command.c_str()) == -1, false);
        return test::readFile(bench.capture.file("tty")).value_or("");
    };
    const std::string shown = onTerminal("");
    // With one thread the state after A.MID is certain: 1 of 2 done, 1 finding, B.MID next. The
    // escape sequence clears the rest of the line, so a shorter text leaves nothing of a longer
    // one.
    EXPECT_NE(shown.find("\r[1/2] 1 findings  B.MID\x1b[K"), std::string::npos) << shown;
    // A carriage return and a clear with no text after them leave the terminal line empty.
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
    EXPECT_EQ(onTerminal("--quiet").find("\r["), std::string::npos);
    // Not a terminal: nothing.
    EXPECT_EQ(bench.run({"--no-config", "A.MID", "B.MID"}).err, "");
}

}  // namespace
}  // namespace vormel
