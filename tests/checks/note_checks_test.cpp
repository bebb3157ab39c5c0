/*
 * Tests what the checker reports for notes, and for pitch bends, pedals and system exclusives that
 * lie close to them. A case pairs a song builder with its expected findings, and in LinesCase also
 * with the MIDI text lines. The helpers on(), off(), multipleNote() and polyphonyOver() compose
 * the expected text, and finding() joins an event's text with its message. expectFindings and
 * expectFindingsAndLines build the bytes, run the given checks through test::runChecks and compare
 * the lists whole, order included. Positions read measure:beat:tick.
 */
#include "checks/note_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using settings::CheckBit;
using settings::RunSettings;
using test::Bytes;
using test::finding;
using test::hex;
using test::Lines;
using test::polyphonyLine;
using test::SmfBuilder;

using Tune = std::function<void(RunSettings&)>;

// Every song opens with a time signature, so that the first note draws no
// "No Time Signature" error of its own.
SmfBuilder song(int division = 480) {
    // At the default division a beat is 480 ticks and a measure 1920, so tick 10 reads 1:1:10 and
    // tick 1920 reads 2:1:0. A case with another division gets other positions for the same ticks:
    // at 96, tick 100 is 1:2:4.
    return SmfBuilder().division(division).timeSignature(4, 2, 24, 8);
}

using test::kTimeSignatureLine;

// An event text: the position padded to 11 characters, a tab, the rest.
std::string at(std::string_view position, std::string_view rest) {
    std::string text(position);
    // resize() also cuts, so a position longer than 11 characters would lose its end here.
    text.resize(11, ' ');
    text += '\t';
    text += rest;
    return text;
}

// The channel is the printed one, counted from 1, while SmfBuilder counts from 0: noteOn(1, 71) is
// expected as channel 2. The text puts the channel before note and velocity, unlike the
// parameters.
std::string noteText(std::string_view position, const char* command, int note, int velocity,
                     int channel) {
    return at(position, std::string(command) + '\t' + std::to_string(channel) + "Ch\t" +
                            std::to_string(note) + '\t' + std::to_string(velocity));
}
// The default velocities here and in off() are the ones the builder uses when a song gives none,
// so on(position, 60) matches noteOn(0, 60).
std::string on(std::string_view position, int note, int velocity = 100, int channel = 1) {
    return noteText(position, "On", note, velocity, channel);
}
std::string off(std::string_view position, int note, int velocity = 64, int channel = 1) {
    return noteText(position, "Off", note, velocity, channel);
}

// The channel is fixed at 1Ch, so this fits findings about the first channel. The position is that
// of the earlier note, not of the note-on being reported, whose own text goes into finding().
std::string multipleNote(std::string_view quotedPosition, int note) {
    std::string quoted(quotedPosition);
    quoted.resize(11, ' ');
    return "<WARNING>  multiple note found.  ( " + quoted + "  1Ch  Note#" + std::to_string(note) +
           "  )";
}

// "polyphony over N." and the counts of channels 1-16 (those not given are 0).
std::string polyphonyOver(int total, std::initializer_list<int> firstChannels) {
    // resize() fills the list up to 16 channels. polyphonyOver(5, {3, 2}) thus ends in 3 and 2
    // followed by fourteen zeros.
    std::vector<int> counts(firstChannels);
    counts.resize(16, 0);
    std::string message = "<WARNING>  polyphony over " + std::to_string(total) + ".  (";
    for (std::size_t c = 0; c < counts.size(); ++c)
        message += (c == 0 ? "" : " ") + std::to_string(counts[c]);
    return message + ')';
}

const std::string kInvalidNote = "<WARNING>  invalid Note#";
const std::string kNoteOffVelocity = "<WARNING>  NoteOff Velocity must be 64";
const std::string kShortDuration = "<WARNING> short duration.";
const std::string kBendNearNote =
    "<WARNING>  PitchBend is too close to NoteOn. (1/480 tick required)";
// This text and the sostenuto one stop after the open bracket. The case appends the position and
// key of the note-off and the closing bracket.
const std::string kSustainNearNoteOff =
    "<WARNING>  SustainON is too close to NoteOff(5/480 tick required) (";
const std::string kSostenutoNearNoteOff =
    "<WARNING>  SostenutoON is too close to NoteOff(5/480 tick required) (";
const std::string kSysExAtSameTick = "<ERROR> 2 SysEx messages exist at the same tick.";
const std::string kMasterVolumeNearNote =
    "<WARNING>  Uni. SysEx. Master Volume is too close to NoteOn. (1/480 tick required)";

// Widens the multiple-note check: a key that ended at the very tick of the new note-on is then
// reported as well.
const Tune kAllCases = [](RunSettings& s) { s.reportInAllCases = 1; };

// The song is kept as a builder and turned into bytes when the case runs, so rows can be written
// as one chain of calls.
struct Case {
    const char* name;
    SmfBuilder song;
    Lines findings;
    Tune tune = {};
};

// Compares the findings alone. Without a voices argument the run has no voice list, and the
// polyphony cases then count one element for each examined note.
void expectFindings(std::initializer_list<CheckBit> bits, const Case& c,
                    const voices::VoiceTables* voices = nullptr) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::runChecks(c.song.bytes(), bits, c.tune, voices).findings, c.findings);
}

