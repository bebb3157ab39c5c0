/*
 * Builds small MIDI songs in memory, runs the checks over them and compares the findings, and in
 * most tests also the text lines written on the way, with exact expected lists. The expected
 * strings come from a few helpers that lay out a song position and an event, so a change of output
 * layout is followed there and not in every case. Three of the tests pin a minimum gap, with one
 * song just short of the limit and one exactly on it. Most songs start from a shared builder and
 * pass through a table runner, while the last two tests call the check runner directly. In the
 * expected text nothing follows the first note-on, because that event closes the block being
 * tested.
 */
#include "checks/init_block_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using settings::CheckBit;
using test::Bytes;
using test::finding;
using test::hex;
using test::Lines;
using test::SmfBuilder;

using Bits = std::vector<CheckBit>;

constexpr std::uint32_t k120Bpm = 500000;  // at division 480: 96 ticks per 100 ms
constexpr std::uint32_t k60Bpm = 1000000;  // 48 ticks per 100 ms
constexpr std::uint32_t k240Bpm = 250000;  // 192 ticks per 100 ms

// The text of a song position, padded and closed by its tab.
std::string at(std::string_view position) {
    // The field is one space, the position and then blanks up to 11 characters, so "1:1:0" gets
    // five trailing blanks before the tab. The resize would also cut a position longer than 10
    // characters.
    std::string text = " ";
    text += position;
    text.resize(11, ' ');
    return text + '\t';
}

// The text shows beats per minute while the builder takes microseconds per quarter note:
// 60,000,000 / 500,000 = 120.
const std::string kTempoLine = at("1:1:0") + "Tempo\t120";
// Matches timeSignature(4, 2, 24, 8). The MIDI event stores the denominator as a power of two, so
// the 2 is shown as 4, and the 24 and 8 appear as given.
const std::string kTimeSignatureLine = at("1:1:0") + "Time Sig\t 4/4\t24\t8";
const std::string kGmOnLine = at("1:1:0") + "GM ON";

std::string rqOn(std::string_view position) {
    return at(position) + "RQ ON";
}
// Channel, key and velocity are fixed here, so this fits only songs that call noteOn(0, 60) with
// the builder's default velocity. Channel 0 in the builder is shown as 1Ch.
std::string noteOn(std::string_view position) {
    return at(position) + "On\t1Ch\t60\t100";
}
// Fits control(0, 7, 100) alone, for the same reason as the note line.
std::string control(std::string_view position) {
    return at(position) + "Ctrl\t1Ch\t#7\t100";
}

// The milliseconds are whole and truncated, not rounded: 191 ticks at tempo 120 last 198.96 ms and
// are expected as 198. The finding carries the line of the GM System On, not that of the event
// that came too soon.
std::string gmGap(int ms) {
    return "<WARNING>  200ms is required after GM System ON is loaded (now " + std::to_string(ms) +
           " msec)";
}
std::string rqGap(int ms) {
    return "<WARNING>  50ms is required after RQ System ON is loaded (now " + std::to_string(ms) +
           " msec)";
}
// Unlike the two gap warnings above, this one is attached to the line of the first note.
std::string blockGap(int ms) {
    return "<WARNING>  200ms is required after initiation block (now " + std::to_string(ms) +
           " msec)";
}

constexpr std::string_view kNoGmOn = "<WARNING>  No GM System On found in the initiation block";
constexpr std::string_view kNoRqOn = "<ERROR>      No RQ System On found in the initiation block";
// Also expected when the song has no tempo at all, so the text alone does not tell a late event
// from a missing one.
constexpr std::string_view kTempoLate = "<WARNING>  Initial TEMPO must be placed at 1:1:0";
constexpr std::string_view kTimeSignatureLate =
    "<WARNING>  Initial TIME SIGNATURE must be placed at 1:1:0";
