/*
 * Checks what the program reports about control changes, pitch bends, pressure and parameter
 * numbers, and which state it keeps from them. Most tests are tables: song() starts a small MIDI
 * song, check() runs it with just the chosen checks, and expectCases() compares the findings and
 * the MIDI text lines, which are two separate outputs. The last tests look into the finished run
 * instead, at the values kept per channel. Each table is usually followed by the same kind of song
 * with the check off, to show which output belongs to the check and which comes regardless.
 */
#include "checks/control_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/dispatcher.h"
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
// The line of noteOn(0, 60) at the start of a song: the position filled with blanks to 11
// characters, then the kind, the channel counted from 1, the note and the velocity. The tests pass
// no velocity, so the 100 is the builder's own default.
const std::string kNoteOn = " 1:1:0     \tOn\t1Ch\t60\t100";

// Findings are compared character by character, so the blanks after each tag and the exact wording
// are part of what is tested. A change to a message in the checker has to be repeated here.
constexpr std::string_view kNearNoteOn =
    "<WARNING>  ControlChange/NoteOn are too close.(1/480 tick required)";
constexpr std::string_view kUseExpression =
    "<WARNING>  replace with ControlChange#11 expression except when adjasting volume balance";
constexpr std::string_view kNotOnOff = "<WARNING>  value must be 0 or 127";
constexpr std::string_view kUnknownData = "<ERROR>      unknown data";
constexpr std::string_view kProhibited = "<ERROR>      prohibited ControlChange";
constexpr std::string_view kBendNearNoteOn =
    "<WARNING>  PitchBend is too close to NoteOn. (1/480 tick required)";
constexpr std::string_view kTwoBends = "<ERROR> PitchBend exists at the same tick.";
constexpr std::string_view kNrpnClose =
    "<WARNING>  NRPN MSB/LSB are too close.(1/480 tick required)";
constexpr std::string_view kRpnClose = "<WARNING>  RPN MSB/LSB are too close.(1/480 tick required)";
constexpr std::string_view kNoDataEntry = "<WARNING> No Data Entry.";
constexpr std::string_view kNrpnLikeController = "<WARNING>  NRPN is same to CTRL #71-74";

// Every song opens with a time signature, so that its first note-on draws no
// complaint about a missing one.
SmfBuilder song(int division = 480) {
    // The second number is the power of two of the denominator, as in a MIDI file, so 4 and 2 make
    // a 4/4 time signature. Because the builder is returned by value, each case can go on adding
    // events to its own song.
    SmfBuilder b;
    b.division(division).timeSignature(4, 2, 24, 8);
    return b;
}

// The text of a control change of channel 1 at 1:1:0.
std::string control(int controller, int value) {
    // The controller number and the value follow the channel, parted by tabs, so control(10, 64)
    // ends in "#10", a tab and "64". It fits channel 1 at the opening tick and nothing else; cases
    // with a later tick or another channel spell their text out.
    return " 1:1:0     \tCtrl\t1Ch\t#" + std::to_string(controller) + '\t' + std::to_string(value);
}

// Runs the song with only the given checks. The time signature's line, which
// every song has, is taken off the MIDI text lines; and a warning must not
// count as an error, so the errors counted are exactly the "<ERROR>" findings.
test::CheckOutput check(const Bytes& bytes, const Bits& bits, const Tune& tune = {}) {
    // The output also holds the finished run, which the state tests further down read through
    // out.song->run.
    test::CheckOutput out = test::runWithBits(bytes, bits, tune);
    test::dropTimeSignatureLine(out);
    test::expectErrorsCounted(out);
    return out;
}

// One song and what its run must give. Findings and text lines are listed apart because one can
// come without the other: a prohibited controller draws a finding and no line, a harmless one a
// line and no finding. The bits are added to those the whole table runs with.
struct Case {
    const char* name;
    Bytes song;
    Lines findings;
    Lines textLines;
    Bits bits = {};
};

void expectCases(const std::vector<Case>& cases, const Bits& bits) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's bits are copied for each case, so that one case's extra bits do not stay on
        // for the next.
        Bits all = bits;
        all.insert(all.end(), c.bits.begin(), c.bits.end());
        const test::CheckOutput out = check(c.song, all);
        // Whole lists are compared, so an extra, missing or misplaced finding fails the case as
        // well as a wrong text.
        EXPECT_EQ(out.findings, c.findings);
        EXPECT_EQ(out.textLines, c.textLines);
    }
}