// A case whose MIDI text lines matter as much as its findings.
struct LinesCase {
    const char* name;
    SmfBuilder song;
    Lines findings;
    Lines textLines;  // after the time signature's line
    Tune tune = {};
};

void expectFindingsAndLines(std::initializer_list<CheckBit> bits, const LinesCase& c) {
    SCOPED_TRACE(c.name);
    const test::CheckOutput out = test::runChecks(c.song.bytes(), bits, c.tune);
    EXPECT_EQ(out.findings, c.findings);
    // song() opens with a time signature, so its line comes first in each of these runs and the
    // cases leave it out of textLines.
    Lines lines{kTimeSignatureLine};
    lines.insert(lines.end(), c.textLines.begin(), c.textLines.end());
    EXPECT_EQ(out.textLines, lines);
}

// In the first case the notes start at ticks 0, 10, 30, 40 and 60. The note-off at 20 ends the
// note from 0, so the note-ons at 30 and 40 both quote 1:1:10. The note-off at 50 ends that one,
// and the note-on at 60 quotes 1:1:30. Ending the newest note first would change these quotes.
TEST(NoteChecks, ReportsASecondNoteOnOfASoundingKey) {
    // With reportInAllCases a single note-on can draw two findings. In the last case the note from
    // tick 5 still sounds at tick 10 and the one from tick 0 has just ended, so the sounding note
    // is quoted first and the ended one after it.
    const Case cases[] = {
        // The quoted note and the note a note-off ends are the earliest
        // sounding ones, whichever slot of the row they sit in.
        {"the earliest sounding note of the key is quoted and ended first",
         song()
             .noteOn(0, 60)
             .delta(10)
             .noteOn(0, 60)
             .delta(10)
             .noteOff(0, 60)
             .delta(10)
             .noteOn(0, 60)
             .delta(10)
             .noteOn(0, 60)
             .delta(10)
             .noteOff(0, 60)
             .delta(10)
             .noteOn(0, 60),
         {finding(on(" 1:1:10", 60), multipleNote(" 1:1:0", 60)),
          finding(on(" 1:1:30", 60), multipleNote(" 1:1:10", 60)),
          finding(on(" 1:1:40", 60), multipleNote(" 1:1:10", 60)),
          finding(on(" 1:1:60", 60), multipleNote(" 1:1:30", 60))}},
        // A key byte of 255 from a broken file must not pass for a free slot.
        {"a key byte of 255 is no sounding key",
         song().noteOn(0, 60).noteOn(0, 62).delta(10).noteOff(0, 60).delta(10).raw(
             {0x90, 0xFF, 0x64}),
         {}},
        {"a key byte of 255 is no note that ended at this tick either",
         song().noteOn(0, 60).raw({0x90, 0xFF, 0x64}),
         {},
         kAllCases},
        {"a velocity-0 note-on ends the key",
         song().noteOn(0, 60).delta(10).noteOn(0, 60, 0).delta(10).noteOn(0, 60),
         {}},
        {"other key", song().noteOn(0, 60).delta(10).noteOn(0, 62), {}},
        {"same key on another channel", song().noteOn(0, 60).delta(10).noteOn(1, 60), {}},
        {"note-off and note-on at one tick",
         song().noteOn(0, 60).delta(10).noteOff(0, 60).noteOn(0, 60),
         {}},
        {"note-off and note-on at one tick, reportInAllCases",
         song().noteOn(0, 60).delta(10).noteOff(0, 60).noteOn(0, 60),
         {finding(on(" 1:1:10", 60), multipleNote(" 1:1:0", 60))},
         kAllCases},
        {"note-off and note-on at one tick, run mode All",
         [] {
             // The head takes up 240 ticks, so the note starts at tick 720, which is 1:2:240, and
             // is struck again at 1:2:340. Run mode All reports this without reportInAllCases, and
             // it adds the closing polyphony line although Polyphony is not among the requested
             // bits.
             SmfBuilder b;
             test::cleanHead(b).delta(480).noteOn(0, 60).delta(100).noteOff(0, 60).noteOn(0, 60);
             return b.delta(100).noteOff(0, 60);
         }(),
         {finding(on(" 1:2:340", 60), multipleNote(" 1:2:240", 60)), polyphonyLine(1)},
         [](RunSettings& s) { s.runMode = settings::RunMode::All; }},
        {"note-off one tick before the note-on, reportInAllCases",
         song().noteOn(0, 60).delta(10).noteOff(0, 60).delta(1).noteOn(0, 60),
         {},
         kAllCases},
        {"of two keys ended at this tick, the struck key's own, reportInAllCases",
         song().noteOn(0, 60).delta(2).noteOn(0, 62).delta(8).noteOff(0, 60).noteOff(0, 62).noteOn(
             0, 62),
         {finding(on(" 1:1:10", 62), multipleNote(" 1:1:2", 62))},
         kAllCases},
        {"a key ended at an earlier tick than another, reportInAllCases",
         song()
             .noteOn(0, 60)
             .delta(2)
             .noteOn(0, 62)
             .delta(3)
             .noteOff(0, 60)
             .delta(5)
             .noteOff(0, 62)
             .noteOn(0, 60),
         {},
         kAllCases},
        {"both a sounding key and one ended at this tick, reportInAllCases",
         song().noteOn(0, 60).delta(5).noteOn(0, 60).delta(5).noteOff(0, 60).noteOn(0, 60),
         {finding(on(" 1:1:5", 60), multipleNote(" 1:1:0", 60)),
          finding(on(" 1:1:10", 60), multipleNote(" 1:1:5", 60)),
          finding(on(" 1:1:10", 60), multipleNote(" 1:1:0", 60))},
         kAllCases},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::MultipleNoteOn}, c);
}

