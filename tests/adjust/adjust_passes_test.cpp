/*
 * Checks the adjust passes in two ways. The tables of cases build whole song files, run one switch
 * at a time through runAdjust in a temporary folder, and compare the written copy byte for byte
 * with the wanted one. The random test calls three of the passes directly on a song in memory and
 * compares each result with plain functions on an array of events, which search by simple loops
 * and so are easy to check by reading. There the song and its reference go through the same passes
 * in the same order, each pass working on what the one before it left.
 */
#include "adjust/adjust_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "adjust/adjust_run.h"
#include "adjust/smf_file.h"
#include "support/adjust_song_builder.h"

using namespace vormel::adjust;
using namespace vormel::core;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::Bytes;
using test::TrackData;
using Switch = std::int16_t RunSettings::*;

// The payload must bring its own closing F7, because the count covers that byte too: the eight
// bytes 43 10 4C 00 00 7E 00 F7 come out as F0 08 followed by those eight.
Bytes sysEx(std::initializer_list<std::uint8_t> payload) {
    Bytes b = {0xF0};
    test::appendVarLen(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload);
    return b;
}

// Runs one pass through runAdjust on a song file; the bytes written, if any.
std::optional<Bytes> adjusted(Switch pass, const Bytes& song) {
    // Each call has a folder of its own, so the directory listings below show exactly what this
    // one run left behind.
    test::TempDir dir;
    const std::string input = dir.file("TEST.MID");
    test::writeFileBytes(input, song);
    RunSettings run;
    // The switch is a pointer to a member of RunSettings, so one table can name a different pass
    // in each row.
    run.*pass = 1;
    run.outputFolder = dir.folder();
    MemoryObserver observer;
    const AdjustOutcome outcome = runAdjust(input, run, observer);
    EXPECT_EQ(observer.boxes, std::vector<std::string>{});
    // The input must come through unchanged whether or not a copy is written.
    EXPECT_EQ(test::readFileBytes(input), song);
    if (outcome.status != AdjustStatus::Written) {
        // Unchanged is the only other status accepted, and then the folder may hold nothing but
        // the input. Any other status fails here, although the function still returns nothing as
        // for an unchanged song.
        EXPECT_EQ(outcome.status, AdjustStatus::Unchanged);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"TEST.MID"});
        return std::nullopt;
    }
    EXPECT_EQ(outcome.outputPath, dir.file("TEST$.MID"));
    // The names are compared in order: '$' (0x24) sorts before '.' (0x2E), so the copy comes ahead
    // of the input.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"TEST$.MID", "TEST.MID"}));
    const Bytes out = test::readFileBytes(outcome.outputPath);
    SmfSong again;
    EXPECT_EQ(readSongBytes(out, again), ReadResult::Ok);  // the copy stays readable
    return out;
}

// Both songs are complete files, so a wrong delta time, chunk length or SysEx count shows up as
// well as a wrong event.
struct PassCase {
    const char* name;
    Switch pass;
    Bytes in;
    std::optional<Bytes> want;  // nothing: no file written
};

void expectCases(const std::vector<PassCase>& cases) {
    for (const PassCase& c : cases) {
        // The trace puts the case name into a failure message; without it a mismatch would show
        // only two rows of bytes. EXPECT lets the remaining cases run after a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adjusted(c.pass, c.in), c.want);
    }
}

constexpr Switch kNotes = &RunSettings::adjustMultipleNotes;
constexpr Switch kControlNoteOn = &RunSettings::adjustControlNoteOn;
constexpr Switch kSameTick = &RunSettings::adjustControlSameTick;
constexpr Switch kDevice = &RunSettings::adjustSysExDevice;
constexpr Switch kVolume = &RunSettings::adjustMasterVolume;
constexpr Switch kEndOfExclusive = &RunSettings::adjustEndOfExclusive;