// The distance required is 1/480 of a quarter note, scaled to the song's division: at 480 that is
// one tick, so just the same tick is too close, while at 960 it is two, so one tick apart is
// reported and two are not. Backwards, a controller is measured against the channel's last
// note-on, whichever track it came from; forwards, the look-ahead stays within the controller's
// own track.
TEST(ControlChecks, ReportsAControllerTooCloseToANoteOn) {
    const std::string pan = control(10, 64);
    // Positions count the song's own ticks, so this text stands for one tick after the start at
    // division 480 and at 960 alike.
    const std::string panLater = " 1:1:1     \tCtrl\t1Ch\t#10\t64";
    const std::string noteLater = " 1:1:1     \tOn\t1Ch\t60\t100";
    // Shows what the filter for repeats lets through: pan sent twice at the tick gives one finding
    // and two lines, but expression after pan gives a finding of its own.
    const std::string expression = control(11, 90);
    expectCases(
        {
            {"a note-on follows at the controller's tick",
             song().control(0, 10, 64).noteOn(0, 60).bytes(),
             {finding(pan, kNearNoteOn)},
             {pan, kNoteOn}},
            {"the controller follows at the note-on's tick",
             song().noteOn(0, 60).control(0, 10, 64).bytes(),
             {finding(pan, kNearNoteOn)},
             {kNoteOn, pan}},
            {"the same controller again at that tick is not reported twice",
             song().noteOn(0, 60).control(0, 10, 64).control(0, 10, 64).bytes(),
             {finding(pan, kNearNoteOn)},
             {kNoteOn, pan, pan}},
            {"another controller at that tick is reported too",
             song().noteOn(0, 60).control(0, 10, 64).control(0, 11, 90).bytes(),
             {finding(pan, kNearNoteOn), finding(expression, kNearNoteOn)},
             {kNoteOn, pan, expression}},
            {"one tick after the note-on",
             song().noteOn(0, 60).delta(1).control(0, 10, 64).bytes(),
             {},
             {kNoteOn, panLater}},
            {"one tick before the note-on",
             song().control(0, 10, 64).delta(1).noteOn(0, 60).bytes(),
             {},
             {pan, noteLater}},
            {"a note-on of another channel",
             song().control(0, 10, 64).noteOn(1, 60).bytes(),
             {},
             {pan, " 1:1:0     \tOn\t2Ch\t60\t100"}},
            {"a note-on of a later track is not looked ahead to",
             song().control(0, 10, 64).track().noteOn(0, 60).bytes(),
             {},
             {pan, kNoteOn}},
            {"a note-on of an earlier track at the tick",
             song().noteOn(0, 60).track().control(0, 10, 64).bytes(),
             {finding(pan, kNearNoteOn)},
             {kNoteOn, pan}},
            {"division 960: a note-on one tick later",
             song(960).control(0, 10, 64).delta(1).noteOn(0, 60).bytes(),
             {finding(pan, kNearNoteOn)},
             {pan, noteLater}},
            {"division 960: the controller one tick after the note-on",
             song(960).noteOn(0, 60).delta(1).control(0, 10, 64).bytes(),
             {finding(panLater, kNearNoteOn)},
             {kNoteOn, panLater}},
            {"division 960: two ticks apart",
             song(960).noteOn(0, 60).delta(2).control(0, 10, 64).delta(2).noteOn(0, 62).bytes(),
             {},
             {kNoteOn, " 1:1:2     \tCtrl\t1Ch\t#10\t64", " 1:1:4     \tOn\t1Ch\t62\t100"}},
        },
        {CheckBit::ControlChange});

    // With the check off the same two events still write their lines, so the lines do not depend
    // on the check while the finding does.
    const test::CheckOutput off = check(song().noteOn(0, 60).control(0, 10, 64).bytes(), {});
    EXPECT_EQ(off.findings, Lines{});
    EXPECT_EQ(off.textLines, (Lines{kNoteOn, pan}));
}

// The advice depends on whether a note has already sounded in the song, on whatever channel. A
// volume set before the first note-on counts as set-up and passes; one that comes after it draws
// the advice, even if the note was on another channel.
TEST(ControlChecks, AdvisesExpressionForVolumeChangesAfterTheFirstNote) {
    const std::string volume = control(7, 100);
    // Ten ticks are far more than the one tick required between a controller and a note-on at
    // division 480, so the advice is the single finding that can come up here. At the same tick
    // both appear, the spacing first.
    const std::string volumeLater = " 1:1:10    \tCtrl\t1Ch\t#7\t100";
    const std::string noteLater = " 1:1:10    \tOn\t1Ch\t60\t100";
    expectCases(
        {
            {"before the first note-on",
             song().control(0, 7, 100).delta(10).noteOn(0, 60).bytes(),
             {},
             {volume, noteLater}},
            {"after the first note-on",
             song().noteOn(0, 60).delta(10).control(0, 7, 100).bytes(),
             {finding(volumeLater, kUseExpression)},
             {kNoteOn, volumeLater}},
            {"after the first note-on of another channel",
             song().noteOn(1, 60).delta(10).control(0, 7, 100).bytes(),
             {finding(volumeLater, kUseExpression)},
             {" 1:1:0     \tOn\t2Ch\t60\t100", volumeLater}},
            {"at the first note-on's tick: too close, then the advice",
             song().noteOn(0, 60).control(0, 7, 100).bytes(),
             {finding(volume, kNearNoteOn), finding(volume, kUseExpression)},
             {kNoteOn, volume}},
        },
        {CheckBit::ControlChange});

    // The advice goes away with the check, but the volume's line is written as before.
    const test::CheckOutput off =
        check(song().noteOn(0, 60).delta(10).control(0, 7, 100).bytes(), {});
    EXPECT_EQ(off.findings, Lines{});
    EXPECT_EQ(off.textLines, (Lines{kNoteOn, volumeLater}));
}

