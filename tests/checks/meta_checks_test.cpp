/*
 * Runs small MIDI songs through the checker and compares what it reports for tempo, time
 * signature, text and crowded-data events. Each song is built event by event with SmfBuilder,
 * turned into bytes and passed to check() together with the enabled check bits and an optional
 * function that adjusts the settings. The result carries the findings and the MIDI text lines, and
 * expectCases compares both lists whole, so a missing, extra or reordered line fails. State that
 * shows in neither list is read after the run from out.song->run->ctx. Builders are changed in
 * place, so a shared prefix is copied before a case extends it.
 */
#include "checks/meta_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using settings::CheckBit;
using test::Bytes;
using test::finding;
using test::Lines;
using test::SmfBuilder;

using Bits = std::vector<CheckBit>;
using Tune = std::function<void(settings::RunSettings&)>;

using test::kTimeSignatureLine;
// SmfBuilder counts channels from 0 and the text counts them from 1, so noteOn(0, 60) is expected
// here as 1Ch. The position field is padded to 11 characters before the tab, which is why the
// literal carries trailing spaces.
const std::string kNoteOn = " 1:1:0     \tOn\t1Ch\t60\t100";

// These messages are compared character for character, with their runs of spaces and their
// spelling, so a change on either side has to be made on both.
constexpr std::string_view kTempoRange = "<ERROR>      tempo should be set to ";
constexpr std::string_view kCrowded = "<WARNING>  crowded data traffiic.";
constexpr std::string_view kEmptyText = "<WARNING> Empty Text.";
constexpr std::string_view kNoTimeSignature = "<ERROR>      No Time Signature found !!";

// Nothing is padded here: the caller passes the position already filled to 11 characters.
std::string tempoLine(const char* position, int bpm) {
    return std::string(position) + "\tTempo\t" + std::to_string(bpm);
}

// The default limits are the ones in force when a case does not tune the settings. A case that
// changes tempoLow or tempoHigh has to pass its own text, such as "60 - 100".
std::string tempoError(const char* position, int bpm, const char* limits = "32 - 240") {
    return finding(tempoLine(position, bpm), std::string(kTempoRange) + limits);
}

// With empty bits no optional check is switched on, so whatever a song still draws comes from
// rules that run regardless of the switches.
test::CheckOutput check(const Bytes& song, const Bits& bits, const Tune& tune = {}) {
    return test::runWithBits(song, bits, tune);
}

using test::expectErrorsCounted;

// Only the findings about tempo events: the initiation-block check adds its
// own findings about the block, which are not what these cases are about.
Lines tempoFindings(const Lines& findings) {
    Lines out;
    // The capital T matters. The range message itself says "tempo should be set to" in lower case,
    // so the match is made on the quoted event, not on the message.
    for (const std::string& line : findings)
        if (line.find("Tempo ") != std::string::npos)  // the display expands the tabs
            out.push_back(line);
    return out;
}

// In 4/4 at 480 ticks a quarter, a measure is 1920 ticks, so measures 2 to 3 run from tick 1920 to
// tick 5759. The first note of the songs tested with this range sits at tick 0 and therefore lies
// outside it.
void measuresTwoToThree(settings::RunSettings& s) {
    s.measureRangeOn = 1;
    s.measureFrom = 2;
    s.measureTo = 3;
}

// Cases are written as plain brace lists, so the order of the fields counts. The tune comes before
// the bits, and a case that needs only bits has to put an empty {} in the tune's place.
struct Case {
    const char* name;
    Bytes song;
    Lines findings;
    Lines textLines;
    Tune tune = {};
    Bits bits = {};
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // check() takes the bits before the tune, the reverse of their order in Case.
        const test::CheckOutput out = check(c.song, c.bits, c.tune);
        EXPECT_EQ(out.findings, c.findings);
        EXPECT_EQ(out.textLines, c.textLines);
        expectErrorsCounted(out);
    }
}