// The first number of each event is the time since the event before it. In the second case strikes
// at 0 and 240 have ends at 300 and 480: the end at 300 moves to 239, one tick before the second
// strike, and the end at 480 closes that strike. The moved end keeps its own form, a note-on with
// velocity 0. Where an end leaves the tail of a track, the end of track keeps its tick, hence
// end(60) in the third case.
TEST(AdjustPasses, MultipleNotes) {
    expectCases({
        {"a note struck twice at one tick becomes one with the louder velocity", kNotes,
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 80})
                           .ev(0, {0x90, 60, 100})
                           .ev(240, {0x80, 60, 0})
                           .ev(240, {0x80, 60, 0})
                           .end()),
         test::format0(TrackData().ev(0, {0x90, 60, 100}).ev(480, {0x80, 60, 0}).end())},
        {"a note struck again before its end ends one tick before", kNotes,
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 100})
                           .ev(240, {0x90, 60, 100})
                           .ev(60, {0x90, 60, 0})
                           .ev(180, {0x80, 60, 0})
                           .end()),
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 100})
                           .ev(239, {0x90, 60, 0})
                           .ev(1, {0x90, 60, 100})
                           .ev(240, {0x80, 60, 0})
                           .end())},
        {"the moved end goes after the other events of its tick", kNotes,
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 100})
                           .ev(239, {0xB0, 7, 100})
                           .ev(0, {0x90, 64, 100})
                           .ev(1, {0x90, 60, 100})
                           .ev(60, {0x80, 60, 0})
                           .end()),
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 100})
                           .ev(239, {0xB0, 7, 100})
                           .ev(0, {0x90, 64, 100})
                           .ev(0, {0x80, 60, 0})
                           .ev(1, {0x90, 60, 100})
                           .end(60))},
        {"division 1920 ends the note four ticks before", kNotes,
         test::smf(0, 1920,
                   {TrackData()
                        .ev(0, {0x90, 60, 100})
                        .ev(240, {0x90, 60, 100})
                        .ev(60, {0x80, 60, 0})
                        .ev(180, {0x80, 60, 0})
                        .end()}),
         test::smf(0, 1920,
                   {TrackData()
                        .ev(0, {0x90, 60, 100})
                        .ev(236, {0x80, 60, 0})
                        .ev(4, {0x90, 60, 100})
                        .ev(240, {0x80, 60, 0})
                        .end()})},
        {"another channel or note is another key", kNotes,
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 100})
                           .ev(0, {0x91, 60, 100})
                           .ev(0, {0x90, 61, 100})
                           .ev(240, {0x80, 60, 0})
                           .ev(0, {0x81, 60, 0})
                           .ev(0, {0x80, 61, 0})
                           .end()),
         std::nullopt},
        // With no note-off left the strike at the same tick is still merged,
        // and a later strike is left alone.
        {"without note-off a strike at the same tick merges", kNotes,
         test::format0(TrackData().ev(0, {0x90, 60, 100}).ev(0, {0x90, 60, 50}).end(480)),
         test::format0(TrackData().ev(0, {0x90, 60, 100}).end(480))},
        {"without note-off a later strike stays", kNotes,
         test::format0(TrackData().ev(0, {0x90, 60, 100}).ev(10, {0x90, 60, 50}).end(480)),
         std::nullopt},
    });
}

// In the first case controller 7 stands at tick 480 with note-ons at 480 and 479, so it steps down
// twice to 478. There it goes behind controller 10, which was at that tick already. In the last
// case the program change moves from 1 to 0 and stays there despite the note-on at 0, since there
// is no earlier tick.
TEST(AdjustPasses, ControlNoteOn) {
    expectCases({
        {"a controller on two note-on ticks moves to the tick before them", kControlNoteOn,
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(478, {0xB0, 10, 64})
                           .ev(1, {0x90, 62, 100})
                           .ev(1, {0xB0, 7, 100})
                           .ev(0, {0x90, 60, 100})
                           .end()),
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(478, {0xB0, 10, 64})
                           .ev(0, {0xB0, 7, 100})
                           .ev(1, {0x90, 62, 100})
                           .ev(1, {0x90, 60, 100})
                           .end())},
        // The controller keeps its place in the list; its new tick must
        // still reach the file.
        {"a controller that moves in time only", kControlNoteOn,
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(480, {0xB0, 7, 100})
                           .ev(0, {0x90, 60, 100})
                           .end()),
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(479, {0xB0, 7, 100})
                           .ev(1, {0x90, 60, 100})
                           .end())},
        {"a note-on of another channel does not move a controller", kControlNoteOn,
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(480, {0xB1, 7, 100})
                           .ev(0, {0x90, 60, 100})
                           .end()),
         std::nullopt},
        {"SysEx moves from a note-on of any channel", kControlNoteOn,
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(480, sysEx({0x43, 0x10, 0x4C, 0, 0, 0x7E, 0, 0xF7}))
                           .ev(0, {0x95, 60, 100})
                           .end()),
         test::format0(TrackData()
                           .ev(0, {0x90, 50, 100})
                           .ev(479, sysEx({0x43, 0x10, 0x4C, 0, 0, 0x7E, 0, 0xF7}))
                           .ev(1, {0x95, 60, 100})
                           .end())},
        {"events at tick 0, meta, F7 and notes never move", kControlNoteOn,
         test::format0(TrackData()
                           .ev(0, {0xB0, 7, 100})
                           .ev(0, {0x90, 60, 100})
                           .ev(480, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
                           .ev(0, {0xF7, 0x01, 0xF7})
                           .ev(0, {0x80, 60, 0})
                           .ev(0, {0x90, 62, 100})
                           .end()),
         std::nullopt},
        {"a controller walking down to tick 0 stops there", kControlNoteOn,
         test::format0(
             TrackData().ev(0, {0x90, 50, 100}).ev(1, {0x90, 51, 100}).ev(0, {0xC0, 5}).end()),
         test::format0(
             TrackData().ev(0, {0x90, 50, 100}).ev(0, {0xC0, 5}).ev(1, {0x90, 51, 100}).end(0))},
    });
}