TEST(NoteChecks, ReportsPolyphonyOverTheLimit) {
    // Captures n by value because the returned function is called after limit() has returned.
    auto limit = [](std::int16_t n) { return [n](RunSettings& s) { s.polyphonyLimit = n; }; };
    // A note released under the pedal, then another note.
    auto pedalSong = [](int controller) {
        // Note 60 is released at tick 10 but held by the pedal, so note 62 at tick 20 makes two.
        // The pedal goes up at tick 30, and note 64 at tick 50 is alone again. If the release of
        // the pedal did not drop note 60, the count there would be two and a second finding would
        // follow. With controller 66 the pedal is down before note 60 starts, and the note is
        // counted as held all the same.
        return song()
            .control(0, controller, 127)
            .noteOn(0, 60)
            .delta(10)
            .noteOff(0, 60)
            .delta(10)
            .noteOn(0, 62)
            .delta(10)
            .control(0, controller, 0)
            .delta(10)
            .noteOff(0, 62)
            .delta(10)
            .noteOn(0, 64)
            .delta(10)
            .noteOff(0, 64);
    };
    // A finding needs a count above the limit, so limit 0 reports each single note and limit 1
    // stays quiet until the second one. Notes of one tick are judged together per track: a chord
    // of three and one of two in the next track give 3 and then 5. The last finding of a run is
    // the maximum reached, even when nothing passed the limit.
    const Case cases[] = {
        {"limit 0: every note",
         song().noteOn(0, 60).delta(10).noteOff(0, 60).delta(10).noteOn(0, 62).delta(10).noteOff(
             0, 62),
         {finding(on(" 1:1:0", 60), polyphonyOver(1, {1})),
          finding(on(" 1:1:20", 62), polyphonyOver(1, {1})), polyphonyLine(1)},
         limit(0)},
        {"limit 1: only what exceeds it",
         song().noteOn(0, 60).delta(10).noteOn(0, 62).delta(10).noteOff(0, 60).noteOff(0, 62),
         {finding(on(" 1:1:10", 62), polyphonyOver(2, {2})), polyphonyLine(2)},
         limit(1)},
        {"a chord at one tick reports at its last note",
         song()
             .noteOn(0, 60)
             .noteOn(0, 64)
             .noteOn(1, 67)
             .noteOn(1, 71)
             .delta(10)
             .noteOff(0, 60)
             .noteOff(0, 64)
             .noteOff(1, 67)
             .noteOff(1, 71),
         {finding(on(" 1:1:0", 71, 100, 2), polyphonyOver(4, {2, 2})), polyphonyLine(4)},
         limit(2)},
        {"a chord split over two tracks reports at the last note of each",
         song()
             .noteOn(0, 60)
             .noteOn(0, 64)
             .noteOn(0, 67)
             .delta(10)
             .noteOff(0, 60)
             .noteOff(0, 64)
             .noteOff(0, 67)
             .track()
             .noteOn(1, 71)
             .noteOn(1, 74)
             .delta(10)
             .noteOff(1, 71)
             .noteOff(1, 74),
         {finding(on(" 1:1:0", 67), polyphonyOver(3, {3})),
          finding(on(" 1:1:0", 74, 100, 2), polyphonyOver(5, {3, 2})), polyphonyLine(5)},
         limit(2)},
        {"sustained notes count with validSustainOn",
         pedalSong(64),
         {finding(on(" 1:1:20", 62), polyphonyOver(2, {2})), polyphonyLine(2)},
         [](RunSettings& s) {
             // Both settings are needed: with a limit of 1 and validSustainOn left alone, the same
             // song gives just the summary of one note.
             s.polyphonyLimit = 1;
             s.validSustainOn = 1;
         }},
        {"notes held by the sostenuto pedal count too",
         pedalSong(66),
         {finding(on(" 1:1:20", 62), polyphonyOver(2, {2})), polyphonyLine(2)},
         [](RunSettings& s) {
             s.polyphonyLimit = 1;
             s.validSustainOn = 1;
         }},
        {"sustained notes do not count without validSustainOn",
         pedalSong(64),
         {polyphonyLine(1)},
         limit(1)},
        {"releasing one pedal keeps what the other still holds",
         song()
             .control(0, 64, 127)
             .control(0, 66, 127)
             .noteOn(0, 60)
             .delta(10)
             .noteOff(0, 60)
             .control(0, 64, 0)
             .delta(10)
             .noteOn(0, 62)
             .delta(10)
             .noteOff(0, 62),
         {finding(on(" 1:1:20", 62), polyphonyOver(2, {2})), polyphonyLine(2)},
         [](RunSettings& s) {
             // Both pedals are down when note 60 is released. Controller 64 goes up at tick 10,
             // but 66 stays down, so note 60 still counts when note 62 starts at tick 20.
             s.polyphonyLimit = 1;
             s.validSustainOn = 1;
         }},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::Polyphony}, c);
}