// A song that opens with a time signature and the given tempo.
SmfBuilder withTempo(std::uint32_t usPerQuarter) {
    SmfBuilder b;
    // The second argument is the power of two of the denominator: 2 stands for quarters, so this
    // is 4/4. One measure is then 4 x 480 = 1920 ticks.
    b.division(480).timeSignature(4, 2, 24, 8).tempo(usPerQuarter);
    return b;
}

// A tempo within the limits gives a text line and no finding, and one outside gives a finding in
// place of its line. Both limits are inclusive, as the 32 and 240 rows show. The BPM is cut to a
// whole number: 60000000 / 245888 is 244.01 and shows as 244, and 60000000 / 16777215 is 3.58 and
// shows as 3.
TEST(MetaChecks, TestsEveryTempoAgainstTheTempoRange) {
    const std::string t120 = tempoLine(" 1:1:0     ", 120);
    expectCases({
        {"120 BPM is listed",
         withTempo(500000).noteOn(0, 60).bytes(),
         {},
         {kTimeSignatureLine, t120, kNoteOn}},
        {"240 BPM, the upper limit, is listed",
         withTempo(250000).noteOn(0, 60).bytes(),
         {},
         {kTimeSignatureLine, tempoLine(" 1:1:0     ", 240), kNoteOn}},
        {"244 BPM is over the limit",
         withTempo(245888).noteOn(0, 60).bytes(),
         {tempoError(" 1:1:0     ", 244)},
         {kTimeSignatureLine, kNoteOn}},
        {"3 BPM, the slowest tempo a file holds, is under the limit",
         withTempo(0xFFFFFF).noteOn(0, 60).bytes(),
         {tempoError(" 1:1:0     ", 3)},
         {kTimeSignatureLine, kNoteOn}},
        {"32 BPM, the lower limit, is listed",
         withTempo(1875000).noteOn(0, 60).bytes(),
         {},
         {kTimeSignatureLine, tempoLine(" 1:1:0     ", 32), kNoteOn}},
        {"the message names the limits in force",
         withTempo(500000).noteOn(0, 60).bytes(),
         {tempoError(" 1:1:0     ", 120, "60 - 100")},
         {kTimeSignatureLine, kNoteOn},
         [](settings::RunSettings& s) {
             // With these limits 120 BPM, which the first case accepts, becomes a finding, and the
             // message must quote 60 and 100 instead of the defaults.
             s.tempoLow = 60;
             s.tempoHigh = 100;
         }},
        {"a tempo after the first note is tested too",
         withTempo(500000).noteOn(0, 60).delta(480).tempo(245888).bytes(),
         {tempoError(" 1:2:0     ", 244)},
         {kTimeSignatureLine, t120, kNoteOn}},
        {"whatever the check switches",
         withTempo(245888).noteOn(0, 60).bytes(),
         {tempoError(" 1:1:0     ", 244)},
         {kTimeSignatureLine, kNoteOn},
         {},
         {CheckBit::DataTraffic, CheckBit::MultipleNoteOn}},
    });
}

// Below 32 microseconds the BPM formula would divide by zero, and from 29
// microseconds up to 916 the BPM does not fit 16 bits: all of these show
// 65535 BPM, which every tempo range refuses.
TEST(MetaChecks, ReportsATempoTooFastToComputeAsOutOfRange) {
    // One expected line serves all four rows. Even the slowest of these tempi is past 16 bits,
    // since 60000000 / 896 is 66964, and keeping just the low 16 bits would leave 1428 instead of
    // a value that looks extreme.
    const std::string error = tempoError(" 1:1:0     ", 65535);
    expectCases({
        {"0 microseconds",
         withTempo(0).noteOn(0, 60).bytes(),
         {error},
         {kTimeSignatureLine, kNoteOn}},
        {"31 microseconds",
         withTempo(31).noteOn(0, 60).bytes(),
         {error},
         {kTimeSignatureLine, kNoteOn}},
        {"32 microseconds, 1875000 BPM",
         withTempo(32).noteOn(0, 60).bytes(),
         {error},
         {kTimeSignatureLine, kNoteOn}},
        {"896 microseconds, 66964 BPM",
         withTempo(896).noteOn(0, 60).bytes(),
         {error},
         {kTimeSignatureLine, kNoteOn}},
    });
}