// Of the reference's inputs, the last of a set of repeats stays.
TEST(AdjustPasses, ControlOnSameTick) {
    // The two tempos differ only in their value, 500000 and 400000 microseconds per quarter note,
    // so the surviving one can be told from the bytes.
    const Bytes tempo1 = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    const Bytes tempo2 = {0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80};
    // Header and lyric share status, type and length; only the text tells them apart. A rule that
    // looked at the type alone would drop the first of them.
    const Bytes ujHeader = {0xFF, 0x01, 0x06, 'U', 'J', 'h', 'd', ':', '1'};
    const Bytes ujLyric = {0xFF, 0x01, 0x06, 'U', 'J', 'l', 'n', ':', 'J'};
    expectCases({
        {"two controller-7 events at one tick", kSameTick,
         test::format0(
             TrackData().ev(0, {0xB0, 7, 100}).ev(0, {0xB0, 10, 64}).ev(0, {0xB0, 7, 90}).end()),
         test::format0(TrackData().ev(0, {0xB0, 10, 64}).ev(0, {0xB0, 7, 90}).end())},
        {"controllers of other numbers, channels or ticks stay", kSameTick,
         test::format0(
             TrackData().ev(0, {0xB0, 7, 100}).ev(0, {0xB1, 7, 90}).ev(1, {0xB0, 7, 90}).end()),
         std::nullopt},
        {"program, pressure and pitch bend keep the last per channel", kSameTick,
         test::format0(TrackData()
                           .ev(0, {0xC0, 1})
                           .ev(0, {0xE0, 0, 64})
                           .ev(0, {0xD0, 5})
                           .ev(0, {0xA0, 60, 5})
                           .ev(0, {0xC0, 2})
                           .ev(0, {0xE0, 0, 70})
                           .ev(0, {0xD0, 6})
                           .ev(0, {0xA0, 61, 6})
                           .end()),
         test::format0(TrackData()
                           .ev(0, {0xC0, 2})
                           .ev(0, {0xE0, 0, 70})
                           .ev(0, {0xD0, 6})
                           .ev(0, {0xA0, 61, 6})
                           .end())},
        {"two tempo events at one tick in one track", kSameTick,
         test::format0(TrackData().ev(0, tempo1).ev(0, tempo2).end()),
         test::format0(TrackData().ev(0, tempo2).end())},
        {"tempo events of two source tracks both stay", kSameTick,
         test::smf(1, 480, {TrackData().ev(0, tempo1).end(), TrackData().ev(0, tempo2).end()}),
         std::nullopt},
        // Deleting a different text would lose the UJ header.
        {"different texts at one tick both stay", kSameTick,
         test::format0(TrackData().ev(0, ujHeader).ev(0, ujLyric).end()), std::nullopt},
        {"a repeated text goes", kSameTick,
         test::format0(TrackData().ev(0, ujHeader).ev(0, ujHeader).end()),
         test::format0(TrackData().ev(0, ujHeader).end())},
        {"parameter changes of one address", kSameTick,
         test::format0(TrackData()
                           .ev(0, sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7}))
                           .ev(0, sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x02, 0x40, 0xF7}))
                           .ev(0, sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x05, 0xF7}))
                           .end()),
         test::format0(TrackData()
                           .ev(0, sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x02, 0x40, 0xF7}))
                           .ev(0, sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x05, 0xF7}))
                           .end())},
        {"master volume messages", kSameTick,
         test::format0(TrackData()
                           .ev(0, sysEx({0x7F, 0x7F, 0x04, 0x01, 0x11, 0x40, 0xF7}))
                           .ev(0, sysEx({0x7F, 0x7F, 0x04, 0x01, 0x11, 0x7F, 0xF7}))
                           .end()),
         test::format0(TrackData().ev(0, sysEx({0x7F, 0x7F, 0x04, 0x01, 0x11, 0x7F, 0xF7})).end())},
        {"other SysEx only when equal throughout", kSameTick,
         test::format0(TrackData()
                           .ev(0, sysEx({0x41, 0x10, 0x42, 0x12, 0xF7}))
                           .ev(0, sysEx({0x41, 0x10, 0x42, 0x13, 0xF7}))
                           .ev(0, sysEx({0x41, 0x10, 0x42, 0x12, 0xF7}))
                           .end()),
         test::format0(TrackData()
                           .ev(0, sysEx({0x41, 0x10, 0x42, 0x13, 0xF7}))
                           .ev(0, sysEx({0x41, 0x10, 0x42, 0x12, 0xF7}))
                           .end())},
        {"notes and F7 events are never repeats", kSameTick,
         test::format0(TrackData()
                           .ev(0, {0x90, 60, 100})
                           .ev(0, {0x90, 60, 100})
                           .ev(0, {0xF7, 0x01, 0xF7})
                           .ev(0, {0xF7, 0x01, 0xF7})
                           .end()),
         std::nullopt},
    });
}