TEST(NoteChecks, CountsPolyphonyInVoiceElements) {
    // The columns are MSB, LSB, program, name and number of elements. The program column starts at
    // 1 while the builder starts at 0, so program(0, 0) finds the rows marked 1. The cases hold
    // plain pointers taken with get(), so this list and the next one have to outlive the loop.
    const auto voices = test::voiceList(
        "0\t0\t1\tPiano\t2\n"
        "0\t1\t1\tPiano B\t3\n"
        "127\t0\t1\tKit\t4\n"
        "8\t0\t1\tExtra\t3\n");
    // A list with nothing under MSB 0. Even the voice it does contain then counts one element
    // instead of 3.
    const auto extraOnly = test::voiceList("8\t0\t1\tExtra\t3\n");
    // One note of channel 1 under the given voice, reported at limit 0 with its count.
    auto voice = [](int msb, int lsb, int program) {
        // The bank is chosen before the program and the note comes last, so the whole choice of
        // voice is in place when the note is counted.
        return song()
            .control(0, 0, msb)
            .control(0, 32, lsb)
            .program(0, program)
            .noteOn(0, 60)
            .delta(10)
            .noteOff(0, 60);
    };
    // The count appears twice, in the finding at the note and in the closing maximum. The cases
    // using it sound a single note, so the two are equal.
    auto over = [](int n) {
        return Lines{finding(on(" 1:1:0", 60), polyphonyOver(n, {n})), polyphonyLine(n)};
    };
    struct VoiceCase {
        const char* name;
        SmfBuilder song;
        const voices::VoiceTables* voices;
        Lines findings;
        Tune tune = {};
    };
    auto limit0 = [](RunSettings& s) { s.polyphonyLimit = 0; };
    // The fallbacks differ by bank. Under MSB 0 an unlisted LSB takes the voice of LSB 0, but an
    // unlisted program counts 0, which is not above the limit of 0 and leaves just the summary.
    // MSB 127 falls back to its first voice, here 4 elements, and other banks count 1. In the
    // two-channel case Piano gives 2 and Extra adds 3, which makes 5.
    const VoiceCase cases[] = {
        {"listed voice", voice(0, 0, 0), voices.get(), over(2)},
        {"listed LSB", voice(0, 1, 0), voices.get(), over(3)},
        {"unlisted LSB of MSB 0 falls back to LSB 0", voice(0, 5, 0), voices.get(), over(2)},
        {"unlisted program of MSB 0 counts nothing",
         voice(0, 0, 1),
         voices.get(),
         {polyphonyLine(0)}},
        {"unlisted program of MSB 127 falls back to its first voice", voice(127, 0, 5),
         voices.get(), over(4)},
        {"voice of another MSB", voice(8, 0, 0), voices.get(), over(3)},
        {"unlisted voice of another MSB counts one", voice(8, 0, 1), voices.get(), over(1)},
        {"no voice list: one element a note", voice(0, 0, 0), nullptr, over(1)},
        {"a list without MSB 0 counts as no list", voice(8, 0, 0), extraOnly.get(), over(1)},
        {"two channels",
         song()
             .control(1, 0, 8)
             .noteOn(0, 60)
             .delta(10)
             .noteOn(1, 60)
             .delta(10)
             .noteOff(0, 60)
             .noteOff(1, 60),
         voices.get(),
         {finding(on(" 1:1:0", 60), polyphonyOver(2, {2})),
          finding(on(" 1:1:10", 60, 100, 2), polyphonyOver(5, {2, 3})), polyphonyLine(5)}},
        // Notes outside the selection are charged what their voice sounds;
        // the one-element rule of a missing voice list is for examined notes.
        {"a note outside the channel selection still counts",
         song().noteOn(1, 60).delta(10).noteOn(0, 60).delta(10).noteOff(1, 60).noteOff(0, 60),
         voices.get(),
         {finding(on(" 1:1:10", 60), polyphonyOver(4, {2, 2})), polyphonyLine(4)},
         [](RunSettings& s) {
             // Bit 0 of trackMask stands for channel 1, so channel 2 is left out of the
             // examination. Its Piano note still adds 2 elements, and the first examined note
             // therefore reports 4.
             s.polyphonyLimit = 0;
             s.trackSelectOn = 1;
             s.trackMask = 1;
         }},
        {"without a voice list a note outside the selection counts nothing",
         song().noteOn(1, 60).delta(10).noteOn(0, 60).delta(10).noteOff(1, 60).noteOff(0, 60),
         nullptr,
         {finding(on(" 1:1:10", 60), polyphonyOver(1, {1})), polyphonyLine(1)},
         [](RunSettings& s) {
             // The same song and selection without a voice list: the note on channel 2 adds
             // nothing, and the total is the one element of the examined note.
             s.polyphonyLimit = 0;
             s.trackSelectOn = 1;
             s.trackMask = 1;
         }},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without its own tune runs at limit 0, where any count above zero becomes a finding
        // and so can be compared.
        const Tune tune = c.tune ? c.tune : Tune(limit0);
        EXPECT_EQ(test::runChecks(c.song.bytes(), {CheckBit::Polyphony}, tune, c.voices).findings,
                  c.findings);
    }
}

