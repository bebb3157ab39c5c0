#include "run/dispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/messages.h"
#include "core/reporting.h"
#include "settings/settings_summary.h"
#include "support/run_helpers.h"

using namespace vormel::core;
using namespace vormel::run;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::crlfLines;
using test::SmfBuilder;
using test::TempDir;

const std::string kMidiTextHead = crlfLines({"Time\tCommand\tVal1\tVal2\tVal3", "MTrk"});

RunSettings withMidiText() {
    RunSettings s = test::defaultSettings();
    s.outputMidiText = 1;
    return s;
}

// dispatchTrackEvents goes on while the next delta is zero and returns in front of the first one
// that is not. Here it takes the time signature and notes 60 and 62, so note 64 has no line in the
// text.
TEST(Dispatcher, HandlesEventsBehindAZeroDeltaInOneCall) {
    const TempDir dir;
    const RunSettings s = withMidiText();
    MemoryObserver observer;
    auto run = makeCheckRun(s, observer);
    const std::string textPath = dir.file("SONG.TXT");
    // No run driver opens the files here, so the test does. That is also why the expected text has
    // no column head, MTrk or TrkEnd.
    ASSERT_TRUE(run->files.midiText.open(textPath));
    const auto song = SmfBuilder()
                          .timeSignature(4, 2, 24, 8)
                          .noteOn(0, 60)
                          .noteOn(0, 62)
                          .delta(1)
                          .noteOn(0, 64)
                          .bytes();
    ASSERT_TRUE(test::prepareWalk(*run, song));
    run->ctx.currentTrack = 0;
    run->ctx.inMeasureRange = 1;

    EXPECT_EQ(dispatchTrackEvents(*run), WalkResult::Success);
    // The cursor stands on the delta 01 before the third note.
    std::uint8_t next = 0;
    ASSERT_TRUE(peekTrackByte(*run, next));
    EXPECT_EQ(next, 0x01);
    EXPECT_TRUE(run->files.midiText.commit());
    EXPECT_EQ(test::readFile(textPath),
              crlfLines({" 1:1:0     \tTime Sig\t 4/4\t24\t8", " 1:1:0     \tOn\t1Ch\t60\t100",
                         " 1:1:0     \tOn\t1Ch\t62\t100"}));
}