constexpr std::string_view kUjHeaderLate = "<ERROR>      UJ header must be located at 1:1:0.";
constexpr std::string_view kCopyrightLate = "<WARNING>  COPYRIGHT must be placed at 1:1:0";
constexpr std::string_view kSongNameLate = "<WARNING>  SONG NAME must be placed at 1:1:0";
constexpr std::string_view kKeySignatureLate =
    "<WARNING>  Initial KEY SIGNATURE must be placed at 1:1:0";
// Comes in addition to the late warning when no time signature was read before the first note.
constexpr std::string_view kNoTimeSignature = "<ERROR>      No Time Signature found !!";

// Differs from what rqSystemOn() stands for in these tests, which is a message to device 0. The
// lookahead past the first note is expected to accept this one and not the other.
const Bytes kRqOnToDevice1 = hex("43 11 4C 00 00 7E 00 F7");

// Tempo 120 and 4/4 at 1:1:0, division 480.
SmfBuilder song() {
    // Every call returns a fresh builder by value, so a case can go on chaining events without
    // changing another case's song.
    SmfBuilder b;
    b.division(480).tempo(k120Bpm).timeSignature(4, 2, 24, 8);
    return b;
}

// A whole block: GM System On at 0, RQ System On at 200, and 200 ticks on
// (all gaps kept) the caller's next event.
SmfBuilder block() {
    SmfBuilder b = song();
    // 200 ticks at tempo 120 last 208 ms, which clears both the 200 ms and the 50 ms limit. A
    // caller that changes the tempo has to work the gaps out again.
    b.gmSystemOn().delta(200).rqSystemOn().delta(200);
    return b;
}

// One row of a table: the name shown on failure, the song's bytes, and the two lists in the exact
// order they must come out.
struct Case {
    const char* name;
    Bytes song;
    Lines findings;
    Lines textLines;
};

void expectCases(const std::vector<Case>& cases, const Bits& bits) {
    for (const Case& c : cases) {
        // Puts the case name into any failure message below; otherwise all rows would fail at the
        // same source line with nothing to tell them apart.
        SCOPED_TRACE(c.name);
        const test::CheckOutput out = test::runChecks(c.song, {}, [&](settings::RunSettings& s) {
            // Bits are OR-ed in, so whatever the mask already holds stays set.
            for (CheckBit bit : bits)
                s.checkMask |= settings::bitOf(bit);
        });
        // Whole lists are compared, so an extra, missing or reordered line fails too. EXPECT
        // rather than ASSERT lets the text lines and the remaining cases still run.
        EXPECT_EQ(out.findings, c.findings);
        EXPECT_EQ(out.textLines, c.textLines);
    }
}

