#include "adjust/song_positions.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "adjust/smf_file.h"
#include "support/check_helpers.h"

using namespace vormel::adjust;

namespace vormel {
namespace {

using test::Bytes;
using test::SmfBuilder;

// Points behind every time signature of their ticks.
std::vector<SongPoint> behindAll(const std::vector<std::uint32_t>& ticks) {
    std::vector<SongPoint> points;
    for (const std::uint32_t tick : ticks)
        points.push_back({tick, UINT32_MAX});
    return points;
}

TEST(SongPositions, PlacesTicksUnderTheSongsTimeSignatures) {
    struct Case {
        const char* name;
        std::uint16_t division;
        std::vector<MeterStep> signatures;
        std::vector<std::uint32_t> ticks;
        std::vector<std::string> want;
    };
    using TS = MeterStep;
    const Case cases[] = {
        {"no time signature: 4/4",
         480,
         {},
         {0, 479, 480, 1920},
         {"1:1:0", "1:1:479", "1:2:0", "2:1:0"}},
        {"3/4 from the start", 480, {TS{0, {3, 2, 24, 8}}}, {1439, 1440}, {"1:3:479", "2:1:0"}},
        {"6/8 at division 96", 96, {TS{0, {6, 3, 24, 8}}}, {48, 300}, {"1:2:0", "2:1:12"}},
        {"3/4 from measure 2",
         480,
         {TS{1920, {3, 2, 24, 8}}},
         {1919, 3359, 3360},
         {"1:4:479", "2:3:479", "3:1:0"}},
        // Its lengths count from the bar line before it: measure 1 is 3/4 long.
        {"3/4 in the middle of a measure",
         480,
         {TS{960, {3, 2, 24, 8}}},
         {959, 1440},
         {"1:2:479", "2:1:0"}},
        // Measure 1 is now shorter than the ticks gone: the bar line is
        // passed when time moves on.
        {"2/4 late in a measure of 4/4",
         480,
         {TS{1500, {2, 2, 24, 8}}},
         {1500, 1501},
         {"1:4:60", "2:2:61"}},
        // The beats of its own tick are its own.
        {"6/8 at the tick asked for", 480, {TS{720, {6, 3, 24, 8}}}, {720}, {"1:4:0"}},
        {"the last of one tick wins",
         480,
         {TS{0, {2, 2, 24, 8}}, TS{0, {3, 2, 24, 8}}},
         {960},
         {"1:3:0"}},
        {"a numerator of 0 draws no bar lines", 480, {TS{0, {0, 2, 24, 8}}}, {5000}, {"1:11:200"}},
        {"ticks asked for out of order", 480, {}, {1920, 0, 1920}, {"2:1:0", "1:1:0", "2:1:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(positionTexts(SongMeter{c.division, c.signatures}, behindAll(c.ticks)), c.want);
    }
}

// An event stands under the steps of its tick that the walk takes before
// it, and under none of the others; time moves on once all are taken.
TEST(SongPositions, PlacesAPointAmongTheStepsOfItsTick) {
    using TS = MeterStep;
    const MeterStep nextRound{.tick = 1500, .nextRound = true};
    struct Case {
        const char* name;
        std::vector<MeterStep> steps;
        std::vector<SongPoint> points;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"two time signatures",
         {TS{960, {6, 3, 24, 8}, 0}, TS{960, {3, 2, 24, 8}, 1}},
         {{960, 0}, {960, 1}, {960, 2}, {1200, 0}, {1440, 0}},
         {"1:3:0", "1:5:0", "1:3:0", "1:3:240", "2:1:0"}},
        // The move on to the next round carries the tick past the new bar
        // line over into the next measure, as time moving on would.
        {"a later round behind a time signature that leaves the tick past its bar line",
         {TS{1500, {2, 2, 24, 8}, 0}, nextRound},
         {{1500, 0}, {1500, 1}, {1500, 2}, {1501, 0}},
         {"1:4:60", "1:4:60", "2:2:60", "2:2:61"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(positionTexts(SongMeter{480, c.steps}, c.points), c.want);
    }
}

// A moved event stands behind its own track's events at its new tick: under
// the time signatures there of its track and the tracks before it.
TEST(SongPositions, PlacesAMovedEventBehindItsTracksEventsThere) {
    using TS = MeterStep;
    const SongMeter meter{480, {TS{960, {6, 3, 24, 8}, 0}, TS{960, {3, 2, 24, 8}, 2}}};
    struct Case {
        const char* name;
        std::uint16_t track;
        std::uint16_t stepsBefore;  // where the walk met it before the move
        std::string position, newPosition;
    };
    const Case cases[] = {
        {"in the track of the first", 0, 0, "1:3:0", "1:5:0"},
        {"between the two", 1, 1, "1:5:0", "1:5:0"},
        {"in the track of the second", 2, kBehindItsTrack, "1:3:0", "1:3:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EventChange> changes(1);
        changes[0].action = ChangeAction::Moved;
        changes[0].track = c.track;
        changes[0].tick = 960;
        changes[0].newTick = 960;
        changes[0].stepsBefore = c.stepsBefore;
        placeChanges(meter, changes);
        EXPECT_EQ(changes[0].position, c.position);
        EXPECT_EQ(changes[0].newPosition, c.newPosition);
    }
}

// The reader counts, for each event, the steps of its tick that the walk
// takes first: the time signatures in the tracks before it and before it in
// its own, and the moves on to a later round (a zero delta of more than one
// byte puts the rest of a track behind the other tracks of the tick). A
// chunk the header leaves out is never walked: its time signature is no step.
TEST(SongPositions, ReadsWhereTheWalkMeetsEachEventOfATick) {
    SmfBuilder b;
    b.track()
        .delta(960)
        .control(0, 10, 1)
        .timeSignature(6, 3, 24, 8)
        .control(0, 10, 2)
        .rawDelta({0x80, 0x00})
        .control(0, 10, 3)
        .track()
        .delta(960)
        .control(0, 10, 4)
        .timeSignature(3, 2, 24, 8)
        .control(0, 10, 5)
        .delta(1)
        .control(0, 10, 6)
        .track()
        .delta(960)
        .timeSignature(2, 2, 24, 8);
    b.trackCountOverride(2);
    SmfSong song;
    ASSERT_EQ(readSongBytes(b.bytes(), song), ReadResult::Ok);
    std::vector<std::string> seen;
    for (const SmfEvent& e : song.tracks[0].events.all())
        if (e.statusKind == 0xB0)
            seen.push_back(std::to_string(eventData(e)[1]) + ": " + std::to_string(e.stepsBefore));
    EXPECT_EQ(seen, (std::vector<std::string>{"1: 0", "2: 1", "3: 3", "4: 1", "5: 2", "6: 0"}));
    EXPECT_EQ(song.laterRounds, (std::vector<LaterRounds>{{960, 1}}));
    const SongMeter meter = songMeterOf(song);
    ASSERT_EQ(meter.steps.size(), 3u);
    EXPECT_EQ(meter.steps[0].fields[0], 6);
    EXPECT_EQ(meter.steps[1].fields[0], 3);
    EXPECT_TRUE(meter.steps[2].nextRound);
}

TEST(SongPositions, ReadsTheTimeSignaturesOfEveryTrack) {
    SmfBuilder b;
    b.track()
        .delta(960)
        .timeSignature(3, 2, 24, 8)
        .track()
        .noteOn(0, 60)
        .delta(2400)
        .noteOff(0, 60);
    // A short event lacks its last fields; they read as 0, as the check reads them.
    b.track().delta(4320).meta(0x58, {2, 1});
    SmfSong song;
    ASSERT_EQ(readSongBytes(b.bytes(), song), ReadResult::Ok);
    const SongMeter meter = songMeterOf(song);
    ASSERT_EQ(meter.steps.size(), 2u);
    EXPECT_EQ(meter.steps[0].tick, 960u);
    EXPECT_EQ(meter.steps[1].tick, 4320u);
    EXPECT_EQ(meter.steps[1].fields, (std::array<std::uint8_t, 4>{2, 1, 0, 0}));
    EXPECT_EQ(positionTexts(meter, behindAll({2400, 4320 + 960})),
              (std::vector<std::string>{"2:3:0", "4:2:0"}));
}

// Notes and time signatures (changes on and off the bar line, on the tick of
// a note, of numerator 0) at random ticks: every note stands where the
// check's MIDI text file puts it.
TEST(SongPositions, AgreeWithTheCheckWalkOnRandomSongs) {
    std::mt19937 rng(20250314);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        SmfBuilder b;
        b.division(96 * (1 + pick(5)));
        std::vector<std::uint32_t> noteTicks;
        std::uint32_t tick = 0;
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t delta = pick(3) == 0 ? 0 : static_cast<std::uint32_t>(pick(900));
            tick += delta;
            b.delta(delta);
            // A time signature before the notes of its tick, so that both
            // apply it to each of them.
            if (delta != 0 && pick(5) == 0)
                b.timeSignature(pick(7), 1 + pick(3), 24, 8).delta(0);
            b.noteOn(0, 60 + i % 12);
            noteTicks.push_back(tick);
        }
        const Bytes bytes = b.bytes();
        const test::CheckOutput checked = test::runChecks(bytes, {});
        std::vector<std::string> walkPositions;
        for (const std::string& line : checked.textLines) {
            if (line.find("\tOn\t") == std::string::npos)
                continue;
            const std::string position = line.substr(0, line.find('\t'));
            walkPositions.push_back(position.substr(1, position.find_last_not_of(' ')));
        }
        SmfSong song;
        ASSERT_EQ(readSongBytes(bytes, song), ReadResult::Ok);
        EXPECT_EQ(positionTexts(songMeterOf(song), behindAll(noteTicks)), walkPositions);
    }
}

// Songs of up to three tracks whose time signatures share their ticks with
// notes, before and behind them in one track, in the tracks around them,
// and behind zero deltas of two bytes: every note and every time signature
// stands where the check's MIDI text file puts it (a time signature under
// the lengths it ends). Velocities and clocks tell the events apart.
TEST(SongPositions, AgreeWithTheCheckWalkAmongTheTimeSignaturesOfATick) {
    std::mt19937 rng(20260412);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        SmfBuilder b;
        const int division = 48 * (1 + pick(10));
        b.division(division);
        int velocity = 0, clocks = 0;
        for (int t = 1 + pick(3); t > 0; --t) {
            b.track();
            for (int i = 0; i < 30; ++i) {
                // Few ticks, so that the tracks meet at them.
                if (pick(3) != 0)
                    b.delta(static_cast<std::uint32_t>(pick(4) * division / 2));
                else if (pick(3) == 0)
                    b.rawDelta({0x80, 0x00});
                if (pick(3) == 0)
                    b.timeSignature(pick(7), 1 + pick(3), ++clocks, 8);
                else
                    b.noteOn(0, 60, ++velocity);
            }
        }
        const Bytes bytes = b.bytes();
        std::map<std::string, std::string> walked, placed;
        for (const std::string& line : test::runChecks(bytes, {}).textLines) {
            std::vector<std::string> f;
            for (std::size_t start = 0; start <= line.size();) {
                const std::size_t tab = std::min(line.find('\t', start), line.size());
                f.push_back(line.substr(start, tab - start));
                start = tab + 1;
            }
            // Its velocity or its clocks.
            if (f.size() >= 5 && (f[1] == "On" || f[1] == "Time Sig"))
                walked[f[1] + " " + f[f[1] == "On" ? 4 : 3]] = core::trimSpaces(f[0]);
        }
        SmfSong song;
        ASSERT_EQ(readSongBytes(bytes, song), ReadResult::Ok);
        std::vector<std::string> names;
        std::vector<SongPoint> points;
        for (const SmfTrack& track : song.tracks)
            for (const SmfEvent& e : track.events.all()) {
                const std::span<const std::uint8_t> data = eventData(e);
                if (isNoteOn(e))
                    names.push_back("On " + std::to_string(data[1]));
                else if (e.statusKind == 0xFF && data[0] == 0x58)
                    names.push_back("Time Sig " + std::to_string(data[4]));
                else
                    continue;
                points.push_back({e.tick, e.stepsBefore});
            }
        const std::vector<std::string> texts = positionTexts(songMeterOf(song), points);
        for (std::size_t i = 0; i < names.size(); ++i)
            placed[names[i]] = texts[i];
        EXPECT_EQ(placed, walked);
    }
}

}  // namespace
}  // namespace vormel
