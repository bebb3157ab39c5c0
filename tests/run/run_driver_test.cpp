/*
 * Runs whole songs through the run driver and checks what is left on disk, on the display and in
 * the message boxes. The rule behind most tests is that the outputs of a song, with the repaired
 * copy if there is one, take their names together or not at all; earlier outputs are laid down
 * first so that a partial replacement shows. Failures are made with a folder in an output's place,
 * a file size limit, an abort or an interruption. The last tests call the purge of withdrawn
 * findings and the text line writer directly on a run made by hand.
 */
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/messages.h"
#include "reports/midi_text.h"
#include "settings/settings_summary.h"
#include "support/run_helpers.h"

using namespace vormel::core;
using namespace vormel::run;
using namespace vormel::reports;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::crlfLines;
using test::SmfBuilder;
using test::TempDir;

const std::string kErrorFileHeader = "TIME\tCOMMAND\tVal1\tVal2\tVal3\tVal4\tVal5\tCOMMENT";
// The songs' first note as both files show it: measure 1, beat 1, tick 0, then channel, note
// number and velocity, which is 100 when the builder is given none.
const std::string kNoteText = " 1:1:0     \tOn\t1Ch\t60\t100";

// Starts from settings without the initiation-block checks, so that the short songs here draw no
// findings for lacking such a block.
RunSettings withOutputs(bool text, bool errors, bool info) {
    RunSettings s = test::withoutInitBlockChecks(test::defaultSettings());
    s.outputMidiText = text ? 1 : 0;
    s.outputErrorFile = errors ? 1 : 0;
    s.outputInfoFile = info ? 1 : 0;
    return s;
}

// A format-1 song of a conductor track and one quarter note. It has no
// initiation block, so the run tests check it without those rules.
test::Bytes cleanSong() {
    // The note ends 480 ticks after it starts, one beat in 4/4, so its Off line stands at 1:2:0.
    // It is ended by a note-on of velocity 0, which the text shows as Off.
    return SmfBuilder()
        .track()
        .tempo(500000)
        .timeSignature(4, 2, 24, 8)
        .track()
        .noteOn(0, 60)
        .delta(480)
        .noteOn(0, 60, 0)
        .bytes();
}

// Pins both files byte for byte. The error file has a line even for a clean song: between its
// header and the settings summary stand the format and the maximum polyphony, padded with tabs to
// the header's eight columns.
TEST(RunDriver, CleanSongWritesTextAndErrorFilesLineForLine) {
    const TempDir dir;
    const auto result = test::runSong(cleanSong(), withOutputs(true, true, false), dir);
    EXPECT_EQ(result.outcome.status, RunStatus::Checked);
    EXPECT_FALSE(result.outcome.errorFound);
    EXPECT_EQ(result.lines, (std::vector{test::infoLine(1), test::polyphonyLine(1)}));
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_EQ(result.midiText(),
              crlfLines({"Time\tCommand\tVal1\tVal2\tVal3", "MTrk", " 1:1:0     \tTempo\t120",
                         " 1:1:0     \tTime Sig\t 4/4\t24\t8", kNoteText,
                         " 1:2:0     \tOff\t1Ch\t60\t0", test::polyphonyText(1), "TrkEnd"}));
    EXPECT_EQ(result.errorReport(),
              crlfLines({kErrorFileHeader, "[Info.] SMF Format = 1\t\t\t\t\t\t\t",
                         test::polyphonyText(1) + "\t\t\t\t\t\t\t"}) +
                  writeSettingsSummary(*result.settings));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG.ERR", "SONG.MID", "SONG.TXT"}));
}

