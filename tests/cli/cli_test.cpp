// The command line run as the built program, in temporary folders, with its
// settings directory pointed at an empty folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/reporting.h"
#include "settings/preference_file.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"

using namespace vormel::core;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::SmfBuilder;
using test::TempDir;

using test::CliBench;
using test::CliResult;
using test::quoted;

// The [Info.] line as stdout shows it: without its CR.
std::string infoLine(int format) {
    std::string line = test::infoLine(format);
    line.erase(line.size() - 2);
    return line + "\n";
}

// The maximum-polyphony line as stdout shows it.
std::string polyphonyLine(int count) {
    std::string line = test::polyphonyLine(count);
    line.erase(line.size() - 2);
    return line + "\n";
}

// A finding's display line as stdout shows it.
std::string displayLine(std::string_view eventText, std::string_view message) {
    std::string line = core::displayLine(eventText, message);
    line.erase(line.size() - 2);
    return line + "\n";
}

using test::cleanSong;

// A short format-1 song: conductor track, then one note of a quarter.
test::Bytes twoTrackSong() {
    return SmfBuilder()
        .track()
        .tempo(500000)
        .timeSignature(4, 2, 24, 8)
        .track()
        .noteOn(0, 60)
        .delta(480)
        .noteOff(0, 60)
        .bytes();
}

PreferenceRecord recordWith(void (*change)(PreferenceRecord&)) {
    PreferenceRecord r = defaultPreferenceRecord("./");
    change(r);
    return r;
}