// Two notes sound at tick 0, again at tick 20 and once more at tick 30, where 62 ends and 67
// starts while 65 goes on.
TEST(NoteChecks, EndsTheRunWithTheMaximumPolyphonyAndWhereItWasLastReached) {
    const auto out = test::runChecks(song()
                                         .noteOn(0, 60)
                                         .noteOn(0, 64)
                                         .delta(10)
                                         .noteOff(0, 60)
                                         .noteOff(0, 64)
                                         .delta(10)
                                         .noteOn(0, 62)
                                         .noteOn(0, 65)
                                         .delta(10)
                                         .noteOff(0, 62)
                                         .noteOn(0, 67)
                                         .delta(10)
                                         .noteOff(0, 65)
                                         .noteOff(0, 67)
                                         .bytes(),
                                     {CheckBit::Polyphony});
    EXPECT_EQ(out.findings, Lines{polyphonyLine(2)});
    EXPECT_EQ(out.textLines.back(), test::polyphonyText(2));
    EXPECT_EQ(out.song->run->ctx.polyphonyMax, 2);
    // All three peaks are equal and the position kept is the last one, so a count that matches the
    // maximum has to update the position as well.
    EXPECT_STREQ(out.song->run->ctx.polyphonyMaxPosition.data(), " 1:1:30    ");
}

TEST(NoteChecks, ReportsALowVelocity) {
    // The threshold itself is still low: with the default of 10, velocity 10 is reported and 11 is
    // not. The message quotes the note's velocity, which in these rows equals the threshold.
    const Case cases[] = {
        {"at the threshold",
         song().noteOn(0, 60, 10),
         {finding(on(" 1:1:0", 60, 10), "<WARNING>  low velocity(10)")}},
        {"above it", song().noteOn(0, 60, 11), {}},
        {"a raised threshold",
         song().noteOn(0, 60, 40),
         {finding(on(" 1:1:0", 60, 40), "<WARNING>  low velocity(40)")},
         [](RunSettings& s) { s.lowVelocity = 40; }},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::LowVelocity}, c);
}

TEST(NoteChecks, ReportsANoteOnOutsideTheRangeOfItsBank) {
    // Four notes of one channel under one bank and program, 20 ticks apart.
    auto notes = [](int channel, int msb, int program, std::initializer_list<int> keys) {
        SmfBuilder b = song();
        // A negative MSB sends neither bank nor program. The channel 10 case uses it to show the
        // bank that the channel starts with.
        if (msb >= 0)
            b.control(channel, 0, msb).program(channel, program);
        // Each key is released before the next one starts, so the keys stand at ticks 0, 20, 40
        // and 60. The position in an expected finding thus tells which key of the list was
        // refused.
        for (int key : keys)
            b.noteOn(channel, key).delta(10).noteOff(channel, key).delta(10);
        return b;
    };
    // Takes the refused keys, each with its position, in the order in which they are played.
    auto invalid = [](std::initializer_list<std::pair<const char*, int>> keys, int channel = 1) {
        Lines out;
        for (const auto& [position, key] : keys)
            out.push_back(finding(on(position, key, 100, channel), kInvalidNote));
        return out;
    };
    // The keys sit on both sides of each limit: for MSB 0, 20 and 109 are refused while 21 and 108
    // pass. Under MSB 126 the program decides too, and the range can have a hole, as with program
    // 0, where 41 and 91 pass but 42 does not. An MSB with no range of its own accepts even keys 0
    // and 127.
    const Case cases[] = {
        {"MSB 0: 21 to 108", notes(0, 0, 0, {20, 21, 108, 109}),
         invalid({{" 1:1:0", 20}, {" 1:1:60", 109}})},
        {"MSB 64: 21 to 108", notes(0, 64, 0, {20, 21, 108, 109}),
         invalid({{" 1:1:0", 20}, {" 1:1:60", 109}})},
        {"MSB 127: 13 to 84", notes(0, 127, 0, {12, 13, 84, 85}),
         invalid({{" 1:1:0", 12}, {" 1:1:60", 85}})},
        {"channel 10 starts on MSB 127", notes(9, -1, 0, {12, 13, 84, 85}),
         invalid({{" 1:1:0", 12}, {" 1:1:60", 85}}, 10)},
        {"MSB 126 program 0", notes(0, 126, 0, {36, 41, 42, 91}), invalid({{" 1:1:40", 42}})},
        {"MSB 126 program 1", notes(0, 126, 1, {42, 62, 63, 88}),
         invalid({{" 1:1:40", 63}, {" 1:1:60", 88}})},
        {"MSB 126 program 2: no note", notes(0, 126, 2, {36, 52, 60, 84}),
         invalid({{" 1:1:0", 36}, {" 1:1:20", 52}, {" 1:1:40", 60}, {" 1:1:60", 84}})},
        // No kit above program 2: a wrong kit number must not pass unseen.
        {"MSB 126 program 3: no note either", notes(0, 126, 3, {36, 60}),
         invalid({{" 1:1:0", 36}, {" 1:1:20", 60}})},
        {"another MSB: every note", notes(0, 8, 0, {0, 127}), {}},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::NoteRangeOn}, c);
}

