// The command line run as the built program, in temporary folders, with its
// settings directory pointed at an empty folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "adjust/smf_file.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "settings/preference_file.h"
#include "support/adjust_song_builder.h"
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
    // The qualified name matters: a plain infoLine here would call this function again without
    // end.
    std::string line = test::infoLine(format);
    // The line must end in CR LF: both characters are cut and a bare newline is put back. With
    // fewer than two characters the position would wrap around and erase would throw.
    line.erase(line.size() - 2);
    return line + "\n";
}

// The maximum-polyphony line as stdout shows it.
std::string polyphonyLine(int count) {
    // As above, the line comes from the helper in test:: and only its ending is changed, so
    // expected texts and report files share one source of wording.
    std::string line = test::polyphonyLine(count);
    line.erase(line.size() - 2);
    return line + "\n";
}

// A finding's display line as stdout shows it.
std::string displayLine(std::string_view eventText, std::string_view message) {
    // Built by the program's own core function, so this checks which text goes where; the layout
    // of the columns is not tested by it.
    std::string line = core::displayLine(eventText, message);
    line.erase(line.size() - 2);
    return line + "\n";
}

using test::cleanSong;

// A short format-1 song: conductor track, then one note of a quarter.
test::Bytes twoTrackSong() {
    // The first track ends at tick 0 and the second runs to tick 480. The time signature's 2 is a
    // power of two, so 4 and 2 mean 4/4.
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

// Takes a plain function pointer, so the lambdas handed in must capture nothing. The record starts
// from the defaults with "./" as its folder, and the change touches single fields of it.
PreferenceRecord recordWith(void (*change)(PreferenceRecord&)) {
    PreferenceRecord r = defaultPreferenceRecord("./");
    change(r);
    return r;
}

TEST(Cli, ExitCodesAndWhatGoesWhere) {
    // Stdout and stderr are compared in full, so an added or missing line in either fails the
    // case.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    const CliBench bench;
    bench.song("CLEAN.MID", cleanSong());
    // A format-0 song that breaks off after its note. The bad status byte stands 481 ticks after
    // the head (480 + 1), and the reported tick 721 puts the head's end at tick 240.
    SmfBuilder f4;
    test::cleanHead(f4).delta(480).noteOn(0, 60).delta(1).raw(test::hex("F4"));
    bench.song("F4.MID", f4.bytes());
    bench.song("F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes());
    // The box stays as it is; the line after it says where the walk stopped.
    const std::string f4Reason =
        "vormel: F4.MID: track 0, byte 187, tick 721: status byte F4 inside a track\n";
    // The cases share one folder and run in turn. In "worst song decides" the statuses 0, 2 and 1
    // give 2, and the missing song in the middle does not keep F4.MID from being read. A song that
    // breaks off prints its info line but no polyphony line. The wrong options print nothing on
    // stdout, not even for the clean song named beside them.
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
         displayLine(" 1:1:0     ",
                     "<ERROR>  The header's format is 2, which is not checked. (byte 8)"),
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
    // Runs without a song: the help needs no FILE and ends with status 0, where a run with no FILE
    // gives 2.
    const CliResult r = CliBench().run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("vormel: checks Standard MIDI Files")) << r.out;
    // The newline in front makes sure that the heading starts a line of its own.
    EXPECT_NE(r.out.find("\nExit status:\n  0  every FILE checked"), std::string::npos);
    for (const char* option : {"--dry-run", "--recheck", "--verbose"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
}

TEST(Cli, VersionNamesTheCommitItWasBuiltFrom) {
    const CliResult r = CliBench().run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // regex_match must cover the whole output, newline included. The commit is 7 to 40 hex digits
    // or the word "unknown", so a build that knows no commit passes too.
    EXPECT_TRUE(std::regex_match(
        r.out,
        std::regex(R"(vormel [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{7,40}|unknown)\)\n)")))
        << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(Cli, EventsListsTheMergedWalk) {
    const CliBench bench;
    bench.song("SONG.MID", twoTrackSong());
    const CliResult r = bench.run({"--events", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0);
    // Each line gives tick, track and the event's bytes. Events of one tick go by track, so the
    // end of track 0 at tick 0 comes before the first note of track 1. The note's 3C is key 60,
    // and 64 is the velocity 100 that the builder uses by default.
    EXPECT_EQ(r.out,
              "0\t0\tFF 51 03 07 A1 20\n"
              "0\t0\tFF 58 04 04 02 18 08\n"
              "0\t0\tFF 2F 00\n"
              "0\t1\t90 3C 64\n"
              "480\t1\t80 3C 40\n"
              "480\t1\tFF 2F 00\n");
    EXPECT_EQ(r.err, "");
    // A listing takes one song. Two are a wrong use and give 2, even though both can be read.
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
    // Traced from the start: header 14, track 0 with chunk head 8, tempo 7 and end of track 4 make
    // 33, and the next chunk head ends at 41. The note takes bytes 41 to 44, the delta 45, so F0
    // stands at 46, its length byte at 47 and one data byte at 48.
    const CliResult r = bench.run({"--events", "CUT.MID"});
    // A song that breaks off gives 1, the status of a data error, and not the 2 of a file that
    // cannot be opened.
    EXPECT_EQ(r.exitCode, 1);
    // The events read before the bad one are still listed, so the last line shows how far the walk
    // came.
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
    // The folder has to be there first: with songs named one by one, a missing output folder is an
    // error, as a later test shows.
    std::filesystem::create_directory(bench.work.file("out"));
    const CliResult r = bench.run({"--no-config", "--text", "--errors", "-o", "out", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, infoLine(1) + polyphonyLine(1));
    const auto text = test::readFile(bench.work.file("out/SONG.TXT"));
    ASSERT_TRUE(text);
    // The files keep CR LF at their line ends, unlike the lines on stdout, which end in a bare
    // newline.
    EXPECT_TRUE(text->starts_with("Time\tCommand\tVal1\tVal2\tVal3\r\nMTrk\r\n"));
    EXPECT_TRUE(text->ends_with("\r\nTrkEnd\r\n"));
    const auto errors = test::readFile(bench.work.file("out/SONG.ERR"));
    ASSERT_TRUE(errors);
    // The report names the folder with the slash that the command line left out.
    EXPECT_NE(errors->find("\r\n   Output Folder:out/\r\n"), std::string::npos);
}

TEST(Cli, OutputFolderGetsItsSlash) {
    for (const char* option : {"-o", "--set"}) {
        SCOPED_TRACE(option);
        const CliBench bench;
        bench.song("SONG.MID", cleanSong());
        std::filesystem::create_directory(bench.work.file("out"));
        // The option is compared with a std::string because comparing two char pointers would
        // compare addresses, not text.
        const std::string folder = option == std::string("-o") ? "out" : "outputFolder=out";
        const CliResult r = bench.run({"--no-config", "--errors", option, folder, "SONG.MID"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Without the added slash the folder and the name would run together into "outSONG.ERR",
        // beside the folder instead of in it.
        EXPECT_EQ(test::fileNames(bench.work.file("out")), std::vector<std::string>{"SONG.ERR"});
    }
}

TEST(Cli, LaterSwitchesWin) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    // Switches are applied from left to right over the preference file, whatever their kind:
    // --errors and --set on the same field override each other by position. The first case shows
    // that --set takes one value and does not swallow the FILE after it.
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
        // The preference file lies in the capture folder, so it does not turn up among the names
        // compared at the end.
        ASSERT_TRUE(
            writePreferenceFile(recordWith([](PreferenceRecord& r) { r.outputMidiText = 1; }),
                                bench.capture.file("text.set")));
        std::vector<std::string> args = {"--no-config"};
        // The table can't know the temporary folder, so the bare name "text.set" stands for the
        // full path and is replaced here.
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
    // The last case writes SONG.TXT and no SONG.ERR, although the default file asks for the error
    // file: the two records are not merged. With --no-config the default file lies in its usual
    // place and is ignored.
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
        // The choice rests on the first argument, so a case that uses --config-dir must put it in
        // front.
        const bool explicitDir = c.args.front() == "--config-dir";
        const std::string dir = explicitDir ? other.path() : bench.configDir();
        const std::string defaults = dir + "/" + kDefaultPreferenceName;
        // The two files ask for different outputs, so the names in the work folder tell which
        // record was in force.
        ASSERT_TRUE(writePreferenceFile(
            recordWith([](PreferenceRecord& r) { r.outputErrorFile = 1; }), defaults));
        ASSERT_TRUE(writePreferenceFile(
            recordWith([](PreferenceRecord& r) { r.outputMidiText = 1; }), dir + "/text.set"));
        const auto before = test::readFile(defaults);
        // The time stamp catches a file written again with the same bytes, which the comparison of
        // the contents would let through.
        const auto stamp = std::filesystem::last_write_time(defaults);

        std::vector<std::string> args;
        // The four characters of "@dir" are cut and the real folder put in front, so
        // "@dir/text.set" becomes the path of that file in the directory chosen for the case.
        for (const std::string& a : c.args)
            args.push_back(a.starts_with("@dir") ? dir + a.substr(4) : a);
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(bench.work.names(), c.files);
        EXPECT_EQ(test::readFile(defaults), before);
        EXPECT_EQ(std::filesystem::last_write_time(defaults), stamp);
        const std::vector<std::string> settingsFiles =
            explicitDir ? other.names() : test::fileNames(dir);
        // Two files before the run and two after it: no new settings file was made either.
        EXPECT_EQ(settingsFiles, (std::vector<std::string>{"text.set", "vormeldef.set"}));
    }
}

// Two volume controllers at one tick, which the repair makes one.
test::Bytes repairableSong() {
    // Both controllers stand at tick 0 and the note starts at tick 10, so the pass for controllers
    // on note-ons finds nothing to move here.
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
        // Text put in front of the command, for the limits that the shell must set before the
        // program starts.
        std::string shell;
        std::vector<std::string> args;
        std::string err;
    };
    const CliBench bench;
    bench.song("CLEAN.MID", cleanSong());
    bench.song("SONG.MID", repairableSong());
    bench.song("X.ERR", cleanSong());
    // Going past the size limit sends SIGXFSZ, which would end the program. With the signal
    // ignored the write fails instead, and the program can report it. In the last case the song is
    // itself named X.ERR, so the name of its report comes out as its own.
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
        // A failed output outranks what the check found: SONG.MID holds an error, which alone
        // would give 1.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
    }
    // No half-written file is left behind, not even under the size limit, where the report had
    // already been opened.
    EXPECT_EQ(bench.work.names(), (std::vector<std::string>{"CLEAN.MID", "SONG.MID", "X.ERR"}));
    const auto song = cleanSong();
    // The song that its own report would have replaced still holds its bytes.
    EXPECT_EQ(test::readFile(bench.work.file("X.ERR")), std::string(song.begin(), song.end()));
}

// Before any run, each FILE's outputs are held against every FILE and the
// outputs of the FILEs before it; the FILEs not caught run.
TEST(Cli, AFileWhoseOutputWouldHitAnotherFileIsNotChecked) {
    const CliBench bench;
    // Folders a, b and c hold the songs for the shared output, and d those for the clash with an
    // input.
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
    // Two pairs of lines for a/x.mid and c/y.mid. The song between them was caught before the run
    // and prints nothing on stdout.
    EXPECT_EQ(shared.out, infoLine(1) + polyphonyLine(1) + infoLine(1) + polyphonyLine(1));
    EXPECT_EQ(test::fileNames(bench.work.file("out")),
              (std::vector<std::string>{"x.TXT", "y.TXT"}));
    // The song name of a/x.mid, which b/x.mid lacks.
    EXPECT_NE(test::readFile(bench.work.file("out/x.TXT")).value_or("").find("Clean"),
              std::string::npos);

    bench.song("d/x.mid", cleanSong());
    bench.song("d/x.TXT", twoTrackSong());
    // Both songs lead to d/x.TXT, which is one of the songs named: the first would overwrite the
    // second, and the second itself. So neither runs.
    const CliResult input = bench.run({"--no-config", "-o", "d", "--text", "d/x.mid", "d/x.TXT"});
    EXPECT_EQ(input.exitCode, 2);
    EXPECT_EQ(input.err,
              "vormel: d/x.mid: not checked: its output d/x.TXT would overwrite the song d/x.TXT\n"
              "vormel: d/x.TXT: not checked: its output d/x.TXT would overwrite the song "
              "d/x.TXT\n");
    EXPECT_EQ(input.out, "");
    // In byte order the capital T comes before the small m, which puts x.TXT first.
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
    // A limit set away from the default, so that finding 26 in the report proves that the file
    // named by --settings was read.
    ASSERT_TRUE(writePreferenceFile(recordWith([](PreferenceRecord& r) { r.polyphonyLimit = 26; }),
                                    bench.work.file("F.set")));
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                               bench.work.file("F.vif"));

    const CliResult r =
        bench.run({"--settings", "F.set", "--voices", "F.vif", "--errors", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // These runs go without --no-config on purpose, because the note about a missing voice file
    // belongs to the settings directory.
    EXPECT_EQ(r.err, "");  // the voice file given: no request for one
    const std::string report = test::readFile(bench.work.file("SONG.ERR")).value_or("");
    EXPECT_NE(report.find("\r\n   polyphony:26\r\n"), std::string::npos) << report;

    const CliResult missing = bench.run({"--voices", "NONE.vif", "SONG.MID"});
    // A voice file that was asked for by name and cannot be opened is a failure, while one that is
    // merely not there costs a note and leaves the status at 0.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "vormel: ERROR: Can't open the file.  NONE.vif\n");

    // No voice file given and none in the settings directory: one note that
    // says what goes unchecked, where the program looked and how to name one.
    const CliResult none = bench.run({"SONG.MID"});
    EXPECT_EQ(none.exitCode, 0);
    // The whole text is compared, including the folder searched. With --no-config no such note
    // appears, which is why other tests can expect an empty stderr.
    EXPECT_EQ(none.err, "vormel: note: no voice info file (*.vif) in " + bench.config.path() +
                            "/vormel/, so the timbre check and the voices' element counts in "
                            "polyphony are left out; put one there or name one with --voices "
                            "FILE\n");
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
    // After a check the song's error gives 1 even though the copy is repaired. Adjusting alone
    // gives 0 and writes no SONG.ERR despite --errors, as no check is run. Setting eventMode=0 has
    // the same effect as --adjust-only, and without a pass no copy is made.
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
        // The repair goes to the copy; the song itself must keep its bytes in each case.
        EXPECT_EQ(test::readFile(bench.work.file("SONG.MID")),
                  std::string(song.begin(), song.end()));
        // The names are sorted and "$" comes before ".", so a copy, where one is expected, is the
        // first of the list.
        if (c.files.front() != "SONG$.MID")
            continue;
        EXPECT_EQ(r.err, "vormel: adjusted song written to ./SONG$.MID\n");
        const CliResult listed = bench.run({"--events", "SONG$.MID"});
        // The value 100 is 64 in hex and must be gone; 90 is 5A and must stand alone at tick 0.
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
    // The doubled controller alone would give 1; the copy that could not be written raises that to
    // 2.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(bench.work.names(), std::vector<std::string>{"SONG.MID"});
}

// A disk that fills at the end of a run, after the repaired copy was made:
// the copy and the song's reports are replaced together or not at all. The
// song's MIDI text stays within one output block, so its lines reach the file
// only when the run closes it, after the copy is whole.
TEST(Cli, AFullDiskAtTheEndReplacesNeitherTheCopyNorTheReports) {
    SmfBuilder song;
    song.timeSignature(4, 2, 24, 8).control(0, 7, 100).control(0, 7, 90);
    // A note every 480 ticks, 300 of them. At nine bytes a note the song stays near 2700 bytes,
    // below the 4096 that the limit allows, while 600 lines of text in 4096 bytes would leave less
    // than 7 bytes for a line.
    for (int i = 0; i < 300; ++i)
        song.delta(10).noteOn(0, 60).delta(470).noteOn(0, 60, 0);
    const CliBench bench;
    bench.song("SONG.MID", song.bytes());
    const char* const earlier[] = {"SONG$.MID", "SONG.ERR", "SONG.TXT"};
    // Each earlier file holds its own name, so a file that was replaced, emptied or swapped with
    // another is noticed.
    for (const char* name : earlier)
        test::writeFile(bench.work.file(name), std::string("earlier ") + name);
    // Files of at most 8 blocks of 512 bytes: room for the copy and the error
    // report, not for the MIDI text.
    const CliResult r =
        bench.run({"--no-config", "--quiet", "--text", "--errors", "--adjust", "all", "SONG.MID"},
                  "trap '' XFSZ && ulimit -f 8 && ");
    EXPECT_EQ(r.exitCode, 2);
    // One message, and none about an adjusted song written: the copy was whole but did not get its
    // name.
    EXPECT_EQ(r.err, "vormel: Error: Disk Full! Cannot write ./SONG.TXT: File too large\n");
    // The listing also shows that no temporary file stays behind after the failure.
    EXPECT_EQ(bench.work.names(),
              (std::vector<std::string>{"SONG$.MID", "SONG.ERR", "SONG.MID", "SONG.TXT"}));
    // Compared with == inside EXPECT_TRUE, so a failure names the file and does not print its
    // contents.
    for (const char* name : earlier)
        EXPECT_TRUE(test::readFile(bench.work.file(name)) == std::string("earlier ") + name)
            << name;

    // Without the limit every output and the copy take their names.
    const CliResult whole =
        bench.run({"--no-config", "--quiet", "--text", "--errors", "--adjust", "all", "SONG.MID"});
    EXPECT_EQ(whole.err, "vormel: adjusted song written to ./SONG$.MID\n");
    EXPECT_EQ(bench.work.names(),
              (std::vector<std::string>{"SONG$.MID", "SONG.ERR", "SONG.MID", "SONG.TXT"}));
    // The counterpart of the check above: with the same arguments and no limit each earlier text
    // is gone, so it was the limit that kept them.
    for (const char* name : earlier)
        EXPECT_NE(test::readFile(bench.work.file(name)), std::string("earlier ") + name) << name;
}

// Lines of a program's stdout, without their newlines.
std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < out.size();) {
        // When no newline follows, find gives npos and min turns it into the end of the text, so a
        // last line without a newline is kept. A text that ends in a newline adds no empty line:
        // "a\nb\n" gives "a" and "b". An empty text gives no lines.
        const std::size_t end = std::min(out.find('\n', start), out.size());
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A format-1 song in 3/4 (a measure of 1440 ticks), its conductor track
// ready for more events and a second track opened.
SmfBuilder inThreeFour(const std::function<void(SmfBuilder&)>& conductor = {}) {
    SmfBuilder b;
    // The 3 and 2 mean three quarters, so at 480 ticks a quarter a measure has 1440 ticks, and
    // tick 1440 is position 2:1:0.
    b.track().timeSignature(3, 2, 24, 8);
    // The default argument is an empty std::function, and calling that would throw.
    if (conductor)
        conductor(b);
    b.track();
    return b;
}

TEST(Cli, EachRepairPassReportsWhatItChanged) {
    struct Case {
        const char* name;
        std::string pass;
        test::Bytes song;
        std::vector<std::string> want;
    };
    // In the first case key 60 is struck twice at tick 1440: the first strike takes the velocity
    // 100 (64 in hex), the second goes, and so does the earlier of the two note-offs. Key 62 is
    // struck again at tick 1680 while it sounds, so its note-off moves from 2000 to 1679, which is
    // 2:1:239. The second case moves events from 1440 to 1438, as another note starts at 1439; the
    // controller on channel 1, where no note starts, stays.
    const Case cases[] = {
        {"multiple notes: a strike taken in, a note ended early",
         "multiple-notes",
         inThreeFour()
             .delta(1440)
             .noteOn(0, 60, 80)
             .noteOn(0, 60, 100)
             .noteOn(0, 62)
             .delta(240)
             .noteOn(0, 62, 90)
             .delta(240)
             .noteOff(0, 60)
             .delta(80)
             .noteOff(0, 62)
             .delta(160)
             .noteOff(0, 60)
             .delta(240)
             .noteOff(0, 62)
             .bytes(),
         {"Adjust Multiple Notes.: 4 changes", "2:1:0\ttrack 1\trewritten\t90 3C 50 -> 90 3C 64",
          "2:1:0\ttrack 1\tremoved\t90 3C 64 -> -", "2:2:0\ttrack 1\tremoved\t80 3C 40 -> -",
          "2:2:80\ttrack 1\tmoved\t80 3E 40 -> 80 3E 40\t2:1:239"}},
        {"control + note on: a SysEx of track 0 and a controller move off the notes",
         "control-note-on",
         inThreeFour([](SmfBuilder& b) { b.delta(1440).gmSystemOn(); })
             .delta(1439)
             .noteOn(0, 64)
             .delta(1)
             .noteOn(0, 60)
             .control(0, 7, 100)
             .control(1, 7, 100)
             .bytes(),
         {"Adjust Control + Note On.: 2 changes",
          "2:1:0\ttrack 0\tmoved\tF0 05 7E 7F 09 01 F7 -> F0 05 7E 7F 09 01 F7\t1:3:478",
          "2:1:0\ttrack 1\tmoved\tB0 07 64 -> B0 07 64\t1:3:478"}},
        {"control on same tick: the earlier tempo and volume go",
         "control-same-tick",
         inThreeFour([](SmfBuilder& b) { b.tempo(500000).tempo(400000); })
             .delta(480)
             .control(0, 7, 100)
             .control(0, 10, 64)
             .control(0, 7, 90)
             .bytes(),
         {"Adjust Control On Same Tick.: 2 changes",
          "1:1:0\ttrack 0\tremoved\tFF 51 03 07 A1 20 -> -",
          "1:2:0\ttrack 1\tremoved\tB0 07 64 -> -"}},
        {"SysEx device number",
         "sysex-device",
         inThreeFour().delta(2880).sysex(test::hex("43 13 4C 00 00 7E 00 F7")).bytes(),
         {"Adjust SysEx Device Number.: 1 changes",
          "3:1:0\ttrack 1\trewritten\tF0 08 43 13 4C 00 00 7E 00 F7 -> F0 08 43 10 4C 00 00 7E 00 "
          "F7"}},
        {"master volume, both forms",
         "master-volume",
         inThreeFour()
             .sysex(test::hex("43 10 4C 00 00 04 64 F7"))
             .delta(10)
             .sysex(test::hex("7F 7F 04 01 00 50 00 F7"))
             .bytes(),
         {"Adjust Uni. SysEx. Master Volume.: 2 changes",
          "1:1:0\ttrack 1\trewritten\tF0 08 43 10 4C 00 00 04 64 F7 -> F0 07 7F 7F 04 01 11 64 F7",
          "1:1:10\ttrack 1\trewritten\tF0 08 7F 7F 04 01 00 50 00 F7 -> F0 07 7F 7F 04 01 00 50 "
          "F7"}},
        {"end of exclusive",
         "end-of-exclusive",
         inThreeFour().delta(1441).sysex(test::hex("43 10 4C 00 F7 F7 F7")).bytes(),
         {"Adjust End of Exclusive.: 1 changes",
          "2:1:1\ttrack 1\trewritten\tF0 07 43 10 4C 00 F7 F7 F7 -> F0 05 43 10 4C 00 F7"}},
        {"nothing to change",
         "sysex-device",
         cleanSong(),
         {"Adjust SysEx Device Number.: 0 changes"}},
    };
    // The passes are run one at a time on a song of their own, so a change made by another pass
    // would show as an unexpected line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", c.song);
        const CliResult r =
            bench.run({"--no-config", "--adjust-only", "--adjust", c.pass, "SONG.MID"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The lines are compared in order: the pass's heading with its count first, then the
        // changes. A moved event has a fifth field, its new position.
        EXPECT_EQ(linesOf(r.out), c.want);
        // A single expected line is a heading with 0 changes, and then no copy may be written;
        // otherwise the folder holds the song and its copy.
        EXPECT_EQ(bench.work.names().size(), c.want.size() == 1 ? 1u : 2u);
    }
}

TEST(Cli, ARepairReportShowsAHundredChangesOfAPassUnlessVerbose) {
    SmfBuilder song;
    // Each round moves on one tick and sets the volume twice, so ticks 1 to 105 give one removal
    // each. They stay within the first beat, which makes the position 1:1 and the tick.
    for (int i = 0; i < 105; ++i)
        song.delta(1).control(0, 7, 100).control(0, 7, 90);
    const CliBench bench;
    bench.song("SONG.MID", song.bytes());
    const std::vector<std::string> args = {"--no-config", "--adjust-only", "--adjust",
                                           "control-same-tick", "SONG.MID"};
    const std::vector<std::string> shown = linesOf(bench.run(args).out);
    // The heading, a hundred changes and the closing note make 102 lines. The heading is at index
    // 0, so index 100 is the hundredth change, at tick 100.
    ASSERT_EQ(shown.size(), 102u);
    // The heading counts what was changed, not what is shown; the last line gives the rest, 105 -
    // 100 = 5.
    EXPECT_EQ(shown.front(), "Adjust Control On Same Tick.: 105 changes");
    EXPECT_EQ(shown[100], "1:1:100\ttrack 0\tremoved\tB0 07 64 -> -");
    EXPECT_EQ(shown.back(), "(5 more changes not shown)");

    std::vector<std::string> verbose = args;
    verbose.insert(verbose.begin(), "--verbose");
    const std::vector<std::string> all = linesOf(bench.run(verbose).out);
    // The heading and the 105 changes, with no closing note.
    ASSERT_EQ(all.size(), 106u);
    EXPECT_EQ(all.back(), "1:1:105\ttrack 0\tremoved\tB0 07 64 -> -");
}

// A dry run reports as a run that writes does, and leaves an earlier copy as
// it was; the check before it writes its files.
TEST(Cli, ADryRunWritesNoCopy) {
    const CliBench bench;
    bench.song("SONG.MID", repairableSong());
    // The earlier copy is plain text and no song, so a run that wrote even an identical repair
    // over it would be noticed.
    bench.song("SONG$.MID", {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    const CliResult r = bench.run(
        {"--no-config", "--errors", "--dry-run", "--adjust", "control-same-tick", "SONG.MID"});
    // The status is that of the check, which found the doubled controller; a dry run adds no
    // failure of its own.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("Adjust Control On Same Tick.: 1 changes\n"
                         "1:1:0\ttrack 0\tremoved\tB0 07 64 -> -\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "vormel: dry run: adjusted song not written (it would be ./SONG$.MID)\n");
    // SONG.ERR is new, as --dry-run holds back the adjusted copy and not the check's report.
    EXPECT_EQ(bench.work.names(), (std::vector<std::string>{"SONG$.MID", "SONG.ERR", "SONG.MID"}));
    EXPECT_EQ(test::readFile(bench.work.file("SONG$.MID")), "earlier");
}

// A song whose only faults are a key struck again while it sounds (a
// warning) and a doubled controller (an error, and a warning for each of the
// two); the passes repair both but the advice on the controller left.
test::Bytes twoFaultSong() {
    // The key is struck at tick 1920 and again at 2040, before the note-offs at 2400 and 2410. The
    // controllers stand at 2160, away from both strikes, so the two faults do not touch.
    SmfBuilder b;
    test::cleanHead(b.track())
        .track()
        .delta(1920)
        .noteOn(0, 60)
        .delta(120)
        .noteOn(0, 60)
        .delta(120)
        .control(0, 7, 100)
        .control(0, 7, 90)
        .delta(240)
        .noteOn(0, 60, 0)
        .delta(10)
        .noteOn(0, 60, 0);
    return b.bytes();
}

TEST(Cli, ARecheckComparesTheSongWithItsCopy) {
    const CliBench bench;
    bench.song("SONG.MID", twoFaultSong());
    const CliResult r = bench.run({"--no-config", "--errors", "--adjust",
                                   "multiple-notes,control-same-tick", "--recheck", "SONG.MID"});
    // The song's check counts an error; the copy's does not, and its exit
    // status is the program's.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_FALSE(lines.empty());
    // The three warnings are the key struck again and one for each controller. The repair ends the
    // first note early and removes one controller, which leaves the warning on the other.
    EXPECT_EQ(lines.back(), "re-check: errors 1 -> 0, warnings 3 -> 1, infos 0 -> 0");
    // The info line must appear twice, once for the song and once for its copy. Its newline is cut
    // off because linesOf has removed the newlines too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), infoLine(1).substr(0, infoLine(1).size() - 1)),
              2);
    // The copy's outputs are named after the copy.
    EXPECT_EQ(bench.work.names(),
              (std::vector<std::string>{"SONG$.ERR", "SONG$.MID", "SONG.ERR", "SONG.MID"}));
    EXPECT_EQ(r.err, "vormel: adjusted song written to ./SONG$.MID\n");

    // A copy whose check cannot write its outputs is not compared.
    std::filesystem::remove(bench.work.file("SONG$.ERR"));
    // A folder with the report's name keeps the program from writing that file. The report of the
    // earlier run has to be removed first, or the folder could not take its name.
    std::filesystem::create_directory(bench.work.file("SONG$.ERR"));
    const CliResult unwritable =
        bench.run({"--no-config", "--errors", "--adjust", "multiple-notes,control-same-tick",
                   "--recheck", "SONG.MID"});
    EXPECT_EQ(unwritable.exitCode, 2);
    // The comparison line would rest on a check that did not finish its outputs, so it must be
    // missing.
    EXPECT_EQ(unwritable.out.find("re-check:"), std::string::npos) << unwritable.out;
}

TEST(Cli, ARecheckNeedsACopyToCheck) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // The first three combinations are refused as wrong use, with status 2. The last one runs: the
    // song has no SysEx, so the pass changes nothing and there is no copy, and the 1 comes from
    // its doubled controller.
    const Case cases[] = {
        {"with a dry run",
         {"--adjust", "all", "--dry-run"},
         2,
         "vormel: --recheck checks the adjusted copy, which --dry-run does not write\n"},
        {"without a check",
         {"--adjust", "all", "--adjust-only"},
         2,
         "vormel: --recheck compares the song's check with its copy's; it cannot go with "
         "--adjust-only (eventMode=0)\n"},
        {"without a pass", {}, 2, "vormel: --recheck needs an adjust pass (--adjust)\n"},
        // The song's own exit status stands.
        {"nothing repaired",
         {"--adjust", "sysex-device"},
         1,
         "vormel: SONG.MID: no adjusted copy to re-check\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        bench.song("SONG.MID", repairableSong());
        std::vector<std::string> args = {"--no-config", "--recheck"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("SONG.MID");
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        // No copy appears in any of the cases, not even where a pass that could repair the song
        // was chosen.
        EXPECT_EQ(bench.work.names(), std::vector<std::string>{"SONG.MID"});
    }
}

// The events of a song as the repair reader has them, end-of-track events
// aside (the writer gives every track its own), as (tick, bytes) by track,
// each track sorted by tick and then bytes: the report says where each
// event goes and what it becomes, not its order among the events of its tick.
using TrackEvents = std::map<std::uint16_t, std::vector<std::pair<std::uint32_t, test::Bytes>>>;

// One flat record per event, so that the test can erase an event, change its bytes or move its
// tick in place before the events are grouped by track.
struct RebuiltEvent {
    std::uint16_t track;
    std::uint32_t tick;
    test::Bytes bytes;
};

// The events of the whole song are read from the first entry of tracks, and the track comes from
// each event's own number. EXPECT is used because ASSERT returns without a value, which a function
// with a result does not allow.
std::vector<RebuiltEvent> songEvents(const test::Bytes& file) {
    adjust::SmfSong song;
    EXPECT_EQ(adjust::readSongBytes(file, song), adjust::ReadResult::Ok);
    std::vector<RebuiltEvent> events;
    for (const adjust::SmfEvent& e : song.tracks[0].events.all())
        if (!adjust::isEndOfTrack(e))
            events.push_back({e.trackNumber, e.tick, adjust::eventBytes(e)});
    return events;
}

TrackEvents byTrack(const std::vector<RebuiltEvent>& events) {
    TrackEvents out;
    for (const RebuiltEvent& e : events)
        out[e.track].emplace_back(e.tick, e.bytes);
    // Pairs compare by tick first and then by bytes, which gives both sides the same order
    // whatever order the events had within a tick.
    for (auto& [track, list] : out)
        std::sort(list.begin(), list.end());
    return out;
}

// A random format-1 song of three tracks in one meter, full of what the
// passes repair: keys struck again, controllers on note-ons, repeats at one
// tick, SysEx device numbers, master volumes, doubled F7 bytes.
test::Bytes randomFaultySong(std::mt19937& rng, int nn, int dd) {
    // Gives a number from 0 to n - 1; n must be above 0, as it is the divisor. The caller's
    // generator is used, so songs made one after another differ while a run can be repeated.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Some of these need a repair, such as device byte 13 or three F7 at the end, and others
    // already have their final form, so a pass must also leave events alone.
    const std::vector<test::Bytes> sysExes = {
        test::hex("43 13 4C 00 00 7E 00 F7"),
        test::hex("43 10 4C 00 00 04 64 F7"),
        test::hex("7F 7F 04 01 00 50 00 F7"),
        test::hex("7F 7F 04 01 11 50 F7"),
        test::hex("43 10 4C 02 01 00 01 F7 F7"),
        test::hex("43 1F 4C 02 01 40 F7 F7 F7"),
        test::hex("7E 7F 09 01 F7"),
    };
    SmfBuilder b;
    b.division(pick(2) == 0 ? 480 : 960);
    b.track().timeSignature(nn, dd, 24, 8);
    for (int t = 0; t < 3; ++t) {
        // The first track was opened above with the time signature, so its events follow there;
        // only the other two need a new chunk.
        if (t != 0)
            b.track();
        for (int i = 0; i < 60; ++i) {
            // Three times in four the step is 0 to 2 ticks, which crowds events onto the same or
            // neighbouring ticks. The fourth time it may reach 1999 and carry the song into later
            // beats and measures.
            b.delta(pick(4) == 0 ? static_cast<std::uint32_t>(pick(2000)) : pick(3));
            // Two channels and three keys are few enough that keys are often struck again while
            // they sound and controllers meet note-ons of their channel.
            const int ch = pick(2), key = 60 + pick(3);
            switch (pick(9)) {
                case 0:
                case 1:
                case 2:
                    // The velocity runs from 1 to 127; a 0 would turn the note-on into a note-off.
                    b.noteOn(ch, key, 1 + pick(127));
                    break;
                case 3:
                case 4:
                    b.noteOff(ch, key);
                    break;
                case 5:
                    b.control(ch, pick(2) == 0 ? 7 : 10, pick(128));
                    break;
                case 6:
                    b.pitchBend(ch, 0, 64 + pick(2));
                    break;
                case 7:
                    b.sysex(
                        sysExes[static_cast<std::size_t>(pick(static_cast<int>(sysExes.size())))]);
                    break;
                default:
                    b.tempo(pick(2) == 0 ? 500000 : 400000);
                    break;
            }
        }
    }
    return b.bytes();
}

// The copy is the song with the report's changes made to it: every event the
// report names is found where and as it says, and nothing else differs.
TEST(Cli, TheRepairReportRebuildsTheCopyFromTheSong) {
    // The fixed seed gives the same songs on each run of a build, so a failing round, named by the
    // trace, can be run again.
    std::mt19937 rng(20260131);
    std::map<std::string, int> seen;  // actions of each pass, to know the songs reached them
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Meters from 1 to 7 beats of halves, quarters or eighths, so the positions in the report
        // are tested in more than 4/4.
        const int nn = 1 + static_cast<int>(rng() % 7), dd = 1 + static_cast<int>(rng() % 3);
        const test::Bytes song = randomFaultySong(rng, nn, dd);
        const CliBench bench;
        bench.song("SONG.MID", song);
        // Without --verbose a pass with more than a hundred changes would be cut short, and the
        // copy could not be rebuilt from the report.
        const CliResult r =
            bench.run({"--no-config", "--adjust-only", "--adjust", "all", "--verbose", "SONG.MID"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        adjust::SmfSong header;
        ASSERT_EQ(adjust::readSongBytes(song, header), adjust::ReadResult::Ok);
        // The product is taken before the shift: a division of 480 with dd 3 gives 1920 >> 3 = 240
        // ticks for an eighth.
        const std::uint32_t perBeat = header.header.division * 4u >> dd;
        const auto tickOf = [&](const std::string& position) {
            unsigned measure = 0, beat = 0, tick = 0;
            EXPECT_EQ(std::sscanf(position.c_str(), "%u:%u:%u", &measure, &beat, &tick), 3)
                << position;
            // Measures and beats count from 1 and ticks from 0. In 3/4 with 480 ticks a beat,
            // 2:1:239 is 1 * 1440 + 0 + 239 = 1679.
            return (measure - 1) * perBeat * nn + (beat - 1) * perBeat + tick;
        };

        std::vector<RebuiltEvent> events = songEvents(song);
        std::string pass;
        int announced = 0, listed = 0;
        for (const std::string& line : linesOf(r.out)) {
            std::vector<std::string> f;
            // The loop runs while start is not past the end, so an empty last field would still be
            // stored. At the last field tab is the line's size, start becomes one more than that,
            // and the loop ends.
            for (std::size_t start = 0; start <= line.size();) {
                const std::size_t tab = std::min(line.find('\t', start), line.size());
                f.push_back(line.substr(start, tab - start));
                start = tab + 1;
            }
            // A line without tabs is the heading of a pass. It closes the pass before it, so that
            // count is compared first; at the first heading both numbers are still 0.
            if (f.size() == 1) {
                EXPECT_EQ(listed, announced) << pass;
                // The last ": " separates name and count: "Adjust Multiple Notes.: 4 changes"
                // gives the pass "Adjust Multiple Notes." and, as stoi stops at the space, the
                // number 4.
                const std::size_t colon = line.rfind(": ");
                ASSERT_NE(colon, std::string::npos) << line;
                pass = line.substr(0, colon);
                announced = std::stoi(line.substr(colon + 2));
                listed = 0;
                continue;
            }
            ++listed;
            ASSERT_GE(f.size(), 4u) << line;
            const std::uint32_t tick = tickOf(f[0]);
            // Six characters are skipped, the length of "track ".
            const auto track = static_cast<std::uint16_t>(std::stoi(f[1].substr(6)));
            const std::size_t arrow = f[3].find(" -> ");
            const test::Bytes before = test::hex(f[3].substr(0, arrow));
            const std::string after = f[3].substr(arrow + 4);
            // The search runs over the events as the changes so far have left them, since a later
            // pass works on the result of an earlier one. Events equal in track, tick and bytes
            // can stand for each other, so the first match will do.
            const auto at = std::find_if(events.begin(), events.end(), [&](const RebuiltEvent& e) {
                return e.track == track && e.tick == tick && e.bytes == before;
            });
            ASSERT_NE(at, events.end()) << "no such event: " << line;
            // Counted by pass and kind of change over the forty rounds, for the check after the
            // loop.
            ++seen[pass + " " + f[2]];
            if (f[2] == "removed") {
                EXPECT_EQ(after, "-") << line;
                events.erase(at);
            } else if (f[2] == "rewritten") {
                // A rewrite to the same bytes would be a change in the report that changes
                // nothing.
                EXPECT_NE(test::hex(after), before) << line;
                at->bytes = test::hex(after);
            } else {
                ASSERT_EQ(f[2], "moved") << line;
                ASSERT_EQ(f.size(), 5u) << line;
                EXPECT_EQ(test::hex(after), before) << line;
                // The event keeps its bytes and takes the tick of the fifth field. It is found
                // there if a later line names it again.
                at->tick = tickOf(f[4]);
            }
        }
        // No heading follows the last pass, so its count is compared here.
        EXPECT_EQ(listed, announced) << pass;
        const test::Bytes copy = test::readFileBytes(bench.work.file("SONG$.MID"));
        // No bytes mean that no copy was written. Then the report must have left the events as the
        // song has them.
        if (copy.empty())
            EXPECT_EQ(byTrack(events), byTrack(songEvents(song)));
        else
            EXPECT_EQ(byTrack(events), byTrack(songEvents(copy)));
    }
    // Every pass changed something, in each of its ways.
    for (const char* action :
         {"Adjust Multiple Notes. rewritten", "Adjust Multiple Notes. removed",
          "Adjust Multiple Notes. moved", "Adjust Control + Note On. moved",
          "Adjust Control On Same Tick. removed", "Adjust SysEx Device Number. rewritten",
          "Adjust Uni. SysEx. Master Volume. rewritten", "Adjust End of Exclusive. rewritten"})
        EXPECT_GT(seen[action], 0) << action;
}

TEST(Cli, TheErrorLimitStopsARunAndNoAbortionKeepsItGoing) {
    // A clean song but for five unknown controllers, each an error.
    SmfBuilder song;
    // The note sounds across the five controllers and ends after them, so a run cut short at the
    // third error has not yet reached its end.
    test::cleanHead(song).delta(480).noteOn(0, 60);
    for (int i = 0; i < 5; ++i)
        song.delta(10).control(0, 2, i);
    song.delta(10).noteOff(0, 60);
    const CliBench bench;
    bench.song("SONG.MID", song.bytes());
    auto errorLines = [](const std::string& out) {
        std::size_t n = 0;
        // Counts how often the message occurs, going on one character after each hit.
        for (std::size_t at = out.find("unknown data"); at != std::string::npos;
             at = out.find("unknown data", at + 1))
            ++n;
        return n;
    };

    const CliResult stopped =
        bench.run({"--no-config", "--set", "noAbortion=0", "--set", "errorLimit=3", "SONG.MID"});
    EXPECT_EQ(stopped.exitCode, 1);
    // The third error reaches the limit of 3 and is still printed; the remaining two are not.
    EXPECT_EQ(errorLines(stopped.out), 3u);
    EXPECT_EQ(stopped.err, "vormel: ERROR: Too much errors. Aborted.  \n");

    // Just the limit is set here, so the default of noAbortion applies: the run goes past 3, lists
    // all five errors and says nothing about stopping.
    const CliResult kept = bench.run({"--no-config", "--set", "errorLimit=3", "SONG.MID"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(errorLines(kept.out), 5u);
    EXPECT_EQ(kept.err, "");
}

TEST(Cli, ReportLinesThatCannotBeWrittenExitWithTwo) {
    const CliBench bench;
    bench.song("SONG.MID", cleanSong());
    const std::string err = bench.capture.file("err");
    // The command is put together by hand because stdout has to go to /dev/full, where a write
    // fails as on a disk without space.
    const std::string command = "cd " + quoted(bench.work.path()) + " && " +
                                quoted(VORMEL_CLI_PATH) + " --no-config SONG.MID >/dev/full 2>" +
                                quoted(err);
    const int status = std::system(command.c_str());
    // The exit status can be read only if the program ended by itself; one killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    // The song is clean and would give 0, so the 2 comes from the lost report lines alone.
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
    // Two track chunks are written while the header's count, at byte 10, says 1.
    song.trackCountOverride(1);
    bench.song("SONG.MID", song.bytes());
    const CliResult listed = bench.run({"--events", "SONG.MID"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.err,
              "vormel: SONG.MID: The header announces 1 track; the file holds 2. (byte 10)\n");
    // The listing goes by the header's count, so the note of the second track is missing from it.
    EXPECT_EQ(listed.out, "0\t0\tB0 07 64\n0\t0\tB0 07 5A\n0\t0\tFF 2F 00\n");

    const CliResult r =
        bench.run({"--no-config", "--adjust-only", "--adjust", "control-same-tick", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string copy = test::readFile(bench.work.file("SONG$.MID")).value_or("");
    // A whole header is needed before the cut below; substr throws when its start lies past the
    // end of the text.
    ASSERT_GE(copy.size(), 14u);
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(copy.substr(8, 4), std::string("\x00\x01\x00\x02", 4));  // format 1, two tracks
    const CliResult relisted = bench.run({"--events", "SONG$.MID"});
    EXPECT_EQ(relisted.exitCode, 0) << relisted.err;
    // The second track is back in the listing, as the copy's header counts it. Its closing note-on
    // of velocity 0 is copied as it was and not turned into a note-off.
    EXPECT_EQ(relisted.out,
              "0\t0\tB0 07 5A\n0\t0\tFF 2F 00\n0\t1\t91 3C 64\n480\t1\t91 3C 00\n"
              "480\t1\tFF 2F 00\n");
}

// A song the repair reader cannot read says where and why, as a check does.
TEST(Cli, ARepairOfAnUnreadableSongSaysWhy) {
    const CliBench bench;
    // The first event with its delta fills bytes 22 to 25, and the next delta is byte 26, so F5
    // stands at byte 27 and, one tick on, at tick 1.
    bench.song("SONG.MID", SmfBuilder().noteOn(0, 60).delta(1).raw({0xF5}).bytes());
    const CliResult r = bench.run({"--no-config", "--adjust-only", "--adjust", "all", "SONG.MID"});
    EXPECT_EQ(r.exitCode, 1);  // a data error, as the check's
    EXPECT_NE(r.err.find("vormel: SONG.MID: track 0, byte 27, tick 1: status byte F5 inside a "
                         "track\n"),
              std::string::npos)
        << r.err;
    // The reading fails before anything is repaired, so no copy of the readable part is left.
    EXPECT_EQ(bench.work.names(), std::vector<std::string>{"SONG.MID"});
}

}  // namespace
}  // namespace vormel
