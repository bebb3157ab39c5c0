#include "core/song_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/check_run.h"
#include "run/dispatcher.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using core::NoteRange;
using core::SongTimeline;
using test::Bytes;
using test::SmfBuilder;

// A song walked by the check dispatcher with a timeline asked for, as the
// run driver walks it; the run stays for its context.
struct TimelineWalk {
    settings::RunSettings settings;
    core::MemoryObserver observer;
    std::unique_ptr<core::CheckRun> run;
    SongTimeline timeline;
    core::WalkResult result = core::WalkResult::Success;

    explicit TimelineWalk(
        const Bytes& song,
        const settings::RunSettings& s = test::withoutInitBlockChecks(test::defaultSettings()))
        : settings(s), run(core::makeCheckRun(settings, observer)) {
        run->image.bytes = song;
        EXPECT_EQ(core::parseHeader(run->image, run->ctx, run->results), core::HeaderStatus::Valid);
        core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
        run->timeline = &timeline;
        result = run::walkSong(*run);
    }
};

bool same(NoteRange a, NoteRange b) {
    return a.low == b.low && a.high == b.high;
}

template <typename T>
T highest(const std::vector<T>& lane) {
    return lane.empty() ? T{} : *std::max_element(lane.begin(), lane.end());
}

void expectLanesAlike(const SongTimeline& t) {
    const std::size_t n = t.bucketCount();
    EXPECT_EQ(n, (t.endTick >> t.bucketShift) + 1);
    EXPECT_LE(n, core::kTimelineBuckets);
    EXPECT_EQ(t.traffic.size(), n);
    EXPECT_EQ(t.tempoHigh.size(), n);
    EXPECT_EQ(t.tempoLow.size(), n);
    for (const auto& lane : t.notes)
        EXPECT_TRUE(lane.empty() || lane.size() == n);
}