// No check bit is needed for the velocity rule, so the first group runs with an empty set. A
// note-off with a finding has no text line, whereas a note-on with a finding keeps its own.
TEST(NoteChecks, JudgesTheVelocityAndRangeOfANoteOff) {
    // Velocity 0 is judged by the status byte: a note-on with velocity 0 ends the key without a
    // finding, while a real note-off with 0 is reported. With dispChannelNumber the second bad
    // note-off of channel 1 gets neither a finding nor a line. A note-off for a key that is not
    // sounding leaves no trace at all.
    const LinesCase cases[] = {
        {"8n velocity 0",
         song().noteOn(0, 60).delta(10).noteOff(0, 60, 0),
         {finding(off(" 1:1:10", 60, 0), kNoteOffVelocity)},
         {on(" 1:1:0", 60)}},
        {"9n velocity 0",
         song().noteOn(0, 60).delta(10).noteOn(0, 60, 0),
         {},
         {on(" 1:1:0", 60), off(" 1:1:10", 60, 0)}},
        {"8n velocity 64",
         song().noteOn(0, 60).delta(10).noteOff(0, 60),
         {},
         {on(" 1:1:0", 60), off(" 1:1:10", 60)}},
        {"every time without dispChannelNumber",
         song().noteOn(0, 60).noteOn(0, 62).delta(10).noteOff(0, 60, 100).noteOff(0, 62, 100),
         {finding(off(" 1:1:10", 60, 100), kNoteOffVelocity),
          finding(off(" 1:1:10", 62, 100), kNoteOffVelocity)},
         {on(" 1:1:0", 60), on(" 1:1:0", 62)}},
        {"once per channel with dispChannelNumber",
         song()
             .noteOn(0, 60)
             .noteOn(0, 62)
             .noteOn(15, 60)
             .delta(10)
             .noteOff(0, 60, 0)
             .noteOff(0, 62, 0)
             .noteOff(15, 60, 0),
         {finding(off(" 1:1:10", 60, 0), kNoteOffVelocity + " (ch=1)"),
          finding(off(" 1:1:10", 60, 0, 16), kNoteOffVelocity + " (ch=16)")},
         {on(" 1:1:0", 60), on(" 1:1:0", 62), on(" 1:1:0", 60, 100, 16)},
         [](RunSettings& s) { s.dispChannelNumber = 1; }},
        {"a key that is not sounding",
         song().noteOn(0, 62).delta(10).noteOff(0, 60, 0),
         {},
         {on(" 1:1:0", 62)}},
    };
    for (const LinesCase& c : cases)
        expectFindingsAndLines({}, c);

    // The note-off of key 109 breaks two rules at once, range and velocity. The range finding wins
    // and the velocity one is not added.
    const LinesCase ranges[] = {
        {"out of range: message 25 in place of the line and of message 80",
         song().noteOn(0, 109).delta(10).noteOff(0, 109, 0).noteOn(0, 60).delta(10).noteOff(0, 60),
         {finding(off(" 1:1:10", 109, 0), kInvalidNote)},
         {on(" 1:1:0", 109), on(" 1:1:10", 60), off(" 1:1:20", 60)}},
    };
    for (const LinesCase& c : ranges)
        expectFindingsAndLines({CheckBit::NoteRangeOff}, c);
}

// The finding is attached to the note-on, although the length is not known before the matching
// note-off.
TEST(NoteChecks, ReportsANoteEndedWithinTheShortDuration) {
    auto length = [](int division, int ticks) {
        return song(division).noteOn(0, 60).delta(ticks).noteOff(0, 60);
    };
    const Lines shortNote{finding(on(" 1:1:0", 60), kShortDuration)};
    // The limit is inclusive and grows with the division above 480: 960 / 480 x 10 gives 20 ticks.
    // Below 480 it does not shrink, so at 96 it is still 10. The note-off has to be in the same
    // track and match both key and channel. In the running-status row the bytes 60 and 0 repeat
    // the note-on status, which makes them a velocity-0 end of the note.
    const Case cases[] = {
        {"10 of 10 at division 480", length(480, 10), shortNote},
        {"11 of 10 at division 480", length(480, 11), {}},
        {"10 ticks at division 96", length(96, 10), shortNote},
        {"11 ticks at division 96", length(96, 11), {}},
        {"20 ticks at division 960", length(960, 20), shortNote},
        {"21 ticks at division 960", length(960, 21), {}},
        {"ended by a velocity-0 note-on", song().noteOn(0, 60).delta(5).noteOn(0, 60, 0),
         shortNote},
        {"a note-off of another key or channel",
         song().noteOn(0, 60).delta(5).noteOff(0, 62).noteOff(1, 60).delta(50).noteOff(0, 60),
         {}},
        {"the note-off in another track", song().noteOn(0, 60).track().delta(5).noteOff(0, 60), {}},
        {"no note-off before the track's end", song().noteOn(0, 60).delta(5).noteOn(0, 62), {}},
        {"a note-off under running status", song().noteOn(0, 60).delta(5).raw({60, 0}), shortNote},
        {"a track without End of Track", length(480, 10).noEndOfTrack(), shortNote},
        {"the channel's switch off",
         length(480, 10),
         {},
         [](RunSettings& s) { s.shortDurationTracks[0] = 0; }},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::ShortDuration}, c);
}

