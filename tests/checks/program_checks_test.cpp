/*
 * Builds small MIDI songs in memory, runs the checks over them and compares the findings, the MIDI
 * text and the per-channel state with what bank select and program change events should produce.
 * The text helpers rebuild the exact line expected for an event, and that line serves both as the
 * start of a finding and as an entry in the text file. Most tests are tables of songs that go
 * through expectFindings, which also ties the error count to the messages. The state test instead
 * reads the run's context after the song has been processed.
 */
#include "checks/program_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using settings::CheckBit;
using test::Bytes;
using test::finding;
using test::Lines;
using test::SmfBuilder;

// These messages are compared character for character, so the runs of spaces after the tags
// matter. The tag also decides whether expectFindings counts a finding as an error.
constexpr const char* kTooClose =
    "<WARNING>  BankSelect(MSB/LSB)/ProgramChange are too close(1/480 tick required)";
constexpr const char* kNoBankSelect = "<ERROR>      Can't find BankSelect message";
constexpr const char* kNoProgramChange = "<WARNING> No program change found.";
constexpr const char* kBankOrder = "<WARNING>  BankSelect order is MSB->LSB";
constexpr const char* kNoTimbre = "<WARNING>  No timbre.";
using test::kTimeSignatureLine;

// The songs here stay inside the first beat, so a position is " 1:1:<tick>".
std::string at(int tick) {
    // The prefix takes five characters, so padding to 11 leaves room for a tick of up to six
    // digits; a longer one would be cut by the resize. Tick 0 gives " 1:1:0", five spaces and the
    // tab.
    std::string position = " 1:1:" + std::to_string(tick);
    position.resize(11, ' ');
    return position + '\t';
}

std::string controlText(int tick, int channel, int controller, int value) {
    // Channels are passed from 0 and printed from 1, while controller and value are printed as
    // passed: controlText(1, 1, 32, 0) ends in "2Ch", "#32" and "0".
    return at(tick) + "Ctrl\t" + std::to_string(channel + 1) + "Ch\t#" +
           std::to_string(controller) + '\t' + std::to_string(value);
}

// msb and lsb are the bank bytes the channel is expected to hold at that moment, not data of the
// program change itself. A byte the song has not sent is expected as 0.
std::string programText(int tick, int channel, int program, int msb, int lsb) {
    return at(tick) + "PrCh\t" + std::to_string(channel + 1) + "Ch\t#" + std::to_string(program) +
           "\tMSB " + std::to_string(msb) + "\tLSB " + std::to_string(lsb);
}

SmfBuilder song(int division = 480) {
    // Every song opens with a 4/4 time signature, which is why the full text comparisons below
    // start with kTimeSignatureLine.
    return SmfBuilder().division(division).timeSignature(4, 2, 24, 8);
}

// runChecks for tables whose cases differ in their checks; tune sets more.
test::CheckOutput runWith(const Bytes& bytes, const std::vector<CheckBit>& bits,
                          const voices::VoiceTables* voiceTables = nullptr,
                          const std::function<void(settings::RunSettings&)>& tune = {}) {
    return test::runChecks(
        bytes, {},
        [&](settings::RunSettings& s) {
            // The bits are ORed into the mask, so an empty list adds no check.
            for (CheckBit bit : bits)
                s.checkMask |= settings::bitOf(bit);
            // The default tune is an empty std::function, and calling it would throw. It runs
            // after the mask is set, so a case can still override any setting.
            if (tune)
                tune(s);
        },
        voiceTables);
}

struct Finding {
    std::string eventText;
    std::string message;
};

struct Case {
    const char* name;
    Bytes song;
    // In the order they are reported; an empty list means the song must produce no finding at all.
    std::vector<Finding> want;
};

// The findings in order, each a warning or an error as its message says,
// and each finding's event in the MIDI text file exactly once.
void expectFindings(const test::CheckOutput& out, const std::vector<Finding>& want) {
    Lines lines;
    int errors = 0;
    for (const Finding& f : want) {
        lines.push_back(finding(f.eventText, f.message));
        errors += f.message.starts_with("<ERROR>") ? 1 : 0;
        // An event with several findings comes up here once per finding and must still count 1
        // each time, so reporting must not duplicate its text line.
        EXPECT_EQ(std::count(out.textLines.begin(), out.textLines.end(), f.eventText), 1)
            << f.eventText;
    }
    // Whole lists are compared, so an extra, missing or reordered finding fails as well.
    EXPECT_EQ(out.findings, lines);
    EXPECT_EQ(out.song->run->report.errorsFound, errors);
}