TEST(RunDriver, OutputNamesReplaceTheLastThreeCharacters) {
    struct Case {
        const char* input;
        const char* folder;
        const char* text;
        const char* error;
        const char* info;
    };
    // SONG.MIDI loses IDI and gives SONG.MTXT. The name ab is shorter than three characters, so
    // nothing of it is left and the text becomes /out/TXT. Characters are counted only in valid
    // UTF-8: the name ending in m C3 A4 FF is not, so it loses just those three bytes and keeps
    // its m.
    const Case cases[] = {
        {"/songs/DEMO.MID", "/out/", "/out/DEMO.TXT", "/out/DEMO.ERR", "/out/DEMO.INF"},
        {"/songs/SONG.MIDI", "/out/", "/out/SONG.MTXT", "/out/SONG.MERR", "/out/SONG.MINF"},
        {"x.midi", "", "x.mTXT", "x.mERR", "x.mINF"},
        {"/songs/ab", "/out/", "/out/TXT", "/out/ERR", "/out/INF"},
        // A UTF-8 name loses its last three characters, whatever their size.
        {"/songs/Lied.k\xC3\xA4r", "/out/", "/out/Lied.TXT", "/out/Lied.ERR", "/out/Lied.INF"},
        {"/songs/\xC3\x96rt.m\xC3\xA4\xC3\xAF", "/out/", "/out/\xC3\x96rt.TXT",
         "/out/\xC3\x96rt.ERR", "/out/\xC3\x96rt.INF"},
        {"/songs/tune.\xE6\x9B\xB2\xE6\x9B\xB2\xE6\x9B\xB2", "/out/", "/out/tune.TXT",
         "/out/tune.ERR", "/out/tune.INF"},
        {"/songs/tune.\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9", "/out/", "/out/tuneTXT", "/out/tuneERR",
         "/out/tuneINF"},
        // Fewer than three characters in more than three bytes.
        {"/songs/\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9", "/out/", "/out/TXT", "/out/ERR", "/out/INF"},
        // Any other name loses its last three bytes, as before.
        {"/songs/Lied.m\xC3\xA4\xFF", "/out/", "/out/Lied.mTXT", "/out/Lied.mERR",
         "/out/Lied.mINF"},
        {"/songs/Lied.m\xEF", "/out/", "/out/LiedTXT", "/out/LiedERR", "/out/LiedINF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        FileSet files;
        files.inputPath = c.input;
        buildOutputNames(files, c.folder);
        EXPECT_EQ(files.midiTextPath, c.text);
        EXPECT_EQ(files.errorReportPath, c.error);
        EXPECT_EQ(files.infoPath, c.info);
    }
    // The same rule through a whole run: the files on disk carry the names that buildOutputNames
    // gives.
    const TempDir dir;
    test::runSong(cleanSong(), withOutputs(true, true, true), dir, "SONG.MIDI");
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"SONG.MERR", "SONG.MIDI", "SONG.MINF", "SONG.MTXT"}));
}

// Switched-off outputs do not switch off the check, so errorFound is still set. AdjustOnly is the
// reverse: all three outputs are switched on, yet the song is not checked, nothing is shown, and
// just the adjust hook is called, once.
TEST(RunDriver, OutputSwitchesOffOrAdjustOnlyCreateNoFile) {
    const TempDir dir;
    // Findings then reach the display only.
    const auto off =
        test::runSong(SmfBuilder().noteOn(0, 60).bytes(), withOutputs(false, false, false), dir);
    EXPECT_EQ(off.outcome.status, RunStatus::Checked);
    EXPECT_TRUE(off.outcome.errorFound);
    EXPECT_EQ(off.lines.size(), 3u);  // format, message 86, maximum polyphony
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG.MID"});

    RunSettings adjustOnly = withOutputs(true, true, true);
    adjustOnly.runMode = RunMode::AdjustOnly;
    int adjusted = 0;
    const auto result =
        test::runSong(cleanSong(), adjustOnly, dir, "SONG.MID", -1, [&](CheckRun&) { ++adjusted; });
    EXPECT_EQ(result.outcome.status, RunStatus::AdjustOnly);
    EXPECT_EQ(adjusted, 1);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG.MID"});
}

// With an empty check mask no check is selected, and the information file must still be written
// because its own switch is on.
TEST(RunDriver, InformationFileFollowsItsSwitchAlone) {
    const TempDir dir;
    RunSettings s = withOutputs(false, false, true);
    s.runMode = RunMode::Custom;
    s.checkMask = 0;  // the pitch-bend check off
    test::runSong(cleanSong(), s, dir);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG.INF", "SONG.MID"}));
}