// The message carries device number 3, a doubled end byte and an equal twin at the same tick,
// which gives the device, end byte and same-tick passes something to act on if they ignored its
// length.
TEST(AdjustPasses, LongSysExIsNeverTouched) {
    // F0, count 1024 in two bytes, 43 13 4C ... F7 F7: 1027 bytes.
    Bytes longSysEx(1027, 0x01);
    // 88 00 is a variable-length count: the low seven bits of 0x88 give 8, and 8 * 128 + 0 = 1024.
    // With F0 and the two count bytes that makes 1027.
    const std::uint8_t head[] = {0xF0, 0x88, 0x00, 0x43, 0x13, 0x4C};
    std::copy(std::begin(head), std::end(head), longSysEx.begin());
    longSysEx[1025] = longSysEx[1026] = 0xF7;
    const Bytes song = test::format0(TrackData().ev(0, longSysEx).ev(0, longSysEx).end());
    for (Switch pass : {kSameTick, kDevice, kVolume, kEndOfExclusive})
        EXPECT_EQ(adjusted(pass, song), std::nullopt);
}

// Where a repair changes the length, the count byte must follow. Dropping two of three end bytes
// takes it from 7 to 5, and turning the eight-byte RQ volume into the universal form takes it from
// 8 to 7, with the volume 0x64 carried over.
TEST(AdjustPasses, SysExRepairs) {
    const Bytes rqSystemOn = sysEx({0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    expectCases({
        {"a device number other than 0", kDevice,
         test::format0(
             TrackData().ev(0, sysEx({0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})).end()),
         test::format0(TrackData().ev(0, rqSystemOn).end())},
        {"device number 0 and other makers stay", kDevice,
         test::format0(TrackData().ev(0, rqSystemOn).ev(0, sysEx({0x41, 0x13, 0x4C, 0xF7})).end()),
         std::nullopt},
        {"the RQ master volume becomes the universal one", kVolume,
         test::format0(
             TrackData().ev(0, {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x64, 0xF7}).end()),
         test::format0(
             TrackData().ev(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x11, 0x64, 0xF7}).end())},
        {"a universal master volume without its end byte", kVolume,
         test::format0(
             TrackData().ev(0, {0xF0, 0x08, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0x00, 0xF7}).end()),
         test::format0(
             TrackData().ev(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7}).end())},
        {"a proper universal master volume stays", kVolume,
         test::format0(
             TrackData().ev(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7}).end()),
         std::nullopt},
        {"three end bytes become one", kEndOfExclusive,
         test::format0(
             TrackData().ev(5, {0xF0, 0x07, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0xF7, 0xF7}).end()),
         test::format0(TrackData().ev(5, {0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7}).end())},
        {"one end byte stays", kEndOfExclusive, test::format0(TrackData().ev(0, rqSystemOn).end()),
         std::nullopt},
    });
}