// All five checks are switched on so that the silence of the first case means something: its notes
// are soft, out of range, overlapping and short, and still nothing is reported.
TEST(NoteChecks, FollowsEveryNoteButJudgesOnlyTheExaminedOnes) {
    struct SelectionCase {
        const char* name;
        SmfBuilder song;
        Tune tune;
        Lines findings;
        Lines textLines;
    };
    const SelectionCase cases[] = {
        {"a channel that is not selected",
         song().noteOn(1, 109, 5).delta(10).noteOn(1, 109, 5).delta(5).noteOff(1, 109, 0).noteOff(
             1, 109, 0),
         [](RunSettings& s) {
             // Selects channel 1 alone. The notes are on channel 2, so they draw neither findings
             // nor text lines.
             s.trackSelectOn = 1;
             s.trackMask = 1;
         },
         {},
         {kTimeSignatureLine}},
        {"a note before the measure range still sounds",
         song().noteOn(0, 60).delta(1920).noteOn(0, 60).delta(100).noteOff(0, 60).noteOff(0, 60),
         [](RunSettings& s) {
             // The first note lies in measure 1 and gets no line, but it is still remembered as
             // sounding. The note-on at tick 1920, which is 2:1:0, can therefore quote 1:1:0. The
             // time signature line is missing from the expected text for the same reason as the
             // first note's.
             s.measureRangeOn = 1;
             s.measureFrom = 2;
         },
         {finding(on(" 2:1:0", 60), multipleNote(" 1:1:0", 60))},
         {on(" 2:1:0", 60), off(" 2:1:100", 60), off(" 2:1:100", 60)}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CheckOutput out =
            test::runChecks(c.song.bytes(),
                            {CheckBit::MultipleNoteOn, CheckBit::LowVelocity, CheckBit::NoteRangeOn,
                             CheckBit::NoteRangeOff, CheckBit::ShortDuration},
                            c.tune);
        EXPECT_EQ(out.findings, c.findings);
        EXPECT_EQ(out.textLines, c.textLines);
    }
}

// The required distance is division / 480 ticks, and a bend is too close when it is nearer than
// that. At 960 two ticks are required, so one tick before the note is reported. At 480 one tick is
// enough, and only a bend at the note's own tick is.
TEST(NoteChecks, ReportsAPitchBendJustBeforeANoteOnWithTheBendsLine) {
    // The last two fields are the data bytes in the order in which pitchBend() takes them.
    const std::string bend = at(" 1:1:0", "PBnd\t1Ch\t0\t64");
    // A bend gets a text line only together with a finding. When a later note-on causes the
    // finding, the bend's line comes just before the note's. When the bend follows the note at the
    // same tick, the bend causes it and its line comes after. A second note of the chord must not
    // report the same bend again.
    const LinesCase cases[] = {
        {"one tick before at division 960",
         song(960).pitchBend(0, 0, 64).delta(1).noteOn(0, 60).delta(10).noteOff(0, 60),
         {finding(bend, kBendNearNote)},
         {bend, on(" 1:1:1", 60), off(" 1:1:11", 60)}},
        {"one tick before at division 480: not close, and no line",
         song(480).pitchBend(0, 0, 64).delta(1).noteOn(0, 60).delta(10).noteOff(0, 60),
         {},
         {on(" 1:1:1", 60), off(" 1:1:11", 60)}},
        {"at the note's tick",
         song(480).pitchBend(0, 0, 64).noteOn(0, 60),
         {finding(bend, kBendNearNote)},
         {bend, on(" 1:1:0", 60)}},
        {"just after the note: the bend's own finding",
         song(480).noteOn(0, 60).pitchBend(0, 0, 64),
         {finding(bend, kBendNearNote)},
         {on(" 1:1:0", 60), bend}},
        {"a bend of another channel",
         song(960).pitchBend(1, 0, 64).delta(1).noteOn(0, 60),
         {},
         {on(" 1:1:1", 60)}},
        {"once for a chord after the bend",
         song(960).pitchBend(0, 0, 64).delta(1).noteOn(0, 60).noteOn(0, 64),
         {finding(bend, kBendNearNote)},
         {bend, on(" 1:1:1", 60), on(" 1:1:1", 64)}},
    };
    for (const LinesCase& c : cases)
        expectFindingsAndLines({CheckBit::PitchBend}, c);
}

TEST(NoteChecks, ReportsAPedalPressedJustBeforeANoteOff) {
    // Note 60 from tick 0, the pedal at tick 100, the note-off `gap` ticks later.
    auto pedal = [](int division, int controller, int gap, int key = 60) {
        return song(division)
            .noteOn(0, 60)
            .noteOn(0, 62)
            .delta(100)
            .control(0, controller, 127)
            .delta(static_cast<std::uint32_t>(gap))
            .noteOff(0, key);
    };
    // Shared by the sustain cases at division 480, where tick 100 lies in the first beat. The
    // cases at 96 need another position, since tick 100 is 1:2:4 there.
    const std::string sustain = at(" 1:1:100", "Ctrl\t1Ch\t#64\t127");
    // The distance required is 5 x division / 480 ticks. At 480 a gap of 4 is too small and 5
    // passes, while at 96 the requirement shrinks to a single tick, so just a gap of 0 is
    // reported. The finding quotes the pedal's line, and the message names the note-off by
    // position and key. A note-off whose key is not sounding does not count.
    const Case cases[] = {
        {"sustain 4 ticks before at division 480",
         pedal(480, 64, 4),
         {finding(sustain, kSustainNearNoteOff + " 1:1:104    Note#60)")}},
        {"sustain 5 ticks before at division 480", pedal(480, 64, 5), {}},
        {"sostenuto 4 ticks before at division 480",
         pedal(480, 66, 4),
         {finding(at(" 1:1:100", "Ctrl\t1Ch\t#66\t127"),
                  kSostenutoNearNoteOff + " 1:1:104    Note#60)")}},
        {"sustain at the note-off's tick at division 96",
         pedal(96, 64, 0),
         {finding(at(" 1:2:4", "Ctrl\t1Ch\t#64\t127"),
                  kSustainNearNoteOff + " 1:2:4      Note#60)")}},
        {"sustain a tick before at division 96", pedal(96, 64, 1), {}},
        {"a note-off of a key that is not sounding", pedal(480, 64, 4, 64), {}},
        {"another key's note-off names its own key",
         pedal(480, 64, 4, 62),
         {finding(sustain, kSustainNearNoteOff + " 1:1:104    Note#62)")}},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::ControlChange}, c);
}