// Replacing the last three characters of X.TXT with TXT gives X.TXT again, so the output would be
// the song itself. The run must refuse before it writes anything, with the song's bytes unchanged
// and no other file made.
TEST(RunDriver, RefusesAnOutputThatWouldBeTheInput) {
    struct Case {
        const char* name;
        RunSettings settings;
    };
    // In the last case the text would go to X.TXT, which is free, but one clash is enough to hold
    // back all the outputs.
    const Case cases[] = {
        {"X.TXT", withOutputs(true, true, true)},
        {"X.ERR", withOutputs(true, true, false)},
        {"X.INF", withOutputs(true, false, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const auto song = cleanSong();
        const auto result = test::runSong(song, c.settings, dir, c.name);
        EXPECT_EQ(result.outcome.status, RunStatus::Refused);
        EXPECT_EQ(result.outcome.refusedPath, dir.file(c.name));
        EXPECT_EQ(result.boxes,
                  std::vector<std::string>{"Error: The output file " + dir.file(c.name) +
                                           " would overwrite the song; nothing "
                                           "written."});
        EXPECT_TRUE(result.lines.empty());
        EXPECT_EQ(dir.names(), std::vector<std::string>{c.name});
        EXPECT_EQ(test::readFile(dir.file(c.name)), std::string(song.begin(), song.end()));
    }
}

// The files of an earlier run of the song, which a failed run must leave as they were.
void writeEarlierOutputs(const TempDir& dir) {
    // Each file holds its own name, so a test can tell an untouched file from a replaced one and
    // from one that was mixed up with another.
    for (const char* name : {"SONG.TXT", "SONG.ERR", "SONG.INF"})
        test::writeFile(dir.file(name), std::string("earlier ") + name);
}

// One output that cannot be made holds back all three. For the text and error files the run stops
// with OutputFailed before it shows a line; for the information file it goes on and reports its
// findings on the display, with infoFileFailed set.
TEST(RunDriver, OutputThatCannotBeCreatedReplacesNoOutputOfTheSong) {
    struct Case {
        const char* blocked;  // a folder stands where this output goes
        RunStatus status;
    };
    const Case cases[] = {
        {"SONG.TXT", RunStatus::OutputFailed},
        {"SONG.ERR", RunStatus::OutputFailed},
        // Without its information file the check still runs, and writes nothing.
        {"SONG.INF", RunStatus::Checked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        const TempDir dir;
        writeEarlierOutputs(dir);
        // The earlier file must go first, as a folder cannot be made under a name that is taken.
        // The folder then makes the output fail with "Is a directory".
        std::filesystem::remove(dir.file(c.blocked));
        std::filesystem::create_directory(dir.file(c.blocked));
        const auto result = test::runSong(cleanSong(), withOutputs(true, true, true), dir);
        EXPECT_EQ(result.outcome.status, c.status);
        EXPECT_EQ(result.boxes, std::vector<std::string>{"Error: Disk error! Cannot create " +
                                                         dir.file(c.blocked) + ": Is a directory"});
        // A check that ran shows two lines for the clean song, the format and the maximum
        // polyphony.
        const bool ran = c.status == RunStatus::Checked;
        EXPECT_EQ(result.outcome.infoFileFailed, ran);
        EXPECT_EQ(result.lines.size(), ran ? 2u : 0u);
        // The blocked name is still listed because the folder stands there; a temporary file left
        // behind would show as a fifth name.
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string>{"SONG.ERR", "SONG.INF", "SONG.MID", "SONG.TXT"}));
        for (const char* name : {"SONG.TXT", "SONG.ERR", "SONG.INF"}) {
            if (name != std::string(c.blocked)) {
                EXPECT_EQ(test::readFile(dir.file(name)), std::string("earlier ") + name);
            }
        }
    }
}

// However the walk ends, the files must be complete: the text closes with TrkEnd and the error
// file with the settings summary. Reaching the error limit and a data error are ordinary ends
// here, so both replace the earlier outputs, unlike a failed write or an interruption.
TEST(RunDriver, EveryEndOfARunLeavesWholeOutputsAndNoTemporaryFile) {
    struct Case {
        const char* name;
        test::Bytes song;
        std::uint8_t errorControl;
        RunStatus status;
    };
    const Case cases[] = {
        {"to the end", cleanSong(), 128 + 50, RunStatus::Checked},
        // The song lacks its time signature, an error; the limit is one.
        {"error limit", SmfBuilder().noteOn(0, 60).bytes(), 1, RunStatus::Checked},
        {"data error", SmfBuilder().noteOn(0, 60).raw(test::hex("F4")).bytes(), 128 + 50,
         RunStatus::DataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeEarlierOutputs(dir);
        RunSettings s = withOutputs(true, true, true);
        s.errorControl = c.errorControl;
        const auto result = test::runSong(c.song, s, dir);
        EXPECT_EQ(result.outcome.status, c.status);
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string>{"SONG.ERR", "SONG.INF", "SONG.MID", "SONG.TXT"}));
        EXPECT_TRUE(result.midiText().value_or("").ends_with("\r\nTrkEnd\r\n"));
        EXPECT_TRUE(result.errorReport().value_or("").ends_with(
            "\r\n" + writeSettingsSummary(*result.settings)));
        EXPECT_NE(result.info(), "earlier SONG.INF");
    }
}