// The rules as stated, one event at a time in a plain array: the reference
// the passes must match on any song in tick order.
struct RefEvent {
    // Absolute time from the start of the song, not the delta time used by the track builder.
    std::uint32_t tick;
    Bytes bytes;
    // The source track of the event. Only the meta rule of refControlSameTick looks at it.
    std::uint8_t track;
    // A scratch flag with two uses: refControlNoteOn marks events that got a new tick and clears
    // each mark while placing them, refControlSameTick marks events to delete. Both leave no mark
    // behind, so the passes can follow each other on one song.
    bool marked = false;
};
using RefSong = std::vector<RefEvent>;

// A note-on with velocity 0 ends a note, so it does not count as a strike. The status is tested
// first, so the third byte is read only for a note message, which has one.
bool refOn(const RefEvent& e) {
    return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0;
}
// Takes strikes and both forms of note end, so a refNote that is not refOn is an end.
bool refNote(const RefEvent& e) {
    return (e.bytes[0] & 0xF0) == 0x90 || (e.bytes[0] & 0xF0) == 0x80;
}

// ct is the distance in ticks to keep between the end of a note and the next strike of the same
// key. The events must be in tick order.
void refMultipleNotes(RefSong& ev, std::uint32_t ct) {
    for (std::size_t j = 0; j < ev.size(); ++j) {
        // Runs again for the same j after each merge, so any number of strikes at one tick
        // collapse into one: velocities 80, 100 and 50 leave a single strike with 100.
        for (;;) {
            if (!refOn(ev[j]))
                break;
            const RefEvent& e1 = ev[j];
            // g is the next strike of the same channel and note, h the first end after event j.
            // The search stops at h, so a strike found after j lies before that end, and g < h
            // whenever both are set.
            std::optional<std::size_t> g, h;
            for (std::size_t k = j + 1; k < ev.size(); ++k) {
                if (!refNote(ev[k]) || (ev[k].bytes[0] & 0x0F) != (e1.bytes[0] & 0x0F) ||
                    ev[k].bytes[1] != e1.bytes[1])
                    continue;
                if (refOn(ev[k])) {
                    if (!g)
                        g = k;
                } else {
                    h = k;
                    break;
                }
            }
            // The note ends before it is struck again, or is not struck again at all, so there is
            // nothing to merge or shorten.
            if (!g)
                break;
            if (ev[*g].tick == e1.tick) {
                ev[j].bytes[2] = std::max(ev[j].bytes[2], ev[*g].bytes[2]);
                // The merged strike takes one end with it. The earlier end goes, so with ends at
                // 240 and 480 the note lasts until 480. Erasing h before g keeps index g valid, as
                // h is the larger one.
                if (h)
                    ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(*h));
                ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(*g));
                continue;
            }
            if (h) {
                RefEvent off = ev[*h];
                // The subtraction is done in 64 bits because an unsigned tick would wrap below 0.
                // The end never falls before its own strike: with strikes at 10 and 11 and ct 2,
                // 11 - 2 = 9 is raised to 10.
                off.tick = static_cast<std::uint32_t>(
                    std::max<std::int64_t>(std::int64_t{ev[*g].tick} - ct, e1.tick));
                ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(*h));
                // g still points at the second strike, because the erased end lay behind it.
                // Walking back only over later ticks puts the end behind all events of its new
                // tick. The walk cannot pass event j, whose tick is not later than that of the
                // end.
                std::ptrdiff_t d = static_cast<std::ptrdiff_t>(*g) - 1;
                while (d >= 0 && ev[d].tick > off.tick)
                    --d;
                ev.insert(ev.begin() + d + 1, off);
            }
            break;
        }
    }
}