TEST(NoteChecks, OnlyTheSustainPedalIsJudgedRightAfterANoteOff) {
    // The note-off is at tick 100 and the pedal one tick later, well within the 5 ticks that are
    // required at division 480.
    auto after = [](int controller) {
        return song().noteOn(0, 60).delta(100).noteOff(0, 60).delta(1).control(0, controller, 127);
    };
    // The message names the earlier note-off at tick 100. In this direction it has one more space
    // between the position and "Note#" than when the pedal comes first, so the two texts cannot
    // share one literal.
    const Case cases[] = {
        {"sustain",
         after(64),
         {finding(at(" 1:1:101", "Ctrl\t1Ch\t#64\t127"),
                  kSustainNearNoteOff + " 1:1:100     Note#60)")}},
        {"sostenuto", after(66), {}},
    };
    for (const Case& c : cases)
        expectFindings({CheckBit::ControlChange}, c);
}

TEST(NoteChecks, ReportsASystemExclusiveAtTheTickOfANoteOn) {
    // The leading F0 is left out of both messages, because the builder adds it: the text line of
    // such an event begins with F0.
    const Bytes other = hex("43 10 4C 08 00 07 01 F7");
    const Bytes masterVolume = hex("7F 7F 04 01 00 64 F7");
    // No check bit is needed for these findings. They are attached to the note-on, so the SysEx
    // has to come first at that tick, in the same track or in an earlier one. One that follows the
    // note, or precedes it by a single tick, is not reported. The master volume message is told
    // apart from others and gets its own text.
    const Case cases[] = {
        {"SysEx before the note",
         song().sysex(other).noteOn(0, 60),
         {finding(on(" 1:1:0", 60), kSysExAtSameTick)}},
        {"master volume before the note",
         song().sysex(masterVolume).noteOn(0, 60),
         {finding(on(" 1:1:0", 60), kMasterVolumeNearNote)}},
        {"master volume in an earlier track",
         song().sysex(masterVolume).track().noteOn(0, 60),
         {finding(on(" 1:1:0", 60), kMasterVolumeNearNote)}},
        {"SysEx a tick before", song().sysex(other).delta(1).noteOn(0, 60), {}},
        {"SysEx after the note at its tick", song().noteOn(0, 60).sysex(masterVolume), {}},
    };
    for (const Case& c : cases)
        expectFindings({}, c);
}

TEST(NoteChecks, ReportsTheFindingsOfANoteOnInOrderAndWritesEachLineOnce) {
    // At division 960: key 109 (out of range) sounding from tick 0; a pitch
    // bend at 99; at 100 a SysEx and key 109 again, soft, ended 10 ticks later.
    const LinesCase c = {
        "every finding of one note-on",
        song(960)
            .noteOn(0, 109)
            .delta(99)
            .pitchBend(0, 0, 64)
            .delta(1)
            .sysex(hex("43 10 4C 08 00 07 01 F7"))
            .noteOn(0, 109, 5)
            .delta(10)
            .noteOff(0, 109)
            .delta(10)
            .noteOff(0, 109),
        {finding(on(" 1:1:0", 109), kInvalidNote),
         finding(at(" 1:1:99", "PBnd\t1Ch\t0\t64"), kBendNearNote),
         finding(on(" 1:1:100", 109, 5), multipleNote(" 1:1:0", 109)),
         finding(on(" 1:1:100", 109, 5), polyphonyOver(2, {2})),
         finding(on(" 1:1:100", 109, 5), "<WARNING>  low velocity(5)"),
         finding(on(" 1:1:100", 109, 5), kInvalidNote),
         finding(on(" 1:1:100", 109, 5), kSysExAtSameTick),
         finding(on(" 1:1:100", 109, 5), kShortDuration), polyphonyLine(2)},
        {on(" 1:1:0", 109), at(" 1:1:100", "SysEx\tF0 43 10 4C 08 00 07 01 F7 "),
         at(" 1:1:99", "PBnd\t1Ch\t0\t64"), on(" 1:1:100", 109, 5), off(" 1:1:110", 109),
         off(" 1:1:120", 109), test::polyphonyText(2)},
        [](RunSettings& s) { s.polyphonyLimit = 1; },
    };
    // The range check for note-offs is not switched on here, so the two note-offs of key 109 are
    // listed as plain lines without a finding.
    expectFindingsAndLines({CheckBit::Polyphony, CheckBit::MultipleNoteOn, CheckBit::NoteRangeOn,
                            CheckBit::LowVelocity, CheckBit::PitchBend, CheckBit::ShortDuration},
                           c);
}

}  // namespace
}  // namespace vormel
