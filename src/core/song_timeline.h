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

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Before the first event, with the run's context reset.
void startTimeline(SongTimeline& timeline, const CheckRun& run);

// After each event the dispatcher has handled; status is the event's, with
// running status expanded.
void recordTimelineEvent(SongTimeline& timeline, const CheckRun& run, std::uint8_t status);

// Once the walk has stopped, wherever it stopped.
void finishTimeline(SongTimeline& timeline, const CheckRun& run);

}  // namespace vormel::core
