#include "adjust/song_positions.h"

#include <gtest/gtest.h>

#include <random>

#include "adjust/smf_file.h"
#include "support/check_helpers.h"

using namespace vormel::adjust;

namespace vormel {
namespace {

using test::Bytes;
using test::SmfBuilder;

TEST(SongPositions, PlacesTicksUnderTheSongsTimeSignatures) {
    struct Case {
        const char* name;
        std::uint16_t division;
        std::vector<TimeSignatureAt> signatures;
        std::vector<std::uint32_t> ticks;
        std::vector<std::string> want;
    };
    using TS = TimeSignatureAt;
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
        EXPECT_EQ(positionTexts(SongMeter{c.division, c.signatures}, c.ticks), c.want);
    }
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
    ASSERT_EQ(meter.signatures.size(), 2u);
    EXPECT_EQ(meter.signatures[0].tick, 960u);
    EXPECT_EQ(meter.signatures[1].tick, 4320u);
    EXPECT_EQ(meter.signatures[1].fields, (std::array<std::uint8_t, 4>{2, 1, 0, 0}));
    EXPECT_EQ(positionTexts(meter, std::vector<std::uint32_t>{2400, 4320 + 960}),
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
        EXPECT_EQ(positionTexts(songMeterOf(song), noteTicks), walkPositions);
    }
}

}  // namespace
}  // namespace vormel