// The 0 makes the observer ask for an abort at the first poll, where -1 in other tests means
// never. The status stays Checked and the files are still committed, with ABORT in the error file.
// The note is never reached, so the polyphony is 0.
TEST(RunDriver, AbortedRunEndsItsFilesAndSkipsAdjusting) {
    const TempDir dir;
    int adjusted = 0;
    const auto result = test::runSong(cleanSong(), withOutputs(true, true, false), dir, "SONG.MID",
                                      0, [&](CheckRun&) { ++adjusted; });
    EXPECT_EQ(result.outcome.status, RunStatus::Checked);
    EXPECT_TRUE(result.outcome.aborted);
    EXPECT_EQ(adjusted, 0);
    // Abort is answered at the check after the first event; the end-of-run
    // lines follow it as after a whole walk.
    EXPECT_EQ(result.midiText(),
              crlfLines({"Time\tCommand\tVal1\tVal2\tVal3", "MTrk", " 1:1:0     \tTempo\t120",
                         test::polyphonyText(0), "TrkEnd"}));
    EXPECT_EQ(result.errorReport(),
              crlfLines({kErrorFileHeader, "[Info.] SMF Format = 1\t\t\t\t\t\t\t", "ABORT.....",
                         test::polyphonyText(0) + "\t\t\t\t\t\t\t"}) +
                  writeSettingsSummary(*result.settings));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG.ERR", "SONG.MID", "SONG.TXT"}));
}

TEST(RunDriver, FullDiskIsShownOnceAndReplacesNoOutput) {
    struct Case {
        const char* name;
        const char* failed;  // the output whose write fails first
        int notes;           // enough notes overflow the output buffer during the walk
        rlim_t limit;        // bytes a file may hold: room for the song, not for that output
        bool aborted;        // a failure noticed during the walk stops it
    };
    // In the first case the output waits in its buffer, so the failure comes up at the close, when
    // there is no walk left to stop. In the second, 4000 notes make 8000 events of at most four
    // bytes each, so the song needs about 32,000 bytes and fits under the limit of 48,000 that the
    // error file exceeds.
    const Case cases[] = {
        {"lost at close", "SONG.ERR", 1, 600, false},
        // Each note draws a short-duration warning: the error file fills first.
        {"lost during the walk", "SONG.ERR", 4000, 48000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeEarlierOutputs(dir);
        SmfBuilder song;
        song.timeSignature(4, 2, 24, 8);
        for (int i = 0; i < c.notes; ++i)
            song.delta(i == 0 ? 0 : 10).noteOn(0, 60).delta(5).noteOn(0, 60, 0);
        test::SongRun result;
        {
            // The limit covers the run alone and ends with this block, before the results are
            // checked. The run also writes the song, which is why the limit must leave room for
            // it.
            const test::FileSizeLimit full(c.limit);
            result = test::runSong(song.bytes(), withOutputs(true, true, false), dir);
        }
        EXPECT_EQ(result.outcome.status, RunStatus::Checked);
        EXPECT_TRUE(result.outcome.writeFailed);
        EXPECT_EQ(result.outcome.aborted, c.aborted);
        EXPECT_EQ(result.boxes, std::vector<std::string>{"Error: Disk Full! Cannot write " +
                                                         dir.file(c.failed) + ": File too large"});
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string>{"SONG.ERR", "SONG.INF", "SONG.MID", "SONG.TXT"}));
        // The text file met no error of its own, yet it must stay the earlier one because the
        // error file failed.
        EXPECT_EQ(result.midiText(), "earlier SONG.TXT");
        EXPECT_EQ(result.errorReport(), "earlier SONG.ERR");
    }
}