TEST(MetaChecks, KeepsTicksPer100msOfTheLastTempoWithinSixteenBits) {
    // The expected count is BPM x division / 600, rounded down, because 100 ms is one
    // six-hundredth of a minute. For 120 BPM at 480 ticks that is 57600 / 600 = 96, and for 240
    // BPM at 32767 ticks it is 13106.8, kept as 13106.
    struct Row {
        const char* name;
        int division;
        std::uint32_t usPerQuarter;
        std::uint16_t bpm, ticksPer100ms;
    };
    const Row rows[] = {
        {"120 BPM at 480 ticks", 480, 500000, 120, 96},
        {"240 BPM at the largest division", 0x7FFF, 250000, 240, 13106},
        {"a tempo that divides by zero saturates", 480, 0, 65535, 52428},
        // 65535 x 32767 / 600 is about 3.6 million: clamped, never wrapped
        // to a small window.
        {"saturated BPM at a large division", 0x7FFF, 0, 65535, 65535},
        {"fast in-range tempo at a large division", 0x7FFF, 500000, 120, 6553},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const test::CheckOutput out = check(SmfBuilder()
                                                .division(r.division)
                                                .timeSignature(4, 2, 24, 8)
                                                .tempo(r.usPerQuarter)
                                                .noteOn(0, 60)
                                                .bytes(),
                                            {});
        // The context belongs to the run held by out, so out has to stay alive while these values
        // are read.
        EXPECT_EQ(out.song->run->ctx.tempoBpm, r.bpm);
        EXPECT_EQ(out.song->run->ctx.ticksPer100ms, r.ticksPer100ms);
    }
}