// A note on channel 1 from 0 to 480, a chord on channel 2 from 240 to 720:
// short enough for a bucket per tick.
TEST(SongTimeline, KeepsEachChannelsSoundingKeysAndThePolyphonyOfAShortSong) {
    SmfBuilder b;
    b.noteOn(0, 60)
        .delta(240)
        .noteOn(1, 64)
        .noteOn(1, 67)
        .delta(240)
        .noteOff(0, 60)
        .delta(240)
        .noteOn(1, 64, 0)
        .noteOff(1, 67);
    const TimelineWalk w(b.bytes());
    const SongTimeline& t = w.timeline;
    ASSERT_EQ(w.result, core::WalkResult::Success);
    expectLanesAlike(t);
    EXPECT_EQ(t.bucketShift, 0);
    EXPECT_EQ(t.endTick, 720u);
    EXPECT_TRUE(t.polyphonyMeasured);
    struct Case {
        int channel;
        std::size_t bucket;
        NoteRange want;
    };
    const Case cases[] = {
        {0, 0, {60, 60}}, {0, 479, {60, 60}}, {0, 480, {60, 60}}, {0, 481, {}},
        {1, 239, {}},     {1, 240, {64, 67}}, {1, 720, {64, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", bucket " << c.bucket);
        EXPECT_TRUE(same(t.notes[c.channel][c.bucket], c.want));
    }
    EXPECT_EQ(t.noteOns[0], 1u);
    EXPECT_EQ(t.noteOns[1], 2u);
    for (int c = 2; c < core::kTimelineChannels; ++c)
        EXPECT_TRUE(t.notes[c].empty()) << c;
    EXPECT_EQ(t.polyphony[100], 1);
    EXPECT_EQ(t.polyphony[300], 3);
    EXPECT_EQ(t.polyphony[600], 2);
    EXPECT_EQ(highest(t.polyphony), w.run->ctx.polyphonyMax);
}

// A million ticks with one chord of 40 notes held for a single tick: the
// buckets widen far past the chord, and it still shows at full height.
TEST(SongTimeline, KeepsAOneTickPeakThroughTheReduction) {
    SmfBuilder b;
    b.noteOn(0, 30).delta(500000);
    for (int k = 0; k < 40; ++k)
        b.noteOn(1, 40 + k);
    b.delta(1);
    for (int k = 0; k < 40; ++k)
        b.noteOff(1, 40 + k);
    b.delta(500000).noteOff(0, 30);
    const TimelineWalk w(b.bytes());
    const SongTimeline& t = w.timeline;
    expectLanesAlike(t);
    EXPECT_GT(t.bucketCount(), core::kTimelineBuckets / 2);
    const std::size_t peak = 500000 >> t.bucketShift;
    EXPECT_EQ(t.polyphony[peak], 41);
    EXPECT_EQ(highest(t.polyphony), 41);
    EXPECT_EQ(t.polyphony[peak + 2], 1);
    EXPECT_TRUE(same(t.notes[1][peak], {40, 79}));
    EXPECT_TRUE(t.notes[1][peak + 2].empty());
    EXPECT_TRUE(same(t.notes[0][t.bucketCount() - 1], {30, 30}));
    EXPECT_TRUE(t.trafficMeasured);
    EXPECT_EQ(highest(t.traffic), w.run->ctx.trafficMax);
    EXPECT_EQ(t.traffic[peak], w.run->ctx.trafficMax);
    EXPECT_EQ(t.traffic[peak + 2], 0);
}

// Measures 2 to 9 and 11 pass without an event; 4/4 up to measure 10, 3/4 from there.
TEST(SongTimeline, PlacesTheMeasuresBetweenEventsUnderTheMeterInForce) {
    SmfBuilder b;
    b.timeSignature(4, 2, 24, 8)
        .noteOn(0, 60)
        .delta(1)
        .noteOff(0, 60)
        .delta(9 * 1920 - 1)
        .timeSignature(3, 2, 24, 8)
        .noteOn(0, 62)
        .delta(2 * 1440)
        .noteOff(0, 62);
    const TimelineWalk w(b.bytes());
    const SongTimeline& t = w.timeline;
    ASSERT_EQ(t.measures.size(), 12u);
    for (std::uint32_t m = 1; m <= 10; ++m)
        EXPECT_EQ(t.measures[m - 1].tick, (m - 1) * 1920) << m;
    EXPECT_EQ(t.measures[10].measure, 11u);
    EXPECT_EQ(t.measures[10].tick, 17280u + 1440u);
    EXPECT_EQ(t.measures[11].tick, 17280u + 2880u);
    EXPECT_EQ(t.endMeasure, 12u);
    ASSERT_EQ(t.meters.size(), 2u);
    EXPECT_EQ(t.meters[0].tick, 0u);
    EXPECT_EQ(t.meters[0].numerator, 4);
    EXPECT_EQ(t.meters[1].tick, 17280u);
    EXPECT_EQ(t.meters[1].measure, 10u);
    EXPECT_EQ(t.meters[1].numerator, 3);
    EXPECT_EQ(t.meters[1].denominatorPower, 2);
}

// 10,001 measures keep every fourth start, each still where its measure starts.
TEST(SongTimeline, KeepsEveryNthMeasureOfALongSong) {
    SmfBuilder b;
    b.noteOn(0, 60).delta(1920u * 10000).noteOff(0, 60);
    const TimelineWalk w(b.bytes());
    const SongTimeline& t = w.timeline;
    EXPECT_LE(t.measures.size(), core::kTimelineMeasures);
    EXPECT_EQ(t.measureStride, 4u);
    ASSERT_FALSE(t.measures.empty());
    EXPECT_EQ(t.measures.front().measure, 1u);
    EXPECT_EQ(t.measures.back().measure, 10001u);
    for (const core::MeasureStart& m : t.measures) {
        EXPECT_EQ((m.measure - 1) % t.measureStride, 0u) << m.measure;
        EXPECT_EQ(m.tick, (m.measure - 1) * 1920) << m.measure;
    }
}

// Tempo 120, 60 ten ticks later, 120 again at 20: in a wide bucket both the
// fastest and the slowest tempo show; no tempo before the first reads 0.
TEST(SongTimeline, KeepsTheFastestAndSlowestTempoOfABucket) {
    SmfBuilder b;
    b.noteOn(0, 60)
        .delta(5000)
        .tempo(500000)
        .delta(10)
        .tempo(1000000)
        .delta(10)
        .tempo(500000)
        .delta(1000000)
        .noteOff(0, 60);
    const TimelineWalk w(b.bytes());
    const SongTimeline& t = w.timeline;
    expectLanesAlike(t);
    const std::size_t at = 5000 >> t.bucketShift;
    EXPECT_EQ(t.tempoHigh[at], 120);
    EXPECT_EQ(t.tempoLow[at], 60);
    EXPECT_EQ(t.tempoHigh[at + 1], 120);
    EXPECT_EQ(t.tempoLow[at + 1], 120);
    if (at > 0) {
        EXPECT_EQ(t.tempoHigh[at - 1], 0);
    }
    EXPECT_EQ(t.tempoLow.back(), 120);
}

// A run that counts neither polyphony nor traffic says so; its lanes read as zeros.
TEST(SongTimeline, SaysWhichLanesTheRunDidNotCount) {
    settings::RunSettings s = test::defaultSettings();
    s.runMode = settings::RunMode::Custom;
    s.checkMask = settings::bitOf(settings::CheckBit::LowVelocity);
    SmfBuilder b;
    b.noteOn(0, 60).delta(100).noteOn(0, 64).delta(100).noteOff(0, 60).noteOff(0, 64);
    const TimelineWalk w(b.bytes(), s);
    const SongTimeline& t = w.timeline;
    EXPECT_FALSE(t.polyphonyMeasured);
    EXPECT_FALSE(t.trafficMeasured);
    expectLanesAlike(t);
    EXPECT_EQ(highest(t.polyphony), 0);
    EXPECT_EQ(highest(t.traffic), 0);
    EXPECT_EQ(t.noteOns[0], 2u);  // the notes lanes do not depend on a check
}

// The walk stops at an unreadable event; the record ends where it stopped.
TEST(SongTimeline, EndsWhereADataErrorStopsTheWalk) {
    SmfBuilder b;
    b.noteOn(0, 60).delta(1000).raw({0xF4}).delta(1000).noteOff(0, 60);
    const TimelineWalk w(b.bytes());
    const SongTimeline& t = w.timeline;
    EXPECT_EQ(w.result, core::WalkResult::DataError);
    EXPECT_EQ(t.endTick, 1000u);
    expectLanesAlike(t);
    EXPECT_TRUE(same(t.notes[0].back(), {60, 60}));
}

}  // namespace
}  // namespace vormel