// The repaired copy the adjust entry leaves takes its name with the outputs
// or, when any of them fails, not at all; a run that only adjusts commits it alone.
TEST(RunDriver, TheRepairedCopyIsReplacedTogetherWithTheOutputs) {
    struct Case {
        const char* name;
        RunMode mode;
        const char* blocked;  // a folder stands where this output goes
        rlim_t limit;         // bytes a file may hold; 0 no limit
        bool replaced;
        std::vector<std::string> boxes;  // @ stands for the folder
    };
    // In the first case the song's one note draws message 86, and such a finding does not hold
    // back the copy: only failed outputs do. The last case has all outputs switched on, but its
    // mode leaves them out and the copy is committed alone.
    const Case cases[] = {
        {"whole run", RunMode::Custom, nullptr, 0, true, {}},
        // The one note's report fits its buffer: the error file fails only at its close.
        {"full disk at the end",
         RunMode::Custom,
         nullptr,
         600,
         false,
         {"Error: Disk Full! Cannot write @SONG.ERR: File too large"}},
        {"no information file",
         RunMode::Custom,
         "SONG.INF",
         0,
         false,
         {"Error: Disk error! Cannot create @SONG.INF: Is a directory"}},
        {"adjust only", RunMode::AdjustOnly, nullptr, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeEarlierOutputs(dir);
        test::writeFile(dir.file("SONG$.MID"), "earlier SONG$.MID");
        if (c.blocked != nullptr) {
            std::filesystem::remove(dir.file(c.blocked));
            std::filesystem::create_directory(dir.file(c.blocked));
        }
        RunSettings s = withOutputs(true, true, true);
        s.runMode = c.mode;
        // Stands in for the adjust step. It finishes the copy but does not commit it, because
        // giving the copy its name is the driver's part, done together with the other outputs.
        const auto leaveCopy = [&dir](CheckRun& run) {
            OutputFile& copy = run.files.adjustedCopy;
            ASSERT_TRUE(copy.open(dir.file("SONG$.MID")));
            copy.write("new copy");
            ASSERT_TRUE(copy.finish());
        };
        test::SongRun result;
        {
            // A limit of 0 in the table means none, so the limiting object is made only for other
            // values; it lasts until the block ends.
            std::optional<test::FileSizeLimit> full;
            if (c.limit != 0)
                full.emplace(c.limit);
            result = test::runSong(SmfBuilder().noteOn(0, 60).bytes(), s, dir, "SONG.MID", -1,
                                   leaveCopy);
        }
        std::vector<std::string> boxes;
        for (std::string box : c.boxes)
            boxes.push_back(box.replace(box.find('@'), 1, dir.folder()));
        EXPECT_EQ(result.boxes, boxes);
        EXPECT_EQ(result.outcome.copyWritten, c.replaced);
        EXPECT_EQ(test::readFile(dir.file("SONG$.MID")),
                  c.replaced ? "new copy" : "earlier SONG$.MID");
        // The text file must go the same way as the copy: both are new or both are the earlier
        // ones. A run that only adjusts writes no text, so there is nothing to compare.
        if (c.mode == RunMode::Custom) {
            EXPECT_EQ(result.midiText() != "earlier SONG.TXT", c.replaced);
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG$.MID", "SONG.ERR", "SONG.INF",
                                                         "SONG.MID", "SONG.TXT"}));
    }
}

// Interrupted during the walk, or after it once the copy is made, a run
// removes all it wrote: the earlier outputs and copy stay, and no box tells of it.
TEST(RunDriver, AnInterruptedRunReplacesNothingAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        RunMode mode;
        int interruptAfter;  // polls answered before interrupted() says yes; -1: the entry says
                             // when
        bool adjusted;
    };
    // With 0 the first poll during the walk already says yes, so the adjust hook is never reached.
    // With -1 the run goes on until the hook itself asks for the interruption.
    const Case cases[] = {
        {"during the walk", RunMode::Custom, 0, false},
        {"after the walk", RunMode::Custom, -1, true},
        {"adjust only", RunMode::AdjustOnly, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeEarlierOutputs(dir);
        test::writeFile(dir.file("SONG$.MID"), "earlier SONG$.MID");
        RunSettings s = withOutputs(true, true, true);
        s.runMode = c.mode;
        bool adjusted = false;
        // The copy is whole when the signal comes.
        const auto leaveCopy = [&](CheckRun& run) {
            adjusted = true;
            ASSERT_TRUE(run.files.adjustedCopy.open(dir.file("SONG$.MID")));
            ASSERT_TRUE(run.files.adjustedCopy.finish());
            // The cast relies on test::runSong using a MemoryObserver. Setting 0 here makes the
            // next poll say yes, which puts the interruption after the copy is finished and before
            // it gets its name.
            static_cast<MemoryObserver&>(run.observer).interruptAfter = 0;
        };
        const auto result =
            test::runSong(cleanSong(), s, dir, "SONG.MID", -1, leaveCopy, c.interruptAfter);
        EXPECT_TRUE(result.outcome.interrupted);
        // An interruption is not a failed write: writeFailed stays false and no box is shown,
        // although nothing was replaced.
        EXPECT_FALSE(result.outcome.writeFailed);
        EXPECT_FALSE(result.outcome.copyWritten);
        EXPECT_EQ(adjusted, c.adjusted);
        EXPECT_TRUE(result.boxes.empty());
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG$.MID", "SONG.ERR", "SONG.INF",
                                                         "SONG.MID", "SONG.TXT"}));
        for (const char* name : {"SONG$.MID", "SONG.ERR", "SONG.INF", "SONG.TXT"})
            EXPECT_EQ(test::readFile(dir.file(name)), std::string("earlier ") + name);
    }
}

