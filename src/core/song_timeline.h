// What the pictures of a song need, gathered during the check walk: polyphony,
// data traffic and tempo over time, where each channel's notes sound, where
// the measures start and where the time signature changes. A front end that
// draws a song (the HTML page, the desktop program's timeline) sets
// CheckRun::timeline before the run and reads the record after it; a run
// without one pays a pointer test per event and nothing else.
//
// Curves are kept in buckets of equal ticks, at most kTimelineBuckets of them:
// when the song outgrows them, neighbouring buckets merge and the width
// doubles, so the record stays small however long the song and the walk stays
// linear. A bucket keeps the highest value that was in force anywhere in it
// (the tempo also the lowest), so no peak is lost to the reduction.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/check_context.h"

namespace vormel::core {

struct CheckRun;

constexpr std::size_t kTimelineBuckets = 2000;
// Measure starts are kept for every measure up to this many; a longer song
// keeps every second, then every fourth, and so on.
constexpr std::size_t kTimelineMeasures = 4096;
constexpr std::size_t kTimelineMeterChanges = 1000;
constexpr int kTimelineChannels = 16;

// The keys that sounded on a channel within a bucket, lowest and highest.
struct NoteRange {
    std::uint8_t low = 255;
    std::uint8_t high = 0;
    bool empty() const { return low > high; }
};

// The lowest to the highest key of all the ranges: the span a channel's lane
// shows. Empty when no range holds a key.
NoteRange keySpan(const std::vector<NoteRange>& ranges);

struct MeasureStart {
    std::uint32_t measure = 1;
    std::uint32_t tick = 0;
};

// A time signature in force from tick on, as its numerator and the power of
// two of its denominator (the file's bytes nn and dd).
struct MeterChange {
    std::uint32_t tick = 0;
    std::uint32_t measure = 1;
    std::uint8_t numerator = 4;
    std::uint8_t denominatorPower = 2;
};

// The walk's own state while it fills the record; readers leave it alone.
struct TimelineWalk {
    std::uint32_t tick = 0;  // of the last event, and its bucket
    std::size_t bucket = 0;
    const Results* sustained = nullptr;  // when sustained notes count in polyphony
    std::int32_t polyphony = 0;
    std::uint16_t traffic = 0;
    std::uint32_t trafficTick = 0;  // of the last event, for the window's carry
    std::uint8_t trafficWindow = 0;
    std::uint16_t tempo = 0;
    std::uint32_t measure = 1;
    std::uint32_t perMeasure = 0;  // ticks of a measure under the meter in force
    std::array<std::array<std::uint16_t, 128>, kTimelineChannels> sounding{};  // notes per key
    // The keys now sounding, a bit each: keys 0-63 in the first word.
    std::array<std::array<std::uint64_t, 2>, kTimelineChannels> keys{};
};

struct SongTimeline {
    // Bucket i covers the ticks from i << bucketShift up to the next bucket;
    // every lane but an empty notes lane holds one value per bucket, up to the
    // bucket of endTick.
    std::uint8_t bucketShift = 0;
    std::uint32_t endTick = 0;  // where the walk ended: the song's length in ticks
    std::uint32_t endMeasure = 1;
    std::uint16_t division = 0;
    // Whether the run counted them (the polyphony or data-traffic check, or
    // information gathering, in force); a lane not counted reads as zeros.
    bool polyphonyMeasured = false;
    bool trafficMeasured = false;
    std::uint8_t trafficWindowTicks = 0;

    std::vector<std::int32_t>
        polyphony;                       // sounding elements, sustained ones as the run counts them
    std::vector<std::uint16_t> traffic;  // events within the traffic window
    std::vector<std::uint16_t> tempoHigh, tempoLow;               // BPM; 0 before the first tempo
    std::array<std::vector<NoteRange>, kTimelineChannels> notes;  // empty: no note on the channel
    std::array<std::uint64_t, kTimelineChannels> noteOns{};

    std::vector<MeasureStart> measures;  // measure 1 and every measureStride-th after it
    std::uint32_t measureStride = 1;
    std::vector<MeterChange> meters;  // the first kTimelineMeterChanges, the one at tick 0 first
    bool metersCut = false;

    TimelineWalk walk;

    std::size_t bucketCount() const { return polyphony.size(); }
    std::uint64_t bucketTicks() const { return std::uint64_t{1} << bucketShift; }
};

// The slowest and fastest tempo of the song in BPM; both 0 before any tempo.
struct TempoSpan {
    std::uint16_t slowest = 0;
    std::uint16_t fastest = 0;
};
TempoSpan tempoSpan(const SongTimeline& timeline);

// Before the first event, with the run's context reset.
void startTimeline(SongTimeline& timeline, const CheckRun& run);

// The ways of recordTimelineEvent that are not taken at every event.
void enterTimelineTick(SongTimeline& timeline, const CheckContext& ctx);
void recordTimelineNoteOn(SongTimeline& timeline, const CheckContext& ctx, std::size_t channel,
                          std::uint8_t key);
void recordTimelineNoteOff(SongTimeline& timeline, const CheckContext& ctx, std::size_t channel,
                           std::uint8_t key);
// A controller while sustained notes count: a pedal may let them go.
void recordTimelinePedal(SongTimeline& timeline, const CheckContext& ctx);
void recordTimelineMeta(SongTimeline& timeline, const CheckContext& ctx);
// The polyphony as the run counts it now.
std::int32_t soundingElements(const SongTimeline& timeline, const CheckContext& ctx);

// After each event the dispatcher has handled; status is the event's, with
// running status expanded. Inline: the walk calls it for every event.
inline void recordTimelineEvent(SongTimeline& t, const CheckContext& ctx, std::uint8_t status) {
    if (ctx.currentTick != t.walk.tick)
        enterTimelineTick(t, ctx);
    const std::uint8_t kind = status & 0xF0;
    if (kind == 0x90 && ctx.eventData2 != 0)
        recordTimelineNoteOn(t, ctx, status & 0x0F, ctx.eventData1);
    else if (kind == 0x80 || kind == 0x90)
        recordTimelineNoteOff(t, ctx, status & 0x0F, ctx.eventData1);
    else if (kind == 0xB0 && t.walk.sustained != nullptr)
        recordTimelinePedal(t, ctx);
    if (t.trafficMeasured) {
        std::uint16_t& highest = t.traffic[t.walk.bucket];
        highest = std::max(highest, ctx.trafficSum);
        t.walk.traffic = ctx.trafficSum;
    }
    if (status == 0xFF)
        recordTimelineMeta(t, ctx);
}

// Once the walk has stopped, wherever it stopped.
void finishTimeline(SongTimeline& timeline, const CheckRun& run);

}  // namespace vormel::core