TEST(ProgramChecks, ReportsBankSelectOrderSpacingAndMissingBankBytes) {
    // The spacing limit scales with the division: one tick is enough at 480 but too close at 960.
    // Each program change needs an MSB and an LSB sent since the previous one on its channel, and
    // an LSB needs an MSB of its own before it. Findings are expected in the order of the events
    // they belong to: the unanswered LSB at tick 1 on the second channel comes before the program
    // change at tick 2, though only the track's end shows that no answer came.
    const Case cases[] = {
        {"MSB, LSB and program change a tick apart",
         song().control(0, 0, 0).delta(1).control(0, 32, 0).delta(1).program(0, 5).bytes(),
         {}},
        {"MSB, LSB and program change at one tick",
         song().control(0, 0, 0).control(0, 32, 0).program(0, 5).bytes(),
         {{controlText(0, 0, 32, 0), kTooClose}, {programText(0, 0, 5, 0, 0), kTooClose}}},
        {"a tick apart is too close at division 960",
         song(960).control(0, 0, 0).delta(1).control(0, 32, 0).delta(1).program(0, 5).bytes(),
         {{controlText(1, 0, 32, 0), kTooClose}, {programText(2, 0, 5, 0, 0), kTooClose}}},
        {"an MSB at the tick of the previous program change",
         song()
             .program(0, 5)
             .control(0, 0, 0)
             .delta(1)
             .control(0, 32, 0)
             .delta(1)
             .program(0, 6)
             .bytes(),
         {{programText(0, 0, 5, 0, 0), kNoBankSelect}, {controlText(0, 0, 0, 0), kTooClose}}},
        {"program change without bank select",
         song().program(0, 5).bytes(),
         {{programText(0, 0, 5, 0, 0), kNoBankSelect}}},
        {"only an MSB before the program change",
         song().control(0, 0, 3).delta(1).program(0, 5).bytes(),
         {{programText(1, 0, 5, 3, 0), kNoBankSelect}}},
        {"second program change without bank select of its own",
         song()
             .control(0, 0, 0)
             .delta(1)
             .control(0, 32, 0)
             .delta(1)
             .program(0, 5)
             .delta(1)
             .program(0, 6)
             .bytes(),
         {{programText(3, 0, 6, 0, 0), kNoBankSelect}}},
        {"bank bytes of another channel",
         song().control(1, 0, 0).delta(1).control(1, 32, 0).delta(1).program(0, 5).bytes(),
         {{controlText(1, 1, 32, 0), kNoProgramChange},
          {programText(2, 0, 5, 0, 0), kNoBankSelect}}},
        {"LSB before MSB",
         song().control(0, 32, 3).delta(1).control(0, 0, 2).delta(1).program(0, 5).bytes(),
         {{controlText(0, 0, 32, 3), kBankOrder}}},
        {"a second LSB after one MSB",
         song()
             .control(0, 0, 0)
             .delta(1)
             .control(0, 32, 0)
             .delta(1)
             .control(0, 32, 1)
             .delta(1)
             .program(0, 5)
             .bytes(),
         {{controlText(2, 0, 32, 1), kBankOrder}}},
        {"LSB at the tick of a program change, at the track's end",
         song().control(0, 0, 0).delta(1).program(0, 5).control(0, 32, 0).bytes(),
         {{programText(1, 0, 5, 0, 0), kNoBankSelect},
          {controlText(1, 0, 32, 0), kBankOrder},
          {controlText(1, 0, 32, 0), kTooClose},
          {controlText(1, 0, 32, 0), kNoProgramChange}}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure, since all of them fail at the same lines.
        SCOPED_TRACE(c.name);
        expectFindings(test::runChecks(c.song, {CheckBit::ControlChange}), c.want);
    }
}

TEST(ProgramChecks, ReportsABankSelectThatNoProgramChangeFollows) {
    // The warning lands on the last bank select before the wait ends, so an MSB at tick 0 and an
    // LSB at tick 1 give one finding, at tick 1. A sounding note-on of the same channel or the
    // track's end closes the wait; a note-on with velocity 0 counts as a note-off and leaves it
    // open.
    const Case cases[] = {
        {"note-on before the program change",
         song().control(0, 0, 0).delta(1).control(0, 32, 0).delta(1).noteOn(0, 60).bytes(),
         {{controlText(1, 0, 32, 0), kNoProgramChange}}},
        {"track's end before the program change",
         song().control(0, 0, 0).bytes(),
         {{controlText(0, 0, 0, 0), kNoProgramChange}}},
        {"program change before the note-on",
         song()
             .control(0, 0, 0)
             .delta(1)
             .control(0, 32, 0)
             .delta(1)
             .program(0, 5)
             .delta(1)
             .noteOn(0, 60)
             .bytes(),
         {}},
        {"a note-off or another channel's note-on does not end the wait",
         song()
             .control(0, 0, 0)
             .delta(1)
             .noteOn(0, 60, 0)
             .noteOff(0, 60)
             .noteOn(1, 60)
             .control(0, 32, 0)
             .delta(1)
             .program(0, 5)
             .bytes(),
         {}},
        {"another channel's program change does not answer",
         song().control(0, 0, 0).delta(1).program(1, 5).delta(1).noteOn(0, 60).bytes(),
         {{controlText(0, 0, 0, 0), kNoProgramChange},
          {programText(1, 1, 5, 0, 0), kNoBankSelect}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFindings(test::runChecks(c.song, {CheckBit::ControlChange}), c.want);
    }
}

TEST(ProgramChecks, ProgramChangesSetTheProgramWithoutBankFindings) {
    struct StateCase {
        const char* name;
        std::vector<CheckBit> bits;
        bool onlySecondChannel;
        Lines textLines;
    };
    // An LSB with no MSB before it would bring an order warning if the check ran on this channel,
    // so the empty findings below do show that it was skipped.
    const Bytes bytes = song().control(0, 32, 1).delta(1).program(0, 5).bytes();
    const StateCase cases[] = {
        {"control change check off",
         {},
         false,
         {kTimeSignatureLine, controlText(0, 0, 32, 1), programText(1, 0, 5, 0, 1)}},
        {"channel not selected", {CheckBit::ControlChange}, true, {kTimeSignatureLine}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = runWith(bytes, c.bits, nullptr, [&c](settings::RunSettings& s) {
            if (c.onlySecondChannel) {
                s.trackSelectOn = 1;
                // Mask 2 has only bit 1 set, which leaves out channel 0, where all of the song's
                // channel events are. Their text lines disappear with it.
                s.trackMask = 2;
            }
        });
        EXPECT_EQ(out.findings, Lines{});
        EXPECT_EQ(out.textLines, c.textLines);
        const core::CheckContext& ctx = out.song->run->ctx;
        // The program must be stored even when the channel's events are neither checked nor
        // written.
        EXPECT_EQ(ctx.programNumber[0], 5);
        EXPECT_EQ(ctx.bankLsbCount[0], 0);
        // The LSB sits at tick 0 and the program change at tick 1, so the value expected here and
        // on the next line shows that neither tick was recorded for the spacing check.
        EXPECT_EQ(ctx.lastBankLsbTick[0], 0xEFFFFFFFu);
        EXPECT_EQ(ctx.lastProgramTick[0], 0xEFFFFFFFu);
    }
}

// Voice lists count programs from 1 and events count from 0: program(0, 5) looks up program 6 and
// finds it, program(0, 6) looks up 7 and does not.
TEST(ProgramChecks, ReportsAVoiceThatTheLoadedVoiceListLacks) {
    // Program 6 of bank 0/0 exists, program 7 does not.
    const auto loaded = test::voiceList("0\t1\t1\tPiano\t2\n0\t0\t6\tBright\t1\n");
    const auto notLoaded = test::voiceList("0\t0\t6\tBright\t1\n");
    struct TimbreCase {
        const char* name;
        std::vector<CheckBit> bits;
        // Borrowed from loaded or notLoaded above, which must outlive the table; null runs without
        // a voice list.
        const voices::VoiceTables* voices;
        Bytes song;
        std::vector<Finding> findings;
        Lines textLines;
    };
    // The lookup uses the bank bytes the channel holds: LSB 2 and then program 0 asks for MSB 0,
    // LSB 2, program 1, which has no row. When both checks report the same program change, the
    // bank select error comes before the timbre warning.
    const TimbreCase cases[] = {
        {"voice in the list",
         {CheckBit::Timbre},
         loaded.get(),
         song().program(0, 5).bytes(),
         {},
         {kTimeSignatureLine, programText(0, 0, 5, 0, 0)}},
        {"voice not in the list",
         {CheckBit::Timbre},
         loaded.get(),
         song().program(0, 6).bytes(),
         {{programText(0, 0, 6, 0, 0), kNoTimbre}},
         {kTimeSignatureLine, programText(0, 0, 6, 0, 0)}},
        {"the channel's bank bytes name the voice",
         {CheckBit::Timbre},
         loaded.get(),
         song().control(0, 32, 2).delta(1).program(0, 0).bytes(),
         {{programText(1, 0, 0, 0, 2), kNoTimbre}},
         {kTimeSignatureLine, controlText(0, 0, 32, 2), programText(1, 0, 0, 0, 2)}},
        {"after a missing bank select",
         {CheckBit::ControlChange, CheckBit::Timbre},
         loaded.get(),
         song().program(0, 6).bytes(),
         {{programText(0, 0, 6, 0, 0), kNoBankSelect}, {programText(0, 0, 6, 0, 0), kNoTimbre}},
         {kTimeSignatureLine, programText(0, 0, 6, 0, 0)}},
        {"timbre check off",
         {},
         loaded.get(),
         song().program(0, 6).bytes(),
         {},
         {kTimeSignatureLine, programText(0, 0, 6, 0, 0)}},
        {"no voice list",
         {CheckBit::Timbre},
         nullptr,
         song().program(0, 6).bytes(),
         {},
         {kTimeSignatureLine, programText(0, 0, 6, 0, 0)}},
        {"a list without MSB 0, LSB 1, program 1 counts as not loaded",
         {CheckBit::Timbre},
         notLoaded.get(),
         song().program(0, 6).bytes(),
         {},
         {kTimeSignatureLine, programText(0, 0, 6, 0, 0)}},
    };
    for (const TimbreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = runWith(c.song, c.bits, c.voices);
        expectFindings(out, c.findings);
        // expectFindings looks only at the text of events with findings, so this comparison covers
        // the cases that expect none and catches stray lines.
        EXPECT_EQ(out.textLines, c.textLines);
    }
}

}  // namespace
}  // namespace vormel