// Moves are made in two steps: first each event gets its new tick while the list order stays as it
// is, then the marked events are put in their places. ct is the size of one step back.
void refControlNoteOn(RefSong& ev, std::uint32_t ct) {
    // Note-ons are looked up in this copy. The loop changes only the ticks of kinds A0 to F0, so
    // the note-on ticks in it hold throughout.
    const RefSong snapshot = ev;
    std::optional<std::size_t> lowest;
    for (std::size_t p = ev.size(); p-- > 0;) {
        RefEvent& e = ev[p];
        // Channel messages lose their channel, while F0, F7 and FF keep the whole byte. The range
        // test below can then keep F0 and turn away F7 and FF, which a plain mask would make equal
        // to F0.
        const std::uint8_t kind = e.bytes[0] < 0xF0 ? e.bytes[0] & 0xF0 : e.bytes[0];
        if (kind < 0xA0 || kind > 0xF0 || e.tick == 0)
            continue;
        std::int64_t t = e.tick;
        auto noteOnAt = [&](std::int64_t tick) {
            for (const RefEvent& s : snapshot)
                if (refOn(s) && s.tick == tick &&
                    (kind == 0xF0 || (s.bytes[0] & 0x0F) == (e.bytes[0] & 0x0F)))
                    return true;
            return false;
        };
        // Steps back until a tick has no note-on that matters: of the same channel for a channel
        // message, of any channel for SysEx. With ct 1 and note-ons at 479 and 480, an event at
        // 480 ends at 478. At tick 0 the walk stops even if a note-on is there.
        while (t > 0 && noteOnAt(t))
            t = std::max<std::int64_t>(0, t - ct);
        if (t != e.tick) {
            e.tick = static_cast<std::uint32_t>(t);
            e.marked = true;
            // The loop runs from the back, so the last index stored here is the smallest one, and
            // no marked event lies before it.
            lowest = p;
        }
    }
    if (!lowest)
        return;
    // Going forward, everything before p is already in tick order when p is placed. Two
    // controllers that move to the same tick keep their order, since the later one goes behind the
    // earlier.
    for (std::size_t p = *lowest; p < ev.size(); ++p) {
        if (!ev[p].marked)
            continue;
        ev[p].marked = false;
        std::ptrdiff_t d = static_cast<std::ptrdiff_t>(p) - 1;
        while (d >= 0 && ev[d].tick > ev[p].tick)
            --d;
        // An event whose new tick still follows its predecessor keeps its index; its tick alone
        // has changed.
        if (static_cast<std::size_t>(d + 1) != p) {
            RefEvent moved = ev[p];
            ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(p));
            ev.insert(ev.begin() + d + 1, moved);
        }
    }
}

// Tells whether the later message r replaces the earlier message a. Byte 0 is F0 and byte 1 the
// count, so the payload starts at byte 2; the byte positions below hold for a count of one byte.
bool refSameSysEx(const Bytes& r, const Bytes& a) {
    if (r.size() != a.size())
        return false;
    if (r == a)
        return true;
    // 0x100 equals no byte, so the tests below fail for a message too short to hold the position,
    // instead of reading past its end.
    auto at = [&](std::size_t i) { return i < r.size() ? r[i] : 0x100; };
    // The number of leading bytes that must agree. For 43 1n 4C it is 8: F0, the count, the three
    // bytes and a three-byte address. So 02 01 00 with value 01 is replaced by 02 01 00 with value
    // 05, but not by 02 01 02. The universal volume compares 7 bytes, up to the 0x11. The device
    // number is among the bytes compared.
    std::size_t n = 0;
    if (at(2) == 0x43 && at(3) <= 0x0F && at(4) == 0x4C)
        n = 10;
    else if (at(2) == 0x43 && at(3) >= 0x10 && at(3) <= 0x1F && at(4) == 0x4C)
        n = 8;
    else if (at(2) == 0x43 && at(3) >= 0x10 && at(3) <= 0x1F && at(4) == 0x27 && at(5) == 0x30 &&
             at(6) == 0 && at(7) == 0)
        n = 8;
    else if (at(2) == 0x7F && at(3) == 0x7F && at(4) == 0x04 && at(5) == 0x01 && at(6) == 0x11)
        n = 7;
    else
        return false;
    // A message may be shorter than its prefix length. Both have the same size here, so the limit
    // taken from r holds for a as well.
    n = std::min(n, r.size());
    return std::equal(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n), a.begin());
}