// Outside the measure range a tempo is tested if it precedes the first note and the
// initiation-block check is on. After the first note, the measure range alone decides.
TEST(MetaChecks, TestsATempoOutsideTheMeasureRangeOnlyInTheInitiationBlock) {
    struct Row {
        const char* name;
        Bytes song;
        Bits bits;
        Lines findings;
    };
    // The first two songs differ only in the delta before the fast tempo: 1 tick leaves it in
    // measure 1, and 1920 ticks puts it at 2:1:0, inside the range. The last two use one song and
    // differ only in the check bit.
    const Row rows[] = {
        {"after the first note, outside the range",
         withTempo(500000).noteOn(0, 60).delta(1).tempo(245888).bytes(),
         {CheckBit::RqInitialization, CheckBit::MultipleNoteOn},
         {}},
        {"after the first note, inside the range",
         withTempo(500000).noteOn(0, 60).delta(1920).tempo(245888).bytes(),
         {CheckBit::RqInitialization, CheckBit::MultipleNoteOn},
         {tempoError(" 2:1:0     ", 244)}},
        {"before the first note with the initiation-block check",
         withTempo(245888).noteOn(0, 60).bytes(),
         {CheckBit::RqInitialization},
         {tempoError(" 1:1:0     ", 244)}},
        {"before the first note without it", withTempo(245888).noteOn(0, 60).bytes(), {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const test::CheckOutput out = check(r.song, r.bits, measuresTwoToThree);
        // The initiation-block check may add findings of its own to these songs, so the lists are
        // narrowed to tempo events before they are compared.
        EXPECT_EQ(tempoFindings(out.findings), r.findings);
    }
}

// Being in the initiation block lets an accepted tempo have its text line too, not just its test.
// The note at the same tick stays unlisted because measure 1 is outside the range.
TEST(MetaChecks, ListsAnInRangeTempoOfTheInitiationBlockOutsideTheMeasureRange) {
    const test::CheckOutput out = check(withTempo(500000).noteOn(0, 60).bytes(),
                                        {CheckBit::RqInitialization}, measuresTwoToThree);
    EXPECT_EQ(out.textLines, (Lines{kTimeSignatureLine, tempoLine(" 1:1:0     ", 120)}));
}

// The second tempo, at tick 10, must not replace the tick 5 kept from the first. The other two
// rows show that nothing is recorded for a tempo after the first note, or when the check is off.
TEST(MetaChecks, RecordsTheFirstTempoOfTheInitiationBlock) {
    struct Row {
        const char* name;
        Bytes song;
        Bits bits;
        std::uint32_t firstTempoTick;
        bool tempoSeen;
    };
    const Row rows[] = {
        {"two tempi: the first one",
         SmfBuilder()
             .timeSignature(4, 2, 24, 8)
             .delta(5)
             .tempo(500000)
             .delta(5)
             .tempo(600000)
             .delta(5)
             .noteOn(0, 60)
             .bytes(),
         {CheckBit::RqInitialization},
         5,
         true},
        {"a tempo after the first note is not",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(5).tempo(500000).bytes(),
         {CheckBit::RqInitialization, CheckBit::MultipleNoteOn},
         core::kNoFirstTick,
         false},
        {"not without the initiation-block check",
         withTempo(500000).noteOn(0, 60).bytes(),
         {},
         core::kNoFirstTick,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const test::CheckOutput out = check(r.song, r.bits);
        const core::CheckContext& ctx = out.song->run->ctx;
        EXPECT_EQ(ctx.firstTempoTick, r.firstTempoTick);
        // Bit 4 of metaSeen goes with firstTempoTick. It stays clear in the last row although that
        // song does contain a tempo.
        EXPECT_EQ((ctx.metaSeen & 4) != 0, r.tempoSeen);
    }
}

TEST(MetaChecks, AppliesAndListsTimeSignatures) {
    // timeSignature(3, 2, ...) prints as 3/4 because the denominator is given as a power of two.
    // The 6/8 case below passes 3 for the same reason.
    const std::string threeFour = " 1:1:0     \tTime Sig\t 3/4\t24\t8";
    // In 3/4 a measure is 3 x 480 = 1440 ticks, so the second note lands on 2:1:0, where 4/4 would
    // give 1:4:0. In 6/8 a beat is 240 ticks, so tick 480, which was 1:2:0 under 4/4, reads 1:3:0
    // for the note that follows the change.
    expectCases({
        {"the new measure length places the later events",
         SmfBuilder().timeSignature(3, 2, 24, 8).noteOn(0, 60).delta(1440).noteOn(0, 62).bytes(),
         {},
         {threeFour, " 1:1:0     \tOn\t1Ch\t60\t100", " 2:1:0     \tOn\t1Ch\t62\t100"}},
        {"the line shows the position under the time signature it ends",
         SmfBuilder()
             .timeSignature(4, 2, 24, 8)
             .noteOn(0, 60)
             .delta(480)
             .timeSignature(6, 3, 24, 8)
             .noteOn(0, 62)
             .bytes(),
         {},
         {kTimeSignatureLine, kNoteOn, " 1:2:0     \tTime Sig\t 6/8\t24\t8",
          " 1:3:0     \tOn\t1Ch\t62\t100"}},
        {"outside the measure range it is not listed",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).bytes(),
         {},
         {},
         measuresTwoToThree},
    });
}

TEST(MetaChecks, ListsTheInitiationBlockTimeSignatureOutsideTheMeasureRange) {
    const test::CheckOutput out =
        check(SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).bytes(),
              {CheckBit::RqInitialization}, measuresTwoToThree);
    EXPECT_EQ(out.textLines, Lines{kTimeSignatureLine});
}

// The tick is kept from the first time signature while the bytes follow the latest one, so after
// 4/4 at tick 10 and 3/4 at tick 20 the context holds tick 10 and a numerator of 3.
TEST(MetaChecks, KeepsTheTickOfTheFirstTimeSignature) {
    const test::CheckOutput out = check(SmfBuilder()
                                            .delta(10)
                                            .timeSignature(4, 2, 24, 8)
                                            .delta(10)
                                            .timeSignature(3, 2, 24, 8)
                                            .delta(10)
                                            .noteOn(0, 60)
                                            .bytes(),
                                        {});
    const core::CheckContext& ctx = out.song->run->ctx;
    EXPECT_EQ(ctx.timeSignatureTick, 10u);
    EXPECT_NE(ctx.metaSeen & 8, 0);
    EXPECT_EQ(ctx.timeSignatureBytes[0], 3);
}

// This warning depends neither on the check bits nor on the measure range. The empty text event
// gets a finding and no text line. The type decides as well: an empty 0x01 is reported and an
// empty 0x05 is not.
TEST(MetaChecks, WarnsOfAnEmptyText) {
    const std::string empty = " 1:1:0     \tText";
    expectCases({
        {"with every check off",
         SmfBuilder().timeSignature(4, 2, 24, 8).text(0x01, "").noteOn(0, 60).bytes(),
         {finding(empty, kEmptyText)},
         {kTimeSignatureLine, kNoteOn}},
        {"after the first note and outside the measure range",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(1).text(0x01, "").bytes(),
         {finding(" 1:1:1     \tText", kEmptyText)},
         {},
         measuresTwoToThree},
        {"a text with characters is no finding",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(1).text(0x01, "x").bytes(),
         {},
         {kTimeSignatureLine, kNoteOn}},
        {"an empty lyric is no text event",
         SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(1).text(0x05, "").bytes(),
         {},
         {kTimeSignatureLine, kNoteOn}},
    });
}

// Adds counted events without moving the time, so all of them fall on the builder's current tick.
// It changes b itself and hands it back for chaining.
SmfBuilder& controls(SmfBuilder& b, int count) {
    for (int i = 0; i < count; ++i)
        b.control(0, 7, 100);
    return b;
}

TEST(MetaChecks, WarnsOfCrowdedDataTraffic) {
    // Two rows extend this prefix. Each works on a copy, SmfBuilder(atTickTen), so the notes of
    // one do not pile up in the other.
    SmfBuilder atTickTen = SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(10);
    // Only notes 62 and 64 count here, which just fills the limit of two set below. An End of
    // Track at the same tick would be the third event and would cause a warning.
    SmfBuilder beforeNote = SmfBuilder().timeSignature(4, 2, 24, 8);
    // The End of Track comes later, out of the window.
    controls(beforeNote, 5).noteOn(0, 60).noteOn(0, 62).noteOn(0, 64).delta(200).endOfTrack();
    // The three controls in the first track already pass the limit of two, so a single event of
    // the second track at the same tick is enough to report again.
    SmfBuilder twoTracks = SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(10);
    controls(twoTracks, 3).track().delta(10);
    controls(twoTracks, 1);
    SmfBuilder nextTick = SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(10);
    controls(nextTick, 3).delta(1);
    controls(nextTick, 1);
    SmfBuilder noteOffs = SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(10);
    noteOffs.noteOff(0, 60).noteOff(0, 60).noteOff(0, 60).polyPressure(0, 60, 1).channelPressure(0,
                                                                                                 1);
    struct Row {
        const char* name;
        Bytes song;
        Lines findings;
        Bits bits = {CheckBit::DataTraffic};
    };
    // The window shown reaches 100 ticks back from the event. Tick 2400 is 2:2:0 and 2300 is
    // 2:1:380, while tick 1970 is 2:1:50 and 1870 is 1:4:430. At tick 10 the start stops at 1:1:0
    // instead of going below zero.
    const Row rows[] = {
        {
            "the third note-on of a tick after the first note",
            SmfBuilder(atTickTen).noteOn(0, 62).noteOn(0, 64).noteOn(0, 65).bytes(),
            {finding("1:1:0- 1:1:10\t", kCrowded)},
        },
        {
            "a window inside the measure",
            SmfBuilder()
                .timeSignature(4, 2, 24, 8)
                .noteOn(0, 60)
                .delta(2400)
                .noteOn(0, 62)
                .noteOn(0, 64)
                .noteOn(0, 65)
                .bytes(),
            {finding("2:1:380- 2:2:0\t", kCrowded)},
        },
        {
            "a window that reaches back over the bar line",
            SmfBuilder()
                .timeSignature(4, 2, 24, 8)
                .noteOn(0, 60)
                .delta(1970)
                .noteOn(0, 62)
                .noteOn(0, 64)
                .noteOn(0, 65)
                .bytes(),
            {finding("1:4:430- 2:1:50\t", kCrowded)},
        },
        {
            "events of the initiation block and the first note are not counted",
            beforeNote.bytes(),
            {},
        },
        {
            "note-offs and pressures are not counted",
            noteOffs.bytes(),
            {},
        },
        {
            "again for another track at the tick",
            twoTracks.bytes(),
            {finding("1:1:0- 1:1:10\t", kCrowded), finding("1:1:0- 1:1:10\t", kCrowded)},
        },
        {
            "again at the next tick while the window is full",
            nextTick.bytes(),
            {finding("1:1:0- 1:1:10\t", kCrowded), finding("1:1:0- 1:1:11\t", kCrowded)},
        },
        {"not without the data-traffic check",
         SmfBuilder(atTickTen).noteOn(0, 62).noteOn(0, 64).noteOn(0, 65).bytes(),
         {},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The counting runs with the information file too, the warning only with the check.
        const test::CheckOutput out = check(r.song, r.bits, [](settings::RunSettings& s) {
            // With 2 here, two counted events in the window pass and the third is reported.
            s.dataTrafficPercent = 2;
            s.outputInfoFile = 1;
        });
        EXPECT_EQ(out.findings, r.findings);
    }
}

// The MIDI text lines are not what these cases are about.
test::CheckOutput countOnly(const Bytes& song) {
    return check(song, {}, [](settings::RunSettings& s) { s.outputInfoFile = 1; });
}

// The unsigned start value makes the addition run in unsigned int, whatever width the ring's cells
// have.
std::uint32_t ringTotal(const core::CheckContext& ctx) {
    return std::accumulate(std::begin(ctx.trafficRing), std::end(ctx.trafficRing), 0u);
}

TEST(MetaChecks, KeepsTheDensestWindowAndWhereItWasReached) {
    // The groups are 500 ticks apart, far enough for one to leave the window before the next
    // arrives. The peaks at ticks 10 and 510 are both 40, and the position kept is the later one:
    // tick 510 is 1:2:30. So an equal peak moves the position, and the five last controls do not.
    SmfBuilder twice = SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(10);
    controls(twice, 40).delta(500);
    controls(twice, 40).delta(500);
    controls(twice, 5);
    const test::CheckOutput out = countOnly(twice.bytes());
    EXPECT_EQ(out.song->run->ctx.trafficMax, 40);
    EXPECT_STREQ(out.song->run->ctx.trafficMaxPosition.data(), " 1:2:30    ");

    // A time signature earlier in the tick moves the position of the tick.
    const test::CheckOutput changed = countOnly(SmfBuilder()
                                                    .timeSignature(4, 2, 24, 8)
                                                    .noteOn(0, 60)
                                                    .delta(480)
                                                    .timeSignature(6, 3, 24, 8)
                                                    .control(0, 7, 100)
                                                    .bytes());
    // The time signature, the control and the End of Track.
    EXPECT_EQ(changed.song->run->ctx.trafficMax, 3);
    // Tick 480 is 1:2:0 under the old 4/4 but 1:3:0 under 6/8, and the position kept must be the
    // new one.
    EXPECT_STREQ(changed.song->run->ctx.trafficMaxPosition.data(), " 1:3:0     ");
}

// If the running sum took in more events than the ring keeps for a tick, the surplus could not be
// taken off again when that tick expires. With 300 controls and a cell that holds 255, 45 events
// would stay in the sum for the rest of the song.
TEST(MetaChecks, CountsAtMost255EventsOfOneTickSoThatTheyAllExpire) {
    SmfBuilder b = SmfBuilder().timeSignature(4, 2, 24, 8).noteOn(0, 60).delta(10);
    controls(b, 300).delta(200);
    controls(b, 1);
    const test::CheckOutput out = countOnly(b.bytes());
    const core::CheckContext& ctx = out.song->run->ctx;
    EXPECT_EQ(ctx.trafficMax, 255);
    // The sum has to equal what the ring still holds, whatever has expired in between.
    EXPECT_EQ(ctx.trafficSum, ringTotal(ctx));
    EXPECT_LE(ctx.trafficSum, 2);  // the last control and the End of Track
}

}  // namespace
}  // namespace vormel