// The gap runs from the GM System On to later events that are not meta events, and 200 ms itself
// is enough: 192 ticks at tempo 120 pass, 191 do not. After one warning the gap is settled, so of
// the control changes at ticks 10 and 20 just the first is named, with 10 ms.
TEST(InitBlockChecks, ReportsTheFirstEventTooCloseAfterAGmSystemOn) {
    // The whole distance is converted with the tempo in force when the event is compared, not
    // summed piece by piece. With tempo 60 read at tick 90, the 96 ticks up to the RQ System On
    // count as 200 ms and pass, although about 106 ms really elapse. Without a tempo there is
    // nothing to convert with, so even a distance of 0 passes. In that case the tempo stands at
    // tick 0 but behind the first note, which makes it late and keeps it out of the text.
    expectCases(
        {
            {"RQ System On 96 ticks (100 ms) after it",
             song().gmSystemOn().delta(96).rqSystemOn().delta(200).noteOn(0, 60).bytes(),
             {finding(kGmOnLine, gmGap(100))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:96"), noteOn("1:1:296")}},
            {"191 ticks after it: the distance is truncated",
             song().gmSystemOn().delta(191).rqSystemOn().delta(200).noteOn(0, 60).bytes(),
             {finding(kGmOnLine, gmGap(198))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:191"), noteOn("1:1:391")}},
            {"192 ticks (200 ms) after it",
             song().gmSystemOn().delta(192).rqSystemOn().delta(200).noteOn(0, 60).bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:192"), noteOn("1:1:392")}},
            {"reported once, at the first event that is too close",
             song()
                 .gmSystemOn()
                 .delta(10)
                 .control(0, 7, 100)
                 .delta(10)
                 .control(0, 7, 100)
                 .delta(200)
                 .rqSystemOn()
                 .delta(200)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(kGmOnLine, gmGap(10))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, control("1:1:10"), control("1:1:20"),
              rqOn("1:1:220"), noteOn("1:1:420")}},
            {"a slower tempo read in between shortens the required gap",
             song()
                 .gmSystemOn()
                 .delta(90)
                 .tempo(k60Bpm)
                 .delta(6)
                 .rqSystemOn()
                 .delta(200)
                 .noteOn(0, 60)
                 .bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, at("1:1:90") + "Tempo\t60", rqOn("1:1:96"),
              noteOn("1:1:296")}},
            {"no tempo read yet: no gap is short",
             SmfBuilder()
                 .division(480)
                 .timeSignature(4, 2, 24, 8)
                 .gmSystemOn()
                 .rqSystemOn()
                 .control(0, 7, 100)
                 .noteOn(0, 60)
                 .tempo(k120Bpm)
                 .bytes(),
             {finding(at("1:1:0") + "Tempo\t", kTempoLate)},
             {kTimeSignatureLine, kGmOnLine, rqOn("1:1:0"), control("1:1:0"), noteOn("1:1:0")}},
        },
        {CheckBit::RqInitialization});
}

// The limit is 50 ms, which is 48 ticks at tempo 120. The line of the RQ System On is held back
// until the next event that is not a meta event, because only then is it known whether a warning
// goes with it.
TEST(InitBlockChecks, ReportsTheFirstEventTooCloseAfterAnRqSystemOn) {
    const std::string rqOnLine = rqOn("1:1:200");
    // Passing once does not end the comparison. In the tempo change case the control change 30
    // ticks on lies 62 ms away at tempo 60 and passes, but the next, 40 ticks on, is measured at
    // tempo 240 and gives 20 ms. That song ends with a delta of 400 because at tempo 240 it takes
    // 192 ticks to fill 100 ms, so 200 ticks would break the gap before the note. Its note falls
    // on tick 840, which is 1:2:360.
    expectCases(
        {
            {"47 ticks after it: a warning, which carries its line",
             song()
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(47)
                 .control(0, 7, 100)
                 .delta(200)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(rqOnLine, rqGap(48))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOnLine, control("1:1:247"),
              noteOn("1:1:447")}},
            {"48 ticks (50 ms) after it: its line alone, at its own position",
             song()
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(48)
                 .control(0, 7, 100)
                 .delta(200)
                 .noteOn(0, 60)
                 .bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOnLine, control("1:1:248"),
              noteOn("1:1:448")}},
            {"at its own tick: the first note is compared, not the System On itself",
             song().gmSystemOn().delta(200).rqSystemOn().noteOn(0, 60).bytes(),
             {finding(rqOnLine, rqGap(0)), finding(noteOn("1:1:200"), blockGap(0))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOnLine, noteOn("1:1:200")}},
            {"meta events between are not compared, and the line waits for the next event",
             song()
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .meta(0x06, {'x'})
                 .delta(200)
                 .noteOn(0, 60)
                 .bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOnLine, noteOn("1:1:400")}},
            // Deliberate: the line went out at the control change, so the
            // warning that a faster tempo draws later does not repeat it.
            {"a faster tempo after its line was written: the warning without the line",
             SmfBuilder()
                 .division(480)
                 .tempo(k60Bpm)
                 .timeSignature(4, 2, 24, 8)
                 .gmSystemOn()
                 .delta(400)
                 .rqSystemOn()
                 .delta(30)
                 .control(0, 7, 100)
                 .tempo(k240Bpm)
                 .delta(10)
                 .control(0, 7, 100)
                 .delta(400)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(rqOn("1:1:400"), rqGap(20))},
             {at("1:1:0") + "Tempo\t60", kTimeSignatureLine, kGmOnLine, rqOn("1:1:400"),
              control("1:1:430"), at("1:1:430") + "Tempo\t240", control("1:1:440"),
              noteOn("1:2:360")}},
            // Deliberate: each System On of the block gets its line.
            {"a second RQ System On gets its own line",
             song()
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(100)
                 .rqSystemOn()
                 .delta(200)
                 .noteOn(0, 60)
                 .bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOnLine, rqOn("1:1:300"),
              noteOn("1:2:20")}},
        },
        {CheckBit::RqInitialization});
}