void refControlSameTick(RefSong& ev) {
    // Runs from the back so that the last of a set of repeats is met first and marks the earlier
    // ones. Index 0 is left out because nothing precedes it; an empty song does not enter the
    // loop.
    for (std::size_t n = ev.size(); n-- > 1;) {
        const RefEvent& r = ev[n];
        if (r.marked)
            continue;
        const std::uint8_t kind = r.bytes[0] < 0xF0 ? r.bytes[0] & 0xF0 : r.bytes[0];
        // Stops at the first event of another tick, which finds all earlier events of this tick
        // only if the list is in tick order.
        for (std::size_t k = n; k-- > 0 && ev[k].tick == r.tick;) {
            RefEvent& a = ev[k];
            // Notes and F7 events reach none of the branches below, so for them this stays false.
            bool dup = false;
            // The status byte includes the channel, and the data bytes are not looked at. Key
            // pressure on note 60 is therefore replaced by key pressure on note 61 of the same
            // channel.
            if (kind == 0xA0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0)
                dup = a.bytes[0] == r.bytes[0];
            else if (kind == 0xB0)
                dup = a.bytes[0] == r.bytes[0] && a.bytes[1] == r.bytes[1];
            else if (kind == 0xF0)
                dup =
                    a.bytes[0] == 0xF0 && r.bytes.size() <= 1024 && refSameSysEx(r.bytes, a.bytes);
            else if (kind == 0xFF) {
                // Types in this list hold one setting each, so a later one replaces an earlier one
                // whatever its value: a tempo (0x51) drops the tempo before it. Other types, such
                // as text, must be equal in every byte. Both events must come from the same source
                // track.
                const std::uint8_t type = r.bytes[1];
                const bool setting = type == 0x00 || type == 0x20 || type == 0x21 || type == 0x51 ||
                                     type == 0x54 || type == 0x58 || type == 0x59;
                dup = a.bytes[0] == 0xFF && a.track == r.track && a.bytes[1] == r.bytes[1] &&
                      (setting || a.bytes == r.bytes);
            }
            // Marked only, and erased after the loops, because erasing here would shift the events
            // that n and k refer to.
            if (dup)
                a.marked = true;
        }
    }
    std::erase_if(ev, [](const RefEvent& e) { return e.marked; });
}

RefSong randomSong(std::mt19937& rng) {
    // Gives 0 to n - 1; n must be above 0. The standard fixes the output of mt19937 for a given
    // seed, so the same seed gives the same songs on every platform, which the standard
    // distributions do not promise.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The first three share a form: two differ only in the value, the third in the address. The
    // next two differ only in the volume. The last fits none of the prefix forms and can only be a
    // repeat of itself.
    const std::vector<Bytes> sysExes = {
        sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7}),
        sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x02, 0xF7}),
        sysEx({0x43, 0x10, 0x4C, 0x02, 0x01, 0x02, 0x02, 0xF7}),
        sysEx({0x7F, 0x7F, 0x04, 0x01, 0x11, 0x40, 0xF7}),
        sysEx({0x7F, 0x7F, 0x04, 0x01, 0x11, 0x41, 0xF7}),
        sysEx({0x41, 0x10, 0xF7}),
    };
    RefSong song;
    std::uint32_t tick = 0;
    // From 20 to 79 events.
    const int count = 20 + pick(60);
    for (int i = 0; i < count; ++i) {
        // The tick moves on for about two events in nine, by 1 or 2, so many events share a tick
        // and the rules have repeats and collisions to work on. It never goes back, which keeps
        // the song in the tick order the reference needs.
        if (pick(3) == 0)
            tick += static_cast<std::uint32_t>(pick(3));
        const auto ch = static_cast<std::uint8_t>(pick(2));
        const auto track = static_cast<std::uint8_t>(pick(2));
        Bytes b;
        switch (pick(8)) {
            case 0:
            case 1:
            case 2:
                // The velocity is 0, 50 or 100, so about a third of these are note ends written as
                // note-ons. With two channels and two notes there are just four keys, and strikes
                // of one key often overlap.
                b = {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(60 + pick(2)),
                     static_cast<std::uint8_t>(pick(3) * 50)};
                break;
            case 3:
                b = {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(60 + pick(2)),
                     0};
                break;
            case 4:
                b = {static_cast<std::uint8_t>(0xB0 | ch), static_cast<std::uint8_t>(7 + pick(2)),
                     static_cast<std::uint8_t>(pick(128))};
                break;
            case 5:
                b = {static_cast<std::uint8_t>((pick(2) ? 0xC0 : 0xE0) | ch), 1, 2};
                // A program change has one data byte and a pitch bend two, so the third byte is
                // cut off for C0.
                b.resize(b[0] >= 0xE0 ? 3 : 2);
                break;
            case 6:
                b = sysExes[static_cast<std::size_t>(pick(static_cast<int>(sysExes.size())))];
                break;
            default:
                // The last byte varies in both forms, so two tempos may differ in value and two
                // texts may be equal or different, which covers both halves of the meta rule.
                b = pick(2)
                        ? Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, static_cast<std::uint8_t>(pick(2))}
                        : Bytes{0xFF, 0x01, 0x01, static_cast<std::uint8_t>('a' + pick(2))};
                break;
        }
        song.push_back({tick, b, track});
    }
    return song;
}