TEST(ControlChecks, JudgesAControllerByItsNumberAndValue) {
    // One controller sent alone, with its verdict. A controller that is unknown or prohibited
    // loses its text line to the error when the check is on, whereas a doubtful value draws a
    // warning and keeps the line. With the check off the line is there in each of these rows.
    struct Row {
        const char* name;
        int controller, value;
        bool checkOn;
        std::string_view message;  // empty: no finding
        bool lineWritten;
    };
    // Controllers 64 to 67 are on/off switches: 0 and 127 pass, and values such as 1, 64 or 100
    // draw the warning. Modulation with 20 and reverb send with 40 show that other controllers may
    // take values between.
    const Row rows[] = {
        {"unknown controller 2", 2, 0, true, kUnknownData, false},
        {"unknown controller 2, check off", 2, 0, false, {}, true},
        {"unknown controller 95", 95, 1, true, kUnknownData, false},
        {"prohibited controller 84", 84, 0, true, kProhibited, false},
        {"prohibited controller 120", 120, 0, true, kProhibited, false},
        {"prohibited controller 123", 123, 0, true, kProhibited, false},
        {"prohibited controller 84, check off", 84, 0, false, {}, true},
        {"modulation", 1, 20, true, {}, true},
        {"reset all controllers", 121, 0, true, {}, true},
        {"poly mode on", 127, 0, true, {}, true},
        {"reverb send", 91, 40, true, {}, true},
        {"data entry without a parameter number", 6, 12, true, {}, true},
        {"sustain 100", 64, 100, true, kNotOnOff, true},
        {"sustain 127", 64, 127, true, {}, true},
        {"sustain 0", 64, 0, true, {}, true},
        {"sustain 100, check off", 64, 100, false, {}, true},
        {"portamento 100", 65, 100, true, kNotOnOff, true},
        {"portamento 127", 65, 127, true, {}, true},
        {"sostenuto 64", 66, 64, true, kNotOnOff, true},
        {"sostenuto 0", 66, 0, true, {}, true},
        {"soft pedal 1", 67, 1, true, kNotOnOff, true},
        {"soft pedal 1, check off", 67, 1, false, {}, true},
        {"bank select MSB, check off", 0, 0, false, {}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = control(r.controller, r.value);
        // The song holds this one controller and no note, so neither the spacing to a note-on nor
        // a repeat at one tick can add a finding to the row's own.
        const test::CheckOutput out = check(song().control(0, r.controller, r.value).bytes(),
                                            r.checkOn ? Bits{CheckBit::ControlChange} : Bits{});
        EXPECT_EQ(out.findings, r.message.empty() ? Lines{} : Lines{finding(text, r.message)});
        EXPECT_EQ(out.textLines, r.lineWritten ? Lines{text} : Lines{});
    }
}

// The limit is 5/480 of a quarter note, scaled to the division. At 480 it is 5 ticks, so 3 and 4
// ticks after the note-off are too close and 5 passes; at 96 it is 5 * 96 / 480 = 1 tick, so the
// same tick is too close and one tick later passes. Values from 64 to 127 press the pedal: 64 is
// reported and 63 counts as a release.
TEST(ControlChecks, ReportsASustainPedalPressedRightAfterANoteOff) {
    const std::string noteOff = " 1:1:10    \tOff\t1Ch\t60\t64";
    // The note-off falls on tick 10 and the pedal on 10 + ticks, so sustainAfter(3, 127) is paired
    // with sustainText(13, 127). ticks must not be negative, since the cast to unsigned would turn
    // it into a huge delta.
    auto sustainAfter = [](int ticks, int value, int division = 480) {
        return song(division)
            .noteOn(0, 60)
            .delta(10)
            .noteOff(0, 60)
            .delta(static_cast<std::uint32_t>(ticks))
            .control(0, 64, value)
            .bytes();
    };
    auto sustainText = [](int tick, int value) {
        std::string position = " 1:1:" + std::to_string(tick);
        // Filled to the fixed width of the position column: " 1:1:13" has 7 characters and gets 4
        // blanks. A shorter or longer position would put the tab in the wrong place and no line
        // would match.
        position.resize(11, ' ');
        return position + "\tCtrl\t1Ch\t#64\t" + std::to_string(value);
    };
    // The part in parentheses quotes the note-off the pedal is measured from, by position and
    // note. It is the channel's latest one: with note 60 released at tick 10 and note 62 at tick
    // 11, a pedal at 13 quotes note 62.
    const std::string tooClose =
        "<WARNING>  SustainON is too close to NoteOff(5/480 tick required) ( 1:1:10      Note#60)";
    expectCases(
        {
            {"3 ticks after",
             sustainAfter(3, 127),
             {finding(sustainText(13, 127), tooClose)},
             {kNoteOn, noteOff, sustainText(13, 127)}},
            {"4 ticks after",
             sustainAfter(4, 127),
             {finding(sustainText(14, 127), tooClose)},
             {kNoteOn, noteOff, sustainText(14, 127)}},
            {"5 ticks after", sustainAfter(5, 127), {}, {kNoteOn, noteOff, sustainText(15, 127)}},
            {"at the note-off's tick",
             sustainAfter(0, 64),
             {finding(sustainText(10, 64), tooClose), finding(sustainText(10, 64), kNotOnOff)},
             {kNoteOn, noteOff, sustainText(10, 64)}},
            {"a release is no pedal press",
             sustainAfter(3, 63),
             {finding(sustainText(13, 63), kNotOnOff)},
             {kNoteOn, noteOff, sustainText(13, 63)}},
            {"value 100: too close and not on or off, one line",
             sustainAfter(3, 100),
             {finding(sustainText(13, 100), tooClose), finding(sustainText(13, 100), kNotOnOff)},
             {kNoteOn, noteOff, sustainText(13, 100)}},
            {"division 96: at the note-off's tick",
             sustainAfter(0, 127, 96),
             {finding(sustainText(10, 127), tooClose)},
             {kNoteOn, noteOff, sustainText(10, 127)}},
            {"division 96: one tick after",
             sustainAfter(1, 127, 96),
             {},
             {kNoteOn, noteOff, sustainText(11, 127)}},
            {"twice at one tick is reported once",
             song()
                 .noteOn(0, 60)
                 .delta(10)
                 .noteOff(0, 60)
                 .delta(3)
                 .control(0, 64, 127)
                 .control(0, 64, 127)
                 .bytes(),
             {finding(sustainText(13, 127), tooClose)},
             {kNoteOn, noteOff, sustainText(13, 127), sustainText(13, 127)}},
            {"the latest note-off is quoted",
             song()
                 .noteOn(0, 60)
                 .noteOn(0, 62)
                 .delta(10)
                 .noteOff(0, 60)
                 .delta(1)
                 .noteOff(0, 62)
                 .delta(2)
                 .control(0, 64, 127)
                 .bytes(),
             {finding(sustainText(13, 127),
                      "<WARNING>  SustainON is too close to NoteOff(5/480 tick required) ( 1:1:11 "
                      "     Note#62)")},
             {kNoteOn, " 1:1:0     \tOn\t1Ch\t62\t100", noteOff, " 1:1:11    \tOff\t1Ch\t62\t64",
              sustainText(13, 127)}},
            {"a data byte above 127 presses no pedal",
             sustainAfter(3, 200),
             {finding(sustainText(13, 200), kNotOnOff)},
             {kNoteOn, noteOff, sustainText(13, 200)}},
            {"a note-off of another channel",
             song().noteOn(1, 60).delta(10).noteOff(1, 60).delta(3).control(0, 64, 127).bytes(),
             {},
             {" 1:1:0     \tOn\t2Ch\t60\t100", " 1:1:10    \tOff\t2Ch\t60\t64",
              sustainText(13, 127)}},
        },
        {CheckBit::ControlChange});

    // A value of 100 three ticks after the note-off draws two findings when the check is on, so
    // this one song shows that both of them depend on it.
    const test::CheckOutput off = check(sustainAfter(3, 100), {});
    EXPECT_EQ(off.findings, Lines{});
    EXPECT_EQ(off.textLines, (Lines{kNoteOn, noteOff, sustainText(13, 100)}));
}

// A repeat means the same controller on the same channel at the same tick, even when the two stand
// in different tracks. The first of them is not reported, so three volumes give two findings.
// Pitch bends follow the same rule, and a different bend value does not excuse the second one.
TEST(ControlChecks, ReportsTheSameControllerTwiceAtOneTick) {
    const std::string volume = control(7, 100);
    // The controller's number is part of the message. When 84 is sent twice with both checks on,
    // three errors come out: prohibited for the first, then the repeat and prohibited again for
    // the second. So the repeat is reported before the number is judged, and neither event gets a
    // text line.
    const std::string twice = "<ERROR> ControlChange #7 exists at same tick.";
    expectCases(
        {
            {"two volumes at one tick",
             song().control(0, 7, 100).control(0, 7, 100).bytes(),
             {finding(volume, twice)},
             {volume, volume}},
            {"three volumes at one tick",
             song().control(0, 7, 100).control(0, 7, 100).control(0, 7, 100).bytes(),
             {finding(volume, twice), finding(volume, twice)},
             {volume, volume, volume}},
            {"in two tracks",
             song().control(0, 7, 100).track().control(0, 7, 100).bytes(),
             {finding(volume, twice)},
             {volume, volume}},
            {"volume and expression",
             song().control(0, 7, 100).control(0, 11, 100).bytes(),
             {},
             {volume, control(11, 100)}},
            {"two channels",
             song().control(0, 7, 100).control(1, 7, 100).bytes(),
             {},
             {volume, " 1:1:0     \tCtrl\t2Ch\t#7\t100"}},
            {"one tick apart",
             song().control(0, 7, 100).delta(1).control(0, 7, 100).bytes(),
             {},
             {volume, " 1:1:1     \tCtrl\t1Ch\t#7\t100"}},
            {"prohibited twice, with the control change check: errors without lines",
             song().control(0, 84, 0).control(0, 84, 0).bytes(),
             {finding(control(84, 0), kProhibited),
              finding(control(84, 0), "<ERROR> ControlChange #84 exists at same tick."),
              finding(control(84, 0), kProhibited)},
             {},
             {CheckBit::ControlChange}},
            {"two pitch bends at one tick",
             song().pitchBend(0, 0, 64).pitchBend(0, 0, 70).bytes(),
             {finding(" 1:1:0     \tPBnd\t1Ch\t0\t70", kTwoBends)},
             {" 1:1:0     \tPBnd\t1Ch\t0\t64", " 1:1:0     \tPBnd\t1Ch\t0\t70"}},
            {"pitch bends of two channels",
             song().pitchBend(0, 0, 64).pitchBend(1, 0, 64).bytes(),
             {},
             {" 1:1:0     \tPBnd\t1Ch\t0\t64", " 1:1:0     \tPBnd\t2Ch\t0\t64"}},
        },
        {CheckBit::MultipleControlEvent});
}

// With this check on, a bend gets its text line when it is reported as too close to a note-on, and
// otherwise leaves no line. A note-on that follows at the same tick reports the bend before it,
// and the bend's line then comes ahead of the note-on's. The distance scales with the division as
// it does for controllers.
TEST(ControlChecks, ReportsAPitchBendTooCloseToANoteOn) {
    // The two data bytes are shown in the order they are sent. A second bend at the tick stays
    // silent if its first byte is the same: 0/64 then 0/70 gives one finding and one line, while
    // 0/64 then 1/64 gives two of each.
    const std::string bend = " 1:1:0     \tPBnd\t1Ch\t0\t64";
    // One tick after the start: far enough from the note-on at division 480, where the bend leaves
    // no line, but too close at 960, where two ticks are required.
    const std::string bendLater = " 1:1:1     \tPBnd\t1Ch\t0\t64";
    expectCases(
        {
            {"at the note-on's tick",
             song().noteOn(0, 60).pitchBend(0, 0, 64).bytes(),
             {finding(bend, kBendNearNoteOn)},
             {kNoteOn, bend}},
            {"without a note-on: no line of its own", song().pitchBend(0, 0, 64).bytes(), {}, {}},
            {"one tick after the note-on",
             song().noteOn(0, 60).delta(1).pitchBend(0, 0, 64).bytes(),
             {},
             {kNoteOn}},
            {"division 960: one tick after the note-on",
             song(960).noteOn(0, 60).delta(1).pitchBend(0, 0, 64).bytes(),
             {finding(bendLater, kBendNearNoteOn)},
             {kNoteOn, bendLater}},
            {"of another channel", song().noteOn(0, 60).pitchBend(1, 0, 64).bytes(), {}, {kNoteOn}},
            {"the same bend twice at the tick",
             song().noteOn(0, 60).pitchBend(0, 0, 64).pitchBend(0, 0, 64).bytes(),
             {finding(bend, kBendNearNoteOn)},
             {kNoteOn, bend}},
            {"a second bend that differs in its second byte only",
             song().noteOn(0, 60).pitchBend(0, 0, 64).pitchBend(0, 0, 70).bytes(),
             {finding(bend, kBendNearNoteOn)},
             {kNoteOn, bend}},
            {"a second bend that differs in its first byte",
             song().noteOn(0, 60).pitchBend(0, 0, 64).pitchBend(0, 1, 64).bytes(),
             {finding(bend, kBendNearNoteOn),
              finding(" 1:1:0     \tPBnd\t1Ch\t1\t64", kBendNearNoteOn)},
             {kNoteOn, bend, " 1:1:0     \tPBnd\t1Ch\t1\t64"}},
            {"a note-on follows: the note-on quotes the bend with its line",
             song().pitchBend(0, 5, 64).noteOn(0, 60).bytes(),
             {finding(" 1:1:0     \tPBnd\t1Ch\t5\t64", kBendNearNoteOn)},
             {" 1:1:0     \tPBnd\t1Ch\t5\t64", kNoteOn}},
            {"two at one tick: the error draws no line",
             song().pitchBend(0, 0, 64).pitchBend(0, 0, 70).bytes(),
             {finding(" 1:1:0     \tPBnd\t1Ch\t0\t70", kTwoBends)},
             {},
             {CheckBit::MultipleControlEvent}},
        },
        {CheckBit::PitchBend});

    // With the check off the bend's line is written without a finding to call for it.
    const test::CheckOutput off = check(song().noteOn(0, 60).pitchBend(0, 0, 64).bytes(), {});
    EXPECT_EQ(off.findings, Lines{});
    EXPECT_EQ(off.textLines, (Lines{kNoteOn, bend}));
}

// The check decides which of two outputs a pressure event gets: on, an error and no text line;
// off, the line and no error. The table's own list of bits is empty, so each case with the check
// on names the bit itself.
TEST(ControlChecks, ProhibitsPressureUnderThePressureDataCheck) {
    // Polyphonic pressure is shown with note and value but no channel, while channel pressure
    // writes its channel as "1ch" in lower case, unlike the "1Ch" of control changes. Both are
    // compared as they stand.
    const std::string poly = " 1:1:0     \tPolyPres\t60\t30";
    const std::string channel = " 1:1:0     \tChPres\t1ch\t30";
    const Bytes polySong = song().polyPressure(0, 60, 30).bytes();
    const Bytes channelSong = song().channelPressure(0, 30).bytes();
    expectCases(
        {
            {"polyphonic pressure",
             polySong,
             {finding(poly, "<ERROR>      Polyphonic Pressure is prohibited")},
             {},
             {CheckBit::PressureData}},
            {"polyphonic pressure, check off", polySong, {}, {poly}},
            {"channel pressure",
             channelSong,
             {finding(channel, "<ERROR>      do not use Channel Pressure")},
             {},
             {CheckBit::PressureData}},
            {"channel pressure, check off", channelSong, {}, {channel}},
        },
        {});
}

// Unknown numbers, missing data entries and NRPNs standing for controllers
// 71-74 are reported whatever the checks, so these run with none.
TEST(ControlChecks, ReportsParameterNumbersAndTheirDataEntry) {
    // Sends the pairs of controller and value on channel 1, all at one tick. That would draw
    // warnings about spacing and repeats if those checks were on; with none on, just the reports
    // that come regardless are left.
    auto numbers = [](std::initializer_list<std::pair<int, int>> controls) {
        SmfBuilder b = song();
        for (auto [c, v] : controls)
            b.control(0, c, v);
        return b.bytes();
    };
    // Built from the same kind of pairs as the song, because each case in this table keeps the
    // text line of every control it sends: the warnings about parameter numbers come in addition
    // to the lines and do not replace them.
    auto lines = [](std::initializer_list<std::pair<int, int>> controls) {
        Lines out;
        for (auto [c, v] : controls)
            out.push_back(control(c, v));
        return out;
    };
    // The half at fault is added to the message as <MSB> or <LSB>, and the finding quotes the
    // control change that carried that half.
    const std::string unknownRpn = "<WARNING> Unknown Parameter RPN";
    // An NRPN's LSB is judged under the MSB in force. The cases test the ends of the known range:
    // 20/13 and 31/91 pass, 20/12 and 31/92 do not. Under the unknown MSB 27, LSB 13 is reported
    // as well, but 127 under the unknown MSB 2 is not. An LSB of 32 with no MSB before it is
    // unknown, though under MSB 1 it stands for a controller.
    const std::string unknownNrpn = "<WARNING> Unknown Parameter NRPN";
    // A number starts to wait for its data entry once both halves are in, and RPN and NRPN share
    // that one wait. Data entry (6), increment (96) or an RPN MSB of 127 ends it; another number
    // byte before that draws the warning. An NRPN of 127/127 gets no such exception. Nothing is
    // reported at the end of the song, so RPN 0/2 without a data entry passes.
    expectCases(
        {
            {"RPN 0/0 with its data entry",
             numbers({{101, 0}, {100, 0}, {6, 12}}),
             {},
             lines({{101, 0}, {100, 0}, {6, 12}})},
            {"an RPN MSB while the last number waits for its data entry",
             numbers({{101, 0}, {100, 0}, {101, 0}}),
             {finding(control(101, 0), kNoDataEntry)},
             lines({{101, 0}, {100, 0}, {101, 0}})},
            {"an RPN LSB while the last number waits for its data entry",
             numbers({{101, 0}, {100, 0}, {100, 1}}),
             {finding(control(100, 1), kNoDataEntry)},
             lines({{101, 0}, {100, 0}, {100, 1}})},
            {"half a number needs no data entry",
             numbers({{101, 0}, {101, 0}}),
             {},
             lines({{101, 0}, {101, 0}})},
            {"data entry increment closes the number",
             numbers({{101, 0}, {100, 0}, {96, 0}, {101, 0}}),
             {},
             lines({{101, 0}, {100, 0}, {96, 0}, {101, 0}})},
            {"RPN and NRPN wait for the same data entry",
             numbers({{101, 0}, {100, 0}, {99, 1}}),
             {finding(control(99, 1), kNoDataEntry)},
             lines({{101, 0}, {100, 0}, {99, 1}})},
            {"a data entry after an NRPN closes it",
             numbers({{99, 1}, {98, 8}, {6, 64}, {99, 1}}),
             {},
             lines({{99, 1}, {98, 8}, {6, 64}, {99, 1}})},
            {"the null RPN closes an NRPN",
             numbers({{99, 1}, {98, 8}, {101, 127}}),
             {},
             lines({{99, 1}, {98, 8}, {101, 127}})},
            {"the null RPN twice",
             numbers({{101, 127}, {100, 127}, {101, 127}}),
             {},
             lines({{101, 127}, {100, 127}, {101, 127}})},
            {"the null NRPN is a number like any other",
             numbers({{99, 127}, {98, 127}, {99, 127}}),
             {finding(control(99, 127), kNoDataEntry)},
             lines({{99, 127}, {98, 127}, {99, 127}})},
            {"RPN MSB 1",
             numbers({{101, 1}}),
             {finding(control(101, 1), unknownRpn + "<MSB>")},
             lines({{101, 1}})},
            {"RPN LSB 5",
             numbers({{101, 0}, {100, 5}}),
             {finding(control(100, 5), unknownRpn + "<LSB>")},
             lines({{101, 0}, {100, 5}})},
            {"RPN 0/2", numbers({{101, 0}, {100, 2}}), {}, lines({{101, 0}, {100, 2}})},
            {"NRPN 1/8", numbers({{99, 1}, {98, 8}}), {}, lines({{99, 1}, {98, 8}})},
            {"NRPN 1/32 stands for a controller",
             numbers({{99, 1}, {98, 32}}),
             {finding(" 1:1:0     \tNRPN\t1ch\t\tMSB 1\tLSB 32\t", kNrpnLikeController)},
             lines({{99, 1}, {98, 32}})},
            {"NRPN 1/102 stands for a controller",
             numbers({{99, 1}, {98, 102}}),
             {finding(" 1:1:0     \tNRPN\t1ch\t\tMSB 1\tLSB 102\t", kNrpnLikeController)},
             lines({{99, 1}, {98, 102}})},
            {"NRPN 1/100", numbers({{99, 1}, {98, 100}}), {}, lines({{99, 1}, {98, 100}})},
            {"NRPN 1/11",
             numbers({{99, 1}, {98, 11}}),
             {finding(control(98, 11), unknownNrpn + "<LSB>")},
             lines({{99, 1}, {98, 11}})},
            {"NRPN 20/13", numbers({{99, 20}, {98, 13}}), {}, lines({{99, 20}, {98, 13}})},
            {"NRPN 31/91", numbers({{99, 31}, {98, 91}}), {}, lines({{99, 31}, {98, 91}})},
            {"NRPN 20/12",
             numbers({{99, 20}, {98, 12}}),
             {finding(control(98, 12), unknownNrpn + "<LSB>")},
             lines({{99, 20}, {98, 12}})},
            {"NRPN 31/92",
             numbers({{99, 31}, {98, 92}}),
             {finding(control(98, 92), unknownNrpn + "<LSB>")},
             lines({{99, 31}, {98, 92}})},
            {"NRPN MSB 27 and an LSB it does not know",
             numbers({{99, 27}, {98, 13}}),
             {finding(control(99, 27), unknownNrpn + "<MSB>"),
              finding(control(98, 13), unknownNrpn + "<LSB>")},
             lines({{99, 27}, {98, 13}})},
            {"NRPN MSB 2 with LSB 127",
             numbers({{99, 2}, {98, 127}}),
             {finding(control(99, 2), unknownNrpn + "<MSB>")},
             lines({{99, 2}, {98, 127}})},
            {"an LSB is judged under the MSB in force",
             numbers({{98, 32}}),
             {finding(control(98, 32), unknownNrpn + "<LSB>")},
             lines({{98, 32}})},
            {"NRPN of channel 3",
             song().control(2, 99, 1).control(2, 98, 33).bytes(),
             {finding(" 1:1:0     \tNRPN\t3ch\t\tMSB 1\tLSB 33\t", kNrpnLikeController)},
             {" 1:1:0     \tCtrl\t3Ch\t#99\t1", " 1:1:0     \tCtrl\t3Ch\t#98\t33"}},
        },
        {});
}

// The two halves of a number need 1/480 of a quarter note between them, in whichever order they
// come: one tick at division 480, two at 960. RPN and NRPN are measured apart, so an RPN MSB and
// an NRPN LSB at one tick are no pair. For one event the findings come in a fixed order: unknown
// number, spacing, missing data entry.
TEST(ControlChecks, ReportsParameterNumberBytesTooCloseTogether) {
    const std::string nrpnMsb = control(99, 1);
    // The last case sends this one twice around an LSB, all at one tick. The LSB is too close to
    // the first MSB; the second MSB is too close to the LSB and also finds the number still
    // waiting for its data entry, which makes three findings.
    const std::string rpnMsb = control(101, 0);
    expectCases(
        {
            {"division 960: NRPN LSB one tick after its MSB",
             song(960).control(0, 99, 1).delta(1).control(0, 98, 8).bytes(),
             {finding(" 1:1:1     \tCtrl\t1Ch\t#98\t8", kNrpnClose)},
             {nrpnMsb, " 1:1:1     \tCtrl\t1Ch\t#98\t8"}},
            {"division 960: two ticks apart",
             song(960).control(0, 99, 1).delta(2).control(0, 98, 8).bytes(),
             {},
             {nrpnMsb, " 1:1:2     \tCtrl\t1Ch\t#98\t8"}},
            {"division 960: NRPN MSB one tick after the LSB",
             song(960).control(0, 98, 127).delta(1).control(0, 99, 1).bytes(),
             {finding(" 1:1:1     \tCtrl\t1Ch\t#99\t1", kNrpnClose)},
             {control(98, 127), " 1:1:1     \tCtrl\t1Ch\t#99\t1"}},
            {"division 480: RPN LSB at its MSB's tick",
             song().control(0, 101, 0).control(0, 100, 0).bytes(),
             {finding(control(100, 0), kRpnClose)},
             {rpnMsb, control(100, 0)}},
            {"division 480: RPN one tick apart",
             song().control(0, 101, 0).delta(1).control(0, 100, 0).bytes(),
             {},
             {rpnMsb, " 1:1:1     \tCtrl\t1Ch\t#100\t0"}},
            {"an RPN byte and an NRPN byte make no pair",
             song().control(0, 101, 0).control(0, 98, 127).bytes(),
             {},
             {rpnMsb, control(98, 127)}},
            {"an unknown LSB is named before its spacing",
             song().control(0, 101, 0).control(0, 100, 5).bytes(),
             {finding(control(100, 5), "<WARNING> Unknown Parameter RPN<LSB>"),
              finding(control(100, 5), kRpnClose)},
             {rpnMsb, control(100, 5)}},
            {"the missing data entry is named after the spacing",
             song().control(0, 101, 0).control(0, 100, 0).control(0, 101, 0).bytes(),
             {finding(control(100, 0), kRpnClose), finding(rpnMsb, kRpnClose),
              finding(rpnMsb, kNoDataEntry)},
             {rpnMsb, control(100, 0), rpnMsb}},
        },
        {CheckBit::ControlChange});
}

TEST(ControlChecks, KeepsEachChannelsControllerState) {
    using core::CheckRun;
    // A song and one value to read from its finished run. field picks the value, so a single table
    // can cover members of different parts of the run.
    struct StateCase {
        const char* name;
        Bytes song;
        std::function<int(const CheckRun&)> field;
        int want;
    };
    // Index 0 is channel 1. A value of 2 is the one held before a song changes it, so the cases
    // that expect 2 show that the data entry did not reach this channel's sensitivity.
    auto sensitivity = [](const CheckRun& r) { return r.ctx.pitchBendSensitivity[0]; };
    auto fineTune = [](const CheckRun& r) { return r.ctx.fineTune[0]; };
    // Starts at 64, so one increment gives 65 and one decrement 63. The step is always one here:
    // controllers 96 and 97 are sent with value 0, so their value is not what is added.
    auto coarseTune = [](const CheckRun& r) { return r.ctx.coarseTune[0]; };
    // Data entries act on the RPN in force. An NRPN sent in between does not displace it, so the 5
    // still reaches the sensitivity, while the null RPN and the unknown 0/5 have no target and
    // change nothing. The values are kept in 0 to 255, so a decrement from 0 gives 255. The data
    // entry state is 3 once both halves of a number are in.
    const StateCase cases[] = {
        {"RPN 0/0 then data entry 12",
         song().control(0, 101, 0).control(0, 100, 0).control(0, 6, 12).bytes(), sensitivity, 12},
        {"RPN 0/1 then data entry",
         song().control(0, 101, 0).control(0, 100, 1).control(0, 6, 70).bytes(), fineTune, 70},
        {"RPN 0/2 then data increment",
         song().control(0, 101, 0).control(0, 100, 2).control(0, 96, 0).bytes(), coarseTune, 65},
        {"RPN 0/2 then data decrement",
         song().control(0, 101, 0).control(0, 100, 2).control(0, 97, 0).bytes(), coarseTune, 63},
        {"a decrement below 0 wraps to 255",
         song().control(0, 101, 0).control(0, 100, 0).control(0, 6, 0).control(0, 97, 0).bytes(),
         sensitivity, 255},
        {"an NRPN leaves the RPN's target in force",
         song()
             .control(0, 101, 0)
             .control(0, 100, 0)
             .control(0, 99, 1)
             .control(0, 98, 8)
             .control(0, 6, 5)
             .bytes(),
         sensitivity, 5},
        {"the null RPN has no target",
         song().control(0, 101, 127).control(0, 100, 127).control(0, 6, 12).bytes(), sensitivity,
         2},
        {"RPN 0/5 has no target",
         song().control(0, 101, 0).control(0, 100, 5).control(0, 6, 12).bytes(), sensitivity, 2},
        {"a data entry of another channel",
         song().control(0, 101, 0).control(0, 100, 0).control(1, 6, 12).bytes(), sensitivity, 2},
        {"both number bytes in", song().control(0, 101, 0).control(0, 100, 0).bytes(),
         [](const CheckRun& r) { return r.results.dataEntryState[0]; }, 3},
        {"volume", song().control(0, 7, 90).bytes(),
         [](const CheckRun& r) { return r.ctx.volume[0]; }, 90},
        {"pan", song().control(0, 10, 0).bytes(), [](const CheckRun& r) { return r.ctx.pan[0]; },
         0},
        {"expression", song().control(0, 11, 80).bytes(),
         [](const CheckRun& r) { return r.ctx.expression[0]; }, 80},
        {"reverb send", song().control(0, 91, 10).bytes(),
         [](const CheckRun& r) { return r.ctx.reverbSend[0]; }, 10},
        {"chorus send", song().control(0, 93, 20).bytes(),
         [](const CheckRun& r) { return r.ctx.chorusSend[0]; }, 20},
        {"variation send", song().control(0, 94, 30).bytes(),
         [](const CheckRun& r) { return r.ctx.variationSend[0]; }, 30},
        {"bank LSB", song().control(0, 32, 3).bytes(),
         [](const CheckRun& r) { return r.ctx.bankLsb[0]; }, 3},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Run with no checks at all: this state has to be kept whichever checks are chosen.
        const test::CheckOutput out = check(c.song, {});
        EXPECT_EQ(c.field(*out.song->run), c.want);
    }
}

TEST(ControlChecks, AnUnselectedControlChangeOnlySetsTheBankBytes) {
    // Nearly everything goes to channel 2, which is not selected below. Several of these events
    // would draw findings if it were: volume twice at one tick, the unknown controller 2, the
    // unknown RPN 0/5, NRPN 1/32 and the channel pressure. The final event is on channel 1, the
    // selected one.
    const Bytes bytes = song()
                            .control(1, 0, 5)
                            .control(1, 32, 3)
                            .control(1, 7, 20)
                            .control(1, 7, 20)
                            .control(1, 10, 0)
                            .control(1, 2, 0)
                            .control(1, 101, 0)
                            .control(1, 100, 5)
                            .control(1, 6, 12)
                            .control(1, 99, 1)
                            .control(1, 98, 32)
                            .pitchBend(1, 0, 70)
                            .channelPressure(1, 30)
                            .control(0, 2, 0)
                            .bytes();
    const test::CheckOutput out = check(bytes,
                                        {CheckBit::ControlChange, CheckBit::MultipleControlEvent,
                                         CheckBit::PitchBend, CheckBit::PressureData},
                                        [](settings::RunSettings& s) {
                                            // The mask has effect once selection is switched on.
                                            // Its lowest bit stands for channel 1, so the events
                                            // of channel 2 are passed over.
                                            s.trackSelectOn = 1;
                                            s.trackMask = 1;  // channel 1 only
                                        });
    // The one selected event shows the checks were in force.
    EXPECT_EQ(out.findings, Lines{finding(control(2, 0), kUnknownData)});
    // No line at all is left: the events of channel 2 are not selected, and the unknown controller
    // on channel 1 loses its line to the error.
    EXPECT_EQ(out.textLines, Lines{});

    const core::CheckRun& run = *out.song->run;
    // The bank bytes are taken over even so, 5 and 3 as sent.
    EXPECT_EQ(run.ctx.bankMsb[1], 5);
    EXPECT_EQ(run.ctx.bankLsb[1], 3);
    // The song sends volume 20, pan 0 and, through RPN and data entry, 12. The values expected
    // here are the ones held before the song, so none of those reached the channel.
    EXPECT_EQ(run.ctx.volume[1], 100);
    EXPECT_EQ(run.ctx.pan[1], 64);
    // 127 in both halves is the null number, in force as long as no number has been taken in; the
    // same holds for the NRPN below.
    EXPECT_EQ(run.ctx.rpnMsb[1], 127);
    EXPECT_EQ(run.ctx.rpnLsb[1], 127);
    EXPECT_EQ(run.nrpn.nrpnMsb[1], 127);
    EXPECT_EQ(run.ctx.pitchBendSensitivity[1], 2);
    EXPECT_EQ(run.results.dataEntryState[1], 0);
    // -1 and kNoLastTick both mean that nothing has been seen yet. If skipped events left their
    // ticks here, a later event could be called a repeat or too close because of an event that was
    // not selected.
    EXPECT_EQ(run.results.controlTickByNumber[1][7], -1);
    EXPECT_EQ(run.ctx.lastControlTick[1], core::kNoLastTick);
    EXPECT_EQ(run.ctx.lastBendTick[1], core::kNoLastTick);
}

// A parameter change that assigns a controller to an option address leaves
// its warning pending; only a later control change of that controller on that
// part keeps the warning's line in the error report file.
TEST(ControlChecks, AControlChangeConfirmsThePendingOptionAddressWarnings) {
    // The pending warnings below are set for part 0 and controller 10, and each row sends one
    // control change. The warnings are confirmed when both numbers match, whether or not the
    // channel is selected.
    struct Row {
        const char* name;
        int channel, controller;
        bool selected;
        bool confirms;
    };
    const Row rows[] = {
        {"its part and controller", 0, 10, true, true},
        {"its part and controller, channel not selected", 0, 10, false, true},
        {"another controller", 0, 11, true, false},
        {"another part", 1, 10, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The run is put together by hand, not through check(), because the pending warnings have
        // to be planted after the run is made and before its events are walked.
        settings::RunSettings s = test::defaultSettings();
        s.runMode = settings::RunMode::Custom;
        s.checkMask = 0;
        // Selection switched on with an empty mask leaves every channel out, which is how the
        // second row gets an unselected channel 1.
        s.trackSelectOn = r.selected ? 0 : 1;
        s.trackMask = 0;
        core::MemoryObserver observer;
        auto run = core::makeCheckRun(s, observer);
        // An ASSERT, since walking the events makes no sense if the song could not be prepared.
        ASSERT_TRUE(
            test::prepareWalk(*run, SmfBuilder().control(r.channel, r.controller, 64).bytes()));
        // The dispatcher is called directly here, so the track and the measure range it works
        // under are set by hand.
        run->ctx.currentTrack = 0;
        run->ctx.inMeasureRange = 1;
        core::Results& results = run->results;
        // There are two sets of flags and pending lines. Both are planted for the same part and
        // controller, with different line numbers, 7 and 8, so that a mix-up between the sets
        // would show.
        results.prohibitedAssign[0][10] = results.prohibitedAssign2[0][10] = 1;
        results.pendingErrorLine[0][10] = 7;
        results.pendingErrorLine2[0][10] = 8;

        EXPECT_EQ(run::dispatchTrackEvents(*run), core::WalkResult::Success);
        // A confirmed warning is no longer pending, so its flag and its line number both go back
        // to 0, in either set. In the rows that do not match, all four values must be left exactly
        // as planted.
        EXPECT_EQ(results.prohibitedAssign[0][10], r.confirms ? 0 : 1);
        EXPECT_EQ(results.pendingErrorLine[0][10], r.confirms ? 0 : 7);
        EXPECT_EQ(results.prohibitedAssign2[0][10], r.confirms ? 0 : 1);
        EXPECT_EQ(results.pendingErrorLine2[0][10], r.confirms ? 0 : 8);
    }
}

}  // namespace
}  // namespace vormel