TEST(RunDriver, WithdrawnFindingLeavesTheErrorFile) {
    const TempDir dir;
    // The adjust hook runs after the walk and before the purge: it stands in
    // for a check that marked the finding on line 2 as pending.
    const auto result = test::runSong(
        SmfBuilder().noteOn(0, 60).bytes(), withOutputs(false, true, false), dir, "SONG.MID", -1,
        [](CheckRun& run) { run.results.pendingErrorLine[0][7] = 2; });
    EXPECT_EQ(result.lines.size(), 3u);  // the display keeps it
    EXPECT_EQ(result.errorReport(),
              crlfLines({kErrorFileHeader, "[Info.] SMF Format = 0\t\t\t\t\t\t\t",
                         test::polyphonyText(1) + "\t\t\t\t\t\t\t"}) +
                  writeSettingsSummary(*result.settings));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG.ERR", "SONG.MID"}));
}

TEST(RunDriver, PurgeCountsLinesOfAnyLength) {
    const TempDir dir;
    const RunSettings s = withOutputs(false, true, false);
    MemoryObserver observer;
    auto run = makeCheckRun(s, observer);
    run->files.errorReportPath = dir.file("SONG.ERR");
    // Far longer than a usual line. If the purge counted it as more than one, the numbers of the
    // lines behind it would shift and the wrong ones would go.
    const std::string longLine(3000, 'L');
    test::writeFile(run->files.errorReportPath,
                    crlfLines({"head", "info", longLine, "f3", "f4", "f5"}) + "last, no CR LF");

    purgePendingErrorLines(*run,
                           run->files.errorReportPath);  // nothing pending: the file stays as it is
    EXPECT_EQ(test::readFile(run->files.errorReportPath),
              crlfLines({"head", "info", longLine, "f3", "f4", "f5"}) + "last, no CR LF");

    // Counted from 0 the lines are head, info, the long one, f3, f4 and f5, so 3 and 5 name f3 and
    // f5.
    run->results.pendingErrorLine[0][7] = 3;
    run->results.pendingErrorLine[17][127] = 5;
    run->results.pendingErrorLine2[4][11] = 3;  // the same line twice
    purgePendingErrorLines(*run, run->files.errorReportPath);
    EXPECT_EQ(test::readFile(run->files.errorReportPath),
              crlfLines({"head", "info", longLine, "f4"}) + "last, no CR LF");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG.ERR"});
    EXPECT_FALSE(run->report.writeFailed);
}

// writeTextLine looks at the switch itself: the file is opened in both rounds, but with the switch
// off it stays empty.
TEST(MidiTextFile, LinesEndAtANulAndOnlyWithTheSwitchOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        const TempDir dir;
        const RunSettings s = withOutputs(on, false, false);
        MemoryObserver observer;
        auto run = makeCheckRun(s, observer);
        const std::string path = dir.file("SONG.TXT");
        ASSERT_TRUE(run->files.midiText.open(path));
        // The length is given because a view made from the literal alone would end at the NUL. Of
        // the 22 characters the 19 before the NUL are written, and cd is dropped.
        writeTextLine(*run, std::string_view(" 1:1:0     \tText\tab\0cd", 22));
        // An empty line is still a line and leaves a bare CR LF.
        writeTextLine(*run, "");
        EXPECT_TRUE(run->files.midiText.commit());
        EXPECT_EQ(test::readFile(path), on ? crlfLines({" 1:1:0     \tText\tab", ""}) : "");
    }
}

}  // namespace
}  // namespace vormel