TEST(Cli, ExitCodesAndWhatGoesWhere) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    const CliBench bench;
    bench.song("CLEAN.MID", cleanSong());
    SmfBuilder f4;
    test::cleanHead(f4).delta(480).noteOn(0, 60).delta(1).raw(test::hex("F4"));
    bench.song("F4.MID", f4.bytes());
    bench.song("F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes());
    // The box stays as it is; the line after it says where the walk stopped.
    const std::string f4Reason =
        "vormel: F4.MID: track 0, byte 187, tick 721: status byte F4 inside a track\n";
    const Case cases[] = {
        {"clean song", {"--no-config", "CLEAN.MID"}, 0, infoLine(1) + polyphonyLine(1), ""},
        {"File data error.",
         {"--no-config", "F4.MID"},
         1,
         infoLine(0),
         "vormel: ERROR: File data error.  \n" + f4Reason},
        {"missing file",
         {"--no-config", "NONE.MID"},
         2,
         "",
         "vormel: NONE.MID: cannot open the file\n"},
        // The refused header as a finding of the file's structure.
        {"format 2",
         {"--no-config", "F2.MID"},
         2,
         displayLine(" 1:1:0     ", "<ERROR>  The header's format is 2, which is not checked."),
         "vormel: F2.MID: SMF format 2 is not supported\n"},
        {"worst song decides",
         {"--no-config", "CLEAN.MID", "NONE.MID", "F4.MID"},
         2,
         infoLine(1) + polyphonyLine(1) + infoLine(0),
         "vormel: NONE.MID: cannot open the file\nvormel: ERROR: File data error.  \n" + f4Reason},
        {"no FILE", {"--no-config"}, 2, "", "vormel: no FILE given (see --help)\n"},
        {"unknown --set field",
         {"--no-config", "--set", "noSuchField=1", "CLEAN.MID"},
         2,
         "",
         "vormel: unknown field \"noSuchField\"\n"},
        {"value that does not fit",
         {"--no-config", "--set", "onDisplay=40000", "CLEAN.MID"},
         2,
         "",
         "vormel: value \"40000\" does not fit \"onDisplay\" (a whole number -32768..32767)\n"},
        {"unknown option",
         {"--no-config", "--bogus", "CLEAN.MID"},
         2,
         "",
         "The following argument was not expected: --bogus\nRun with --help for more "
         "information.\n"},
        {"unknown adjust pass",
         {"--no-config", "--adjust", "tidy", "CLEAN.MID"},
         2,
         "",
         "vormel: unknown adjust pass 'tidy'\n"},
        {"missing preference file",
         {"--no-config", "-s", "none.set", "CLEAN.MID"},
         2,
         "",
         "vormel: none.set: cannot read the preference file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // Nothing was written: every output is off by default.
    EXPECT_EQ(bench.work.names(), (std::vector<std::string>{"CLEAN.MID", "F2.MID", "F4.MID"}));
}

TEST(Cli, HelpExitsCleanly) {
    const CliResult r = CliBench().run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("vormel: checks Standard MIDI Files")) << r.out;
    EXPECT_NE(r.out.find("Exit status: 0"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(Cli, EventsListsTheMergedWalk) {
    const CliBench bench;
    bench.song("SONG.MID", twoTrackSong());
    const CliResult r = bench.run({"--events", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "0\t0\tFF 51 03 07 A1 20\n"
              "0\t0\tFF 58 04 04 02 18 08\n"
              "0\t0\tFF 2F 00\n"
              "0\t1\t90 3C 64\n"
              "480\t1\t80 3C 40\n"
              "480\t1\tFF 2F 00\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(bench.run({"--events", "SONG.MID", "SONG.MID"}).exitCode, 2);
}

TEST(Cli, EventsSaysWhereTheListingStops) {
    const CliBench bench;
    // Track 1's data starts at byte 41; the SysEx at byte 46 claims 16 bytes.
    bench.song("CUT.MID", SmfBuilder()
                              .track()
                              .tempo(500000)
                              .track()
                              .noteOn(0, 60)
                              .raw(test::hex("F0 10 41"))
                              .noEndOfTrack()
                              .bytes());
    const CliResult r = bench.run({"--events", "CUT.MID"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "0\t0\tFF 51 03 07 A1 20\n"
              "0\t0\tFF 2F 00\n"
              "0\t1\t90 3C 64\n");
    EXPECT_EQ(r.err,
              "vormel: CUT.MID: File data error. (listing stops at the unreadable event)\n"
              "vormel: CUT.MID: track 1, byte 46, tick 0: SysEx length 16 runs past the end of "
              "its track chunk at byte 49\n");
}

TEST(Cli, WritesOutputsIntoTheChosenFolder) {
    const CliBench bench;
    bench.song("SONG.MID", cleanSong());
    std::filesystem::create_directory(bench.work.file("out"));
    const CliResult r = bench.run({"--no-config", "--text", "--errors", "-o", "out", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, infoLine(1) + polyphonyLine(1));
    const auto text = test::readFile(bench.work.file("out/SONG.TXT"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("Time\tCommand\tVal1\tVal2\tVal3\r\nMTrk\r\n"));
    EXPECT_TRUE(text->ends_with("\r\nTrkEnd\r\n"));
    const auto errors = test::readFile(bench.work.file("out/SONG.ERR"));
    ASSERT_TRUE(errors);
    EXPECT_NE(errors->find("\r\n   Output Folder:out/\r\n"), std::string::npos);
}

TEST(Cli, OutputFolderGetsItsSlash) {
    for (const char* option : {"-o", "--set"}) {
        SCOPED_TRACE(option);
        const CliBench bench;
        bench.song("SONG.MID", cleanSong());
        std::filesystem::create_directory(bench.work.file("out"));
        const std::string folder = option == std::string("-o") ? "out" : "outputFolder=out";
        const CliResult r = bench.run({"--no-config", "--errors", option, folder, "SONG.MID"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::fileNames(bench.work.file("out")), std::vector<std::string>{"SONG.ERR"});
    }
}

TEST(Cli, LaterSwitchesWin) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a FILE right after --set",
         {"--set", "outputErrorFile=1", "SONG.MID"},
         {"SONG.ERR", "SONG.MID"}},
        {"later --set wins",
         {"--set", "outputErrorFile=1", "--set", "outputErrorFile=0", "SONG.MID"},
         {"SONG.MID"}},
        {"--set after --errors",
         {"--errors", "--set", "outputErrorFile=0", "SONG.MID"},
         {"SONG.MID"}},
        {"--errors after --set",
         {"--set", "outputErrorFile=0", "--errors", "SONG.MID"},
         {"SONG.ERR", "SONG.MID"}},
        {"switches over the preference file",
         {"-s", "text.set", "--set=outputMidiText=0", "SONG.MID"},
         {"SONG.MID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", cleanSong());
        ASSERT_TRUE(
            writePreferenceFile(recordWith([](PreferenceRecord& r) { r.outputMidiText = 1; }),
                                bench.capture.file("text.set")));
        std::vector<std::string> args = {"--no-config"};
        for (const std::string& a : c.args)
            args.push_back(a == "text.set" ? bench.capture.file("text.set") : a);
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(bench.work.names(), c.files);
    }
}

TEST(Cli, PreferenceFilesAreReadNeverWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@dir" is the settings directory
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"default settings directory", {"SONG.MID"}, {"SONG.ERR", "SONG.MID"}},
        {"--config-dir", {"--config-dir", "@dir", "SONG.MID"}, {"SONG.ERR", "SONG.MID"}},
        {"--no-config", {"--no-config", "SONG.MID"}, {"SONG.MID"}},
        // A preference file holds a whole record: it replaces the default file's.
        {"-s after the default file",
         {"-s", "@dir/text.set", "SONG.MID"},
         {"SONG.MID", "SONG.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", cleanSong());
        // A settings directory elsewhere for --config-dir, the default one otherwise.
        const TempDir other;
        const bool explicitDir = c.args.front() == "--config-dir";
        const std::string dir = explicitDir ? other.path() : bench.configDir();
        const std::string defaults = dir + "/" + kDefaultPreferenceName;
        ASSERT_TRUE(writePreferenceFile(
            recordWith([](PreferenceRecord& r) { r.outputErrorFile = 1; }), defaults));
        ASSERT_TRUE(writePreferenceFile(
            recordWith([](PreferenceRecord& r) { r.outputMidiText = 1; }), dir + "/text.set"));
        const auto before = test::readFile(defaults);
        const auto stamp = std::filesystem::last_write_time(defaults);

        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a.starts_with("@dir") ? dir + a.substr(4) : a);
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(bench.work.names(), c.files);
        EXPECT_EQ(test::readFile(defaults), before);
        EXPECT_EQ(std::filesystem::last_write_time(defaults), stamp);
        const std::vector<std::string> settingsFiles =
            explicitDir ? other.names() : test::fileNames(dir);
        EXPECT_EQ(settingsFiles, (std::vector<std::string>{"text.set", "vormeldef.set"}));
    }
}

// Two volume controllers at one tick, which the repair makes one.
test::Bytes repairableSong() {
    return SmfBuilder()
        .timeSignature(4, 2, 24, 8)
        .control(0, 7, 100)
        .control(0, 7, 90)
        .delta(10)
        .noteOn(0, 60)
        .delta(480)
        .noteOff(0, 60)
        .bytes();
}

TEST(Cli, FailedOutputsExitWithTwoAndSayWhereAndWhy) {
    struct Case {
        const char* name;
        std::string shell;
        std::vector<std::string> args;
        std::string err;
    };
    const CliBench bench;
    bench.song("CLEAN.MID", cleanSong());
    bench.song("SONG.MID", repairableSong());
    bench.song("X.ERR", cleanSong());
    const Case cases[] = {
        // No file grows past 512 bytes, as on a full disk; the report lines fit.
        {"full disk",
         "trap '' XFSZ && ulimit -f 1 && ",
         {"--errors", "CLEAN.MID"},
         "vormel: Error: Disk Full! Cannot write ./CLEAN.ERR: File too large\n"},
        {"missing output folder",
         "",
         {"--errors", "-o", "missing", "SONG.MID"},
         "vormel: Error: Disk error! Cannot create missing/SONG.ERR: No such file or directory\n"},
        {"repaired copy into a missing folder",
         "",
         {"--adjust-only", "--adjust", "all", "-o", "missing", "SONG.MID"},
         "vormel: Error: Disk Full! Cannot create missing/SONG$.MID: No such file or "
         "directory\n"},
        {"output is the input",
         "",
         {"--errors", "X.ERR"},
         "vormel: X.ERR: not checked: its output ./X.ERR would overwrite the song X.ERR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--no-config"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = bench.run(args, c.shell);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(bench.work.names(), (std::vector<std::string>{"CLEAN.MID", "SONG.MID", "X.ERR"}));
    const auto song = cleanSong();
    EXPECT_EQ(test::readFile(bench.work.file("X.ERR")), std::string(song.begin(), song.end()));
}

// Before any run, each FILE's outputs are held against every FILE and the
// outputs of the FILEs before it; the FILEs not caught run.
TEST(Cli, AFileWhoseOutputWouldHitAnotherFileIsNotChecked) {
    const CliBench bench;
    for (const char* folder : {"a", "b", "c", "d", "out"})
        std::filesystem::create_directory(bench.work.file(folder));
    bench.song("a/x.mid", cleanSong());
    bench.song("b/x.mid", twoTrackSong());
    bench.song("c/y.mid", cleanSong());
    const CliResult shared =
        bench.run({"--no-config", "-o", "out", "--text", "a/x.mid", "b/x.mid", "c/y.mid"});
    EXPECT_EQ(shared.exitCode, 2);
    EXPECT_EQ(shared.err,
              "vormel: b/x.mid: not checked: its output out/x.TXT is also an output "
              "of a/x.mid\n");
    EXPECT_EQ(shared.out, infoLine(1) + polyphonyLine(1) + infoLine(1) + polyphonyLine(1));
    EXPECT_EQ(test::fileNames(bench.work.file("out")),
              (std::vector<std::string>{"x.TXT", "y.TXT"}));
    // The song name of a/x.mid, which b/x.mid lacks.
    EXPECT_NE(test::readFile(bench.work.file("out/x.TXT")).value_or("").find("Clean"),
              std::string::npos);

    bench.song("d/x.mid", cleanSong());
    bench.song("d/x.TXT", twoTrackSong());
    const CliResult input = bench.run({"--no-config", "-o", "d", "--text", "d/x.mid", "d/x.TXT"});
    EXPECT_EQ(input.exitCode, 2);
    EXPECT_EQ(input.err,
              "vormel: d/x.mid: not checked: its output d/x.TXT would overwrite the song d/x.TXT\n"
              "vormel: d/x.TXT: not checked: its output d/x.TXT would overwrite the song "
              "d/x.TXT\n");
    EXPECT_EQ(input.out, "");
    EXPECT_EQ(test::fileNames(bench.work.file("d")), (std::vector<std::string>{"x.TXT", "x.mid"}));
    const auto second = twoTrackSong();
    EXPECT_EQ(test::readFile(bench.work.file("d/x.TXT")),
              std::string(second.begin(), second.end()));
}

}  // namespace
}  // namespace vormel

namespace vormel {
namespace {

TEST(Cli, SettingsAndVoiceFilesWorkEndToEnd) {
    const CliBench bench;
    bench.song("SONG.MID", cleanSong());
    ASSERT_TRUE(writePreferenceFile(recordWith([](PreferenceRecord& r) { r.polyphonyLimit = 26; }),
                                    bench.work.file("F.set")));
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                               bench.work.file("F.vif"));

    const CliResult r =
        bench.run({"--settings", "F.set", "--voices", "F.vif", "--errors", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // the voice file given: no request for one
    const std::string report = test::readFile(bench.work.file("SONG.ERR")).value_or("");
    EXPECT_NE(report.find("\r\n   polyphony:26\r\n"), std::string::npos) << report;

    const CliResult missing = bench.run({"--voices", "NONE.vif", "SONG.MID"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "vormel: ERROR: Can't open the file.  NONE.vif\n");

    // No voice file given and none in the settings directory: where to put one.
    const CliResult none = bench.run({"SONG.MID"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.err,
              "vormel: ERROR: Set a voice info file.  \nvormel: no voice info file "
              "(*.vif) in " +
                  bench.config.path() + "/vormel/; put one there or name one with --voices FILE\n");
}

TEST(Cli, AdjustSwitchesWriteTheRepairedCopy) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files;
        int exitCode;  // the check finds the doubled controller; adjusting alone finds nothing
    };
    // The repair keeps the later of the two volume controllers.
    const test::Bytes song = repairableSong();
    const Case cases[] = {
        {"after a check",
         {"--errors", "--adjust", "control-same-tick"},
         {"SONG$.MID", "SONG.ERR", "SONG.MID"},
         1},
        {"adjust only",
         {"--errors", "--adjust-only", "--adjust", "all"},
         {"SONG$.MID", "SONG.MID"},
         0},
        {"through --set",
         {"--set", "eventMode=0", "--set", "adjustControlSameTick=1"},
         {"SONG$.MID", "SONG.MID"},
         0},
        {"no pass chosen", {"--adjust-only"}, {"SONG.MID"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", song);
        std::vector<std::string> args = {"--no-config"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("SONG.MID");
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(bench.work.names(), c.files);
        EXPECT_EQ(test::readFile(bench.work.file("SONG.MID")),
                  std::string(song.begin(), song.end()));
        if (c.files.front() != "SONG$.MID")
            continue;
        EXPECT_EQ(r.err, "vormel: adjusted song written to ./SONG$.MID\n");
        const CliResult listed = bench.run({"--events", "SONG$.MID"});
        EXPECT_EQ(listed.out.find("B0 07 64"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("0\t0\tB0 07 5A\n"), std::string::npos) << listed.out;
    }
}

// A copy that cannot be written (its folder is missing): the check runs,
// nothing is written, and the exit status says so.
TEST(Cli, AnAdjustedCopyThatCannotBeMadeExitsWithTwo) {
    const CliBench bench;
    SmfBuilder song;
    song.control(0, 7, 100).control(0, 7, 90);
    bench.song("SONG.MID", song.bytes());
    const CliResult r = bench.run({"--no-config", "--adjust", "all", "-o", "missing", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(bench.work.names(), std::vector<std::string>{"SONG.MID"});
}

TEST(Cli, TheErrorLimitStopsARunAndNoAbortionKeepsItGoing) {
    // A clean song but for five unknown controllers, each an error.
    SmfBuilder song;
    test::cleanHead(song).delta(480).noteOn(0, 60);
    for (int i = 0; i < 5; ++i)
        song.delta(10).control(0, 2, i);
    song.delta(10).noteOff(0, 60);
    const CliBench bench;
    bench.song("SONG.MID", song.bytes());
    auto errorLines = [](const std::string& out) {
        std::size_t n = 0;
        for (std::size_t at = out.find("unknown data"); at != std::string::npos;
             at = out.find("unknown data", at + 1))
            ++n;
        return n;
    };

    const CliResult stopped =
        bench.run({"--no-config", "--set", "noAbortion=0", "--set", "errorLimit=3", "SONG.MID"});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(errorLines(stopped.out), 3u);
    EXPECT_EQ(stopped.err, "vormel: ERROR: Too much errors. Aborted.  \n");

    const CliResult kept = bench.run({"--no-config", "--set", "errorLimit=3", "SONG.MID"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(errorLines(kept.out), 5u);
    EXPECT_EQ(kept.err, "");
}

TEST(Cli, ReportLinesThatCannotBeWrittenExitWithTwo) {
    const CliBench bench;
    bench.song("SONG.MID", cleanSong());
    const std::string err = bench.capture.file("err");
    const std::string command = "cd " + quoted(bench.work.path()) + " && " +
                                quoted(VORMEL_CLI_PATH) + " --no-config SONG.MID >/dev/full 2>" +
                                quoted(err);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(test::readFile(err),
              "vormel: cannot write the report lines to standard output: No space left on "
              "device\n");
}

// A header that miscounts its tracks: the listing says so on stderr, and the
// repaired copy holds every track chunk, counted in its header.
TEST(Cli, ListingAndRepairOfAHeaderThatMiscountsItsTracks) {
    const CliBench bench;
    SmfBuilder song;
    song.track().control(0, 7, 100).control(0, 7, 90).track().noteOn(1, 60).delta(480).noteOn(1, 60,
                                                                                              0);
    song.trackCountOverride(1);
    bench.song("SONG.MID", song.bytes());
    const CliResult listed = bench.run({"--events", "SONG.MID"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.err, "vormel: SONG.MID: The header announces 1 track; the file holds 2.\n");
    EXPECT_EQ(listed.out, "0\t0\tB0 07 64\n0\t0\tB0 07 5A\n0\t0\tFF 2F 00\n");

    const CliResult r =
        bench.run({"--no-config", "--adjust-only", "--adjust", "control-same-tick", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string copy = test::readFile(bench.work.file("SONG$.MID")).value_or("");
    ASSERT_GE(copy.size(), 14u);
    EXPECT_EQ(copy.substr(8, 4), std::string("\x00\x01\x00\x02", 4));  // format 1, two tracks
    const CliResult relisted = bench.run({"--events", "SONG$.MID"});
    EXPECT_EQ(relisted.exitCode, 0) << relisted.err;
    EXPECT_EQ(relisted.out,
              "0\t0\tB0 07 5A\n0\t0\tFF 2F 00\n0\t1\t91 3C 64\n480\t1\t91 3C 00\n"
              "480\t1\tFF 2F 00\n");
}

// A song the repair reader cannot read says where and why, as a check does.
TEST(Cli, ARepairOfAnUnreadableSongSaysWhy) {
    const CliBench bench;
    bench.song("SONG.MID", SmfBuilder().noteOn(0, 60).delta(1).raw({0xF5}).bytes());
    const CliResult r = bench.run({"--no-config", "--adjust-only", "--adjust", "all", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("vormel: SONG.MID: track 0, byte 27, tick 1: status byte F5 inside a "
                         "track\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(bench.work.names(), std::vector<std::string>{"SONG.MID"});
}

}  // namespace
}  // namespace vormel