// The first note event draws message 86 if no time signature came before it. Velocity 0 is written
// as Off yet still counts as that first note, and a second note draws nothing more.
TEST(Dispatcher, FirstNoteWithoutTimeSignatureDrawsMessage86) {
    struct Case {
        const char* name;
        SmfBuilder song;
        std::vector<std::string> lines;
    };
    const std::string noTimeSig(messageText(86));
    const Case cases[] = {
        {"velocity 0",
         SmfBuilder().noteOn(0, 60, 0),
         {test::infoLine(0), displayLine(" 1:1:0     \tOff\t1Ch\t60\t0", noTimeSig),
          test::polyphonyLine(0)}},
        {"sounding note",
         SmfBuilder().noteOn(0, 60),
         {test::infoLine(0), displayLine(" 1:1:0     \tOn\t1Ch\t60\t100", noTimeSig),
          test::polyphonyLine(1)}},
        {"time signature first",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60, 0),
         {test::infoLine(0), test::polyphonyLine(0)}},
        {"only the first note",
         SmfBuilder().noteOn(0, 60).delta(10).noteOn(0, 62),
         {test::infoLine(0), displayLine(" 1:1:0     \tOn\t1Ch\t60\t100", noTimeSig),
          test::polyphonyLine(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const auto result = test::runSong(
            c.song.bytes(), test::withoutInitBlockChecks(test::defaultSettings()), dir);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.run->ctx.firstNoteSeen, 1);
    }
}

TEST(Dispatcher, WhichEventsGetAMidiTextLine) {
    struct Case {
        const char* name;
        SmfBuilder song;
        RunSettings settings;
        std::string lines;  // between the head and "TrkEnd"
    };
    // With this one bit in the mask the run ends at the first note: that note still gets its line,
    // but the note one tick later and the polyphony line do not appear.
    RunSettings initOnly = withMidiText();
    initOnly.runMode = RunMode::Custom;
    initOnly.checkMask = bitOf(CheckBit::RqInitialization);
    // Bit 0 of trackMask is channel 1, which the builder counts as 0. The controller and the note
    // on builder channel 1 are therefore dropped and the polyphony stays 0, while the time
    // signature, having no channel, keeps its line.
    RunSettings channel1 = withMidiText();
    channel1.trackSelectOn = 1;
    channel1.trackMask = 1;
    // In the tempo case 07 A1 20 is 500000 microseconds per quarter note, shown as 120. The two
    // spare bytes behind it must be stepped over as well, or the time signature would be read from
    // the wrong place.
    const Case cases[] = {
        {"copyright before the first note",
         SmfBuilder().text(0x02, "(C)").timeSignature(4, 2, 24, 8).noteOn(0, 60), withMidiText(),
         crlfLines({" 1:1:0     \tCopyright                     \t(C)",
                    " 1:1:0     \tTime Sig\t 4/4\t24\t8", " 1:1:0     \tOn\t1Ch\t60\t100",
                    test::polyphonyText(1)})},
        {"copyright after the first note is skipped",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).text(0x02, "(C)"), withMidiText(),
         crlfLines({" 1:1:0     \tTime Sig\t 4/4\t24\t8", " 1:1:0     \tOn\t1Ch\t60\t100",
                    test::polyphonyText(1)})},
        {"initiation-block run stops at the first note",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(1).noteOn(0, 62), initOnly,
         crlfLines({" 1:1:0     \tTime Sig\t 4/4\t24\t8", " 1:1:0     \tOn\t1Ch\t60\t100"})},
        {"unselected channel",
         SmfBuilder()
             .timeSignature(4, 2, 24, 8)
             .control(1, 10, 64)
             .control(0, 10, 64)
             .noteOn(1, 60),
         channel1,
         crlfLines({" 1:1:0     \tTime Sig\t 4/4\t24\t8", " 1:1:0     \tCtrl\t1Ch\t#10\t64",
                    test::polyphonyText(0)})},
        {"tempo with a long length field is skipped by its length",
         SmfBuilder()
             .meta(0x51, test::hex("07 A1 20 00 00"))
             .timeSignature(4, 2, 24, 8)
             .noteOn(0, 60),
         withMidiText(),
         crlfLines({" 1:1:0     \tTempo\t120", " 1:1:0     \tTime Sig\t 4/4\t24\t8",
                    " 1:1:0     \tOn\t1Ch\t60\t100", test::polyphonyText(1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const auto result = test::runSong(c.song.bytes(), c.settings, dir);
        EXPECT_EQ(result.outcome.status, RunStatus::Checked);
        EXPECT_EQ(result.midiText(), kMidiTextHead + c.lines + "TrkEnd\r\n");
    }
}

TEST(Dispatcher, CopyrightAfterTheFirstNoteKeepsNoTick) {
    const TempDir dir;
    const auto song = SmfBuilder().noteOn(0, 60).delta(5).text(0x02, "(C)").bytes();
    const auto result =
        test::runSong(song, test::withoutInitBlockChecks(test::defaultSettings()), dir);
    EXPECT_EQ(result.run->ctx.copyrightTick, kNoFirstTick);
}

// Channel selection limits what is written, not what is tracked. Builder channel 2 lies outside
// the mask and gets no lines, but the context must still take bank 5 and 3 from controllers 0 and
// 32, and program 10.
TEST(Dispatcher, UnselectedControlChangeStillSetsTheBank) {
    const TempDir dir;
    RunSettings s = withMidiText();
    s.trackSelectOn = 1;
    s.trackMask = 1;  // channel 1 only
    const auto song = SmfBuilder().control(2, 0, 5).control(2, 32, 3).program(2, 10).bytes();
    const auto result = test::runSong(song, s, dir);
    EXPECT_EQ(result.run->ctx.bankMsb[2], 5);
    EXPECT_EQ(result.run->ctx.bankLsb[2], 3);
    EXPECT_EQ(result.run->ctx.programNumber[2], 10);
    EXPECT_EQ(result.midiText(), kMidiTextHead + crlfLines({test::polyphonyText(0), "TrkEnd"}));
}

// A status byte the walk cannot read ends the run, but the display and both files keep what came
// before it. The polyphony line is missing, while TrkEnd and the settings summary still close
// their files.
TEST(Dispatcher, UnreadableStatusEndsTheRunWithFileDataError) {
    struct Case {
        const char* name;
        test::Bytes event;
    };
    const Case cases[] = {
        {"F4", test::hex("F4")},
        {"FE", test::hex("FE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        RunSettings s = test::withoutInitBlockChecks(withMidiText());
        s.outputErrorFile = 1;
        // The first note's finding comes before the bad byte and stays reported.
        const auto song = SmfBuilder().noteOn(0, 60).delta(1).raw(c.event).bytes();
        const auto result = test::runSong(song, s, dir);
        EXPECT_EQ(result.outcome.status, RunStatus::DataError);
        const std::string noteText = " 1:1:0     \tOn\t1Ch\t60\t100";
        EXPECT_EQ(result.lines,
                  (std::vector{test::infoLine(0), displayLine(noteText, messageText(86))}));
        EXPECT_EQ(result.boxes, std::vector<std::string>{"ERROR: File data error.  "});
        EXPECT_EQ(result.midiText(), kMidiTextHead + crlfLines({noteText, "TrkEnd"}));
        EXPECT_EQ(result.errorReport(),
                  crlfLines({"TIME\tCOMMAND\tVal1\tVal2\tVal3\tVal4\tVal5\tCOMMENT",
                             "[Info.] SMF Format = 0\t\t\t\t\t\t\t",
                             noteText + "\t\t\t" + std::string(messageText(86))}) +
                      writeSettingsSummary(*result.settings));
    }
}

}  // namespace
}  // namespace vormel