// The distance is taken from the last event before the note that is not a meta event, with the
// same 192 tick limit at tempo 120.
TEST(InitBlockChecks, ReportsAFirstNoteTooCloseToTheLastEventOfTheBlock) {
    // In the meta event case the note is 191 ticks from the RQ System On and 91 from the meta
    // event; the expected 198 ms shows which one is used, since 91 ticks would give 94. With
    // velocity 0 the note is just 104 ms away, yet it draws no warning and no text line.
    expectCases(
        {
            {"191 ticks after the RQ System On",
             song().gmSystemOn().delta(200).rqSystemOn().delta(191).noteOn(0, 60).bytes(),
             {finding(noteOn("1:1:391"), blockGap(198))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:200"), noteOn("1:1:391")}},
            {"192 ticks (200 ms) after it",
             song().gmSystemOn().delta(200).rqSystemOn().delta(192).noteOn(0, 60).bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:200"), noteOn("1:1:392")}},
            {"a meta event is not the block's last event",
             song()
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(100)
                 .meta(0x06, {'x'})
                 .delta(91)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(noteOn("1:1:391"), blockGap(198))},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:200"), noteOn("1:1:391")}},
            {"a first note-on of velocity 0 is not measured",
             song().gmSystemOn().delta(200).rqSystemOn().delta(100).noteOn(0, 60, 0).bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:200")}},
        },
        {CheckBit::RqInitialization});
}

// The search for missing messages is made when the first note-on is reached, so a song without
// notes gets no such finding. A lacking RQ System On is forgiven if one to device 1 follows later
// in the same track, before its End of Track and inside its chunk. A lacking GM System On is still
// reported.
TEST(InitBlockChecks, ReportsTheSystemOnMessagesTheBlockLacks) {
    const std::string note = noteOn("1:1:300");
    // A missing message has no position of its own, so its finding borrows that of the first note.
    // The exception is a GM System On found lacking at an RQ System On, which is reported there,
    // at 1:1:0, and not again at the note.
    const std::string gmAtNote = at("1:1:300") + "GM ON";
    const std::string rqAtNote = at("1:1:300") + "RQ ON";
    const Lines head = {kTempoLine, kTimeSignatureLine};
    // The case with raw bytes leaves out the status byte, so the lookahead must carry the note-on
    // status over to step past them correctly. The chunk length of 20 depends on the delta of 300
    // taking two bytes; a delta below 128 would take one and let the chunk reach past the note.
    expectCases(
        {
            {"neither",
             song().delta(300).noteOn(0, 60).bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"GM System On only",
             song().gmSystemOn().delta(300).noteOn(0, 60).bytes(),
             {finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, note}},
            {"RQ System On only: the SysEx check has named the missing GM System On",
             song().rqSystemOn().delta(300).noteOn(0, 60).bytes(),
             {finding(at("1:1:0") + "GM ON", kNoGmOn)},
             {kTempoLine, kTimeSignatureLine, rqOn("1:1:0"), note}},
            {"both",
             block().noteOn(0, 60).bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOn("1:1:200"), noteOn("1:1:400")}},
            {"an RQ System On to device 1 later in the track",
             song().delta(300).noteOn(0, 60).delta(10).sysex(kRqOnToDevice1).bytes(),
             {finding(gmAtNote, kNoGmOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"an RQ System On to device 1 behind other events, with running status",
             song()
                 .delta(300)
                 .noteOn(0, 60)
                 .delta(10)
                 .raw({0x40, 0x00})
                 .meta(0x06, {'x'})
                 .delta(10)
                 .sysex(kRqOnToDevice1)
                 .bytes(),
             {finding(gmAtNote, kNoGmOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"an RQ System On to device 0 after the first note",
             song().delta(300).noteOn(0, 60).delta(10).rqSystemOn().bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"an RQ System On to device 1 after the End of Track",
             song().delta(300).noteOn(0, 60).endOfTrack().sysex(kRqOnToDevice1).bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"an RQ System On to device 1 in another track",
             song().delta(300).noteOn(0, 60).track().delta(400).sysex(kRqOnToDevice1).bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"a SysEx to device 1 of another length",
             song()
                 .delta(300)
                 .noteOn(0, 60)
                 .delta(10)
                 .sysex(hex("43 11 4C 00 00 7E 00 00 F7"))
                 .bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            // tempo (7 bytes), time signature (8), delta and note-on (5): the
            // chunk ends at the note, and the System On lies behind it.
            {"an RQ System On to device 1 behind the end of the track's chunk",
             song()
                 .delta(300)
                 .noteOn(0, 60)
                 .delta(10)
                 .sysex(kRqOnToDevice1)
                 .noEndOfTrack()
                 .chunkLengthOverride(0, 20)
                 .bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine, note}},
            {"a first note-on of velocity 0 still ends the block",
             song().delta(300).noteOn(0, 60, 0).bytes(),
             {finding(gmAtNote, kNoGmOn), finding(rqAtNote, kNoRqOn)},
             {kTempoLine, kTimeSignatureLine}},
            {"a song without notes",
             song().gmSystemOn().bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine}},
        },
        {CheckBit::RqInitialization});
}

// A late or absent event is reported when the first note arrives, with the note's position and no
// value after the label.
TEST(InitBlockChecks, ReportsATempoOrTimeSignatureNotAtTheStart) {
    // The note is put in bar 2 so that its position cannot be confused with that of the late event
    // at 1:2:0. A 4/4 bar has 1920 ticks, so 2:1:300 is tick 2220, reached as 200 + 2020 or as 200
    // + 280 + 1740.
    const std::string note = noteOn("2:1:300");
    const std::string rqOnLine = rqOn("1:1:200");
    // Where a tempo or time signature comes at 1:2:0, its line precedes that of the RQ System On
    // from 1:1:200: meta events do not release the held line, and the note does. The bar number
    // stays 2 even without a time signature, as positions then still count in 4/4.
    expectCases(
        {
            {"both at 1:1:0",
             block().noteOn(0, 60).bytes(),
             {},
             {kTempoLine, kTimeSignatureLine, kGmOnLine, rqOnLine, noteOn("1:1:400")}},
            {"no tempo",
             SmfBuilder()
                 .division(480)
                 .timeSignature(4, 2, 24, 8)
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(2020)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(at("2:1:300") + "Tempo\t", kTempoLate)},
             {kTimeSignatureLine, kGmOnLine, rqOnLine, note}},
            {"the first tempo at 1:2:0",
             SmfBuilder()
                 .division(480)
                 .timeSignature(4, 2, 24, 8)
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(280)
                 .tempo(k120Bpm)
                 .delta(1740)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(at("2:1:300") + "Tempo\t", kTempoLate)},
             {kTimeSignatureLine, kGmOnLine, at("1:2:0") + "Tempo\t120", rqOnLine, note}},
            {"the first time signature at 1:2:0",
             SmfBuilder()
                 .division(480)
                 .tempo(k120Bpm)
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(280)
                 .timeSignature(4, 2, 24, 8)
                 .delta(1740)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(at("2:1:300") + "Time Sig\t ", kTimeSignatureLate)},
             {kTempoLine, kGmOnLine, at("1:2:0") + "Time Sig\t 4/4\t24\t8", rqOnLine, note}},
            {"no time signature",
             SmfBuilder()
                 .division(480)
                 .tempo(k120Bpm)
                 .gmSystemOn()
                 .delta(200)
                 .rqSystemOn()
                 .delta(2020)
                 .noteOn(0, 60)
                 .bytes(),
             {finding(at("2:1:300") + "Time Sig\t ", kTimeSignatureLate),
              finding(note, kNoTimeSignature)},
             {kTempoLine, kGmOnLine, rqOnLine, note}},
        },
        {CheckBit::RqInitialization});
}

TEST(InitBlockChecks, ReportsUjAndSetUpEventsNotAtTheStart) {
    // Findings of this check are placed at the first note, here tick 100, and not at the event
    // that is late.
    const std::string position = at("1:1:100");
    const std::string note = noteOn("1:1:100");
    // The literals are split after \x40 because a hex escape takes in every hex digit that
    // follows, and the E of "Eng." would be read as one.
    const Lines ujHeaders = {
        finding(position + "UJ Ver ID                          ", kUjHeaderLate),
        finding(position + "UJhd       \t\x81\x40"
                           "Eng.             ",
                kUjHeaderLate),
        finding(position + "UJln         \t\x81\x40"
                           "Local                ",
                kUjHeaderLate),
    };
    // The three header errors come first and the set-up warnings after them; the comparison below
    // depends on this order.
    Lines allLate = ujHeaders;
    allLate.push_back(finding(position + "Copyright                     \t", kCopyrightLate));
    allLate.push_back(finding(position + "Song Name                   \t", kSongNameLate));
    allLate.push_back(finding(position + "Key Sig                        \t", kKeySignatureLate));
    // Holds neither headers nor set-up events, and must give the same findings as a song that has
    // the set-up events too late.
    const Bytes noUjData = song().delta(100).noteOn(0, 60).bytes();
    const Bytes setUpAtStart =
        song().text(0x02, "c").text(0x03, "s").keySignature(0, 0).delta(100).noteOn(0, 60).bytes();

    const test::CheckOutput none = test::runChecks(noUjData, {CheckBit::UjMessage});
    EXPECT_EQ(none.findings, allLate);
    EXPECT_EQ(test::runChecks(setUpAtStart, {CheckBit::UjMessage}).findings, ujHeaders);

    // A single tick is enough to be late. The deltas 1 and 99 keep the note at tick 100, so the
    // same expected list can be used.
    const Bytes setUpLate = song()
                                .delta(1)
                                .text(0x02, "c")
                                .text(0x03, "s")
                                .keySignature(0, 0)
                                .delta(99)
                                .noteOn(0, 60)
                                .bytes();
    EXPECT_EQ(test::runChecks(setUpLate, {CheckBit::UjMessage}).findings, allLate);
}

// Guards against a rule that reports without looking at the mask.
TEST(InitBlockChecks, GivesNoFindingWithoutItsCheckBits) {
    // Every rule broken: System On messages too close, a first note too
    // close, a late tempo, no UJ data and no set-up texts.
    const Bytes bytes = SmfBuilder()
                            .division(480)
                            .timeSignature(4, 2, 24, 8)
                            .delta(10)
                            .tempo(k120Bpm)
                            .gmSystemOn()
                            .rqSystemOn()
                            .delta(1)
                            .noteOn(0, 60)
                            .bytes();
    // An unrelated bit is switched on, one that this single note does not trigger, so a finding
    // here could only come from a rule that was not asked for.
    const test::CheckOutput out = test::runChecks(bytes, {CheckBit::MultipleNoteOn});
    EXPECT_EQ(out.findings, Lines{});
    // The text is written whether or not the block rules are on, and the line of the RQ System On
    // still comes out in its place. The extra parentheses are needed because the macro would
    // otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(out.textLines, (Lines{kTimeSignatureLine, at("1:1:10") + "Tempo\t120",
                                    at("1:1:10") + "GM ON", rqOn("1:1:10"), noteOn("1:1:11")}));
}

}  // namespace
}  // namespace vormel