// All events go into tracks[0]; the source track travels with each event as the last argument of
// makeEvent.
SmfSong toSong(const RefSong& ref) {
    SmfSong song;
    for (const RefEvent& e : ref) {
        std::optional<SmfEvent> ev = makeEvent(e.tick, 0, e.bytes, e.track);
        // The test of ev guards the dereference: an event that could not be made fails the check
        // and is left out.
        EXPECT_TRUE(ev && appendEvent(song.tracks[0], std::move(*ev)));
    }
    // Called once, after the last event is in and before a pass sees the song.
    recomputeTrack(song.tracks[0]);
    return song;
}

// The two overloads give the same form, tick and bytes in list order, so a song and its reference
// can be compared directly. Source track and mark are left out.
std::vector<std::pair<std::uint32_t, Bytes>> listOf(const RefSong& ref) {
    std::vector<std::pair<std::uint32_t, Bytes>> out;
    for (const RefEvent& e : ref)
        out.emplace_back(e.tick, e.bytes);
    return out;
}

std::vector<std::pair<std::uint32_t, Bytes>> listOf(const SmfSong& song) {
    std::vector<std::pair<std::uint32_t, Bytes>> out;
    for (const SmfEvent& e : song.tracks[0].events.all()) {
        // The status comes first, as in the reference bytes, and the event data follows it.
        Bytes b = {statusByte(e)};
        for (std::uint8_t x : eventData(e))
            b.push_back(x);
        out.emplace_back(e.tick, b);
    }
    return out;
}

TEST(AdjustPasses, MatchTheEventByEventRulesOnRandomSongs) {
    // The fixed seed makes a failing round come back on the next run, and the trace gives its
    // number.
    std::mt19937 rng(20240607);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const RefSong original = randomSong(rng);
        // 1 or 2. With 2, a step back can jump over a tick, and a moved note end can reach the
        // tick of its own strike or fall before it.
        const std::uint32_t ct = 1 + rng() % 2;
        RefSong ref = original;
        SmfSong song = toSong(original);
        bool changed = false;
        // Keeping a log of the changes changes nothing of the song.
        std::vector<EventChange> log;
        refMultipleNotes(ref, ct);
        // ASSERT ends the test at the first mismatch, since the later passes would start from
        // songs that already differ.
        ASSERT_TRUE(adjustMultipleNotes(song, ct, changed, &log));
        ASSERT_EQ(listOf(song), listOf(ref)) << "multiple notes";
        // The flag must tell whether the events differ from the original song. It is compared here
        // only, after the first pass, while original is still that pass's input.
        ASSERT_EQ(changed, listOf(ref) != listOf(original));
        refControlNoteOn(ref, ct);
        ASSERT_TRUE(adjustControlNoteOn(song, ct, changed, &log));
        ASSERT_EQ(listOf(song), listOf(ref)) << "control + note on";
        refControlSameTick(ref);
        ASSERT_TRUE(adjustControlSameTick(song, changed, &log));
        ASSERT_EQ(listOf(song), listOf(ref)) << "control on same tick";
        // The adjusted song must also survive being written and read back with the same ticks and
        // bytes.
        const std::optional<Bytes> bytes = songBytes(song);
        ASSERT_TRUE(bytes.has_value());
        SmfSong again;
        ASSERT_EQ(readSongBytes(*bytes, again), ReadResult::Ok);
        ASSERT_EQ(listOf(again), listOf(song));
    }
}

TEST(AdjustPasses, CloseTicksAreOne480thOfAQuarterAtLeastOneTick) {
    // 959 and 960 stand on either side of a step: 959 / 480 is cut to 1, 960 / 480 gives 2.
    // Divisions 96 and 0 would give 0 and are raised to 1.
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {{480, 1}, {96, 1},   {959, 1},
                                                             {960, 2}, {1920, 4}, {0, 1}};
    for (const auto& [division, want] : cases) {
        SmfHeader h;
        h.division = division;
        EXPECT_EQ(closeTicksOf(h), want) << division;
    }
}

}  // namespace
}  // namespace vormel
