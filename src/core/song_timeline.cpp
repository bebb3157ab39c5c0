#include "core/song_timeline.h"

#include <algorithm>

#include "core/check_run.h"

namespace vormel::core {

using settings::CheckBit;

namespace {

std::size_t bucketOf(const SongTimeline& t, std::uint32_t tick) {
    return static_cast<std::size_t>(tick >> t.bucketShift);
}

// Halves a lane: each bucket takes in the one after it.
template <typename T, typename Merge>
void mergePairs(std::vector<T>& lane, Merge merge) {
    const std::size_t n = (lane.size() + 1) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        T value = lane[2 * i];
        if (2 * i + 1 < lane.size())
            value = merge(value, lane[2 * i + 1]);
        lane[i] = value;
    }
    lane.resize(n);
}

std::uint16_t lowerTempo(std::uint16_t a, std::uint16_t b) {
    // 0 is no tempo yet, not a slow one.
    if (a == 0 || b == 0)
        return std::max(a, b);
    return std::min(a, b);
}

NoteRange unite(NoteRange a, NoteRange b) {
    return {std::min(a.low, b.low), std::max(a.high, b.high)};
}

void doubleBucketWidth(SongTimeline& t) {
    ++t.bucketShift;
    const auto higher = [](auto a, auto b) { return std::max(a, b); };
    mergePairs(t.polyphony, higher);
    mergePairs(t.traffic, higher);
    mergePairs(t.tempoHigh, higher);
    mergePairs(t.tempoLow, lowerTempo);
    for (auto& lane : t.notes)
        mergePairs(lane, unite);
}

// The bucket of tick, the buckets widened until it is one of at most
// kTimelineBuckets.
std::size_t placeTick(SongTimeline& t, std::uint32_t tick) {
    while (bucketOf(t, tick) >= kTimelineBuckets)
        doubleBucketWidth(t);
    return bucketOf(t, tick);
}

// Extends a lane to bucket b, each new bucket holding what is in force.
template <typename T>
void extend(std::vector<T>& lane, std::size_t b, T inForce) {
    if (lane.size() <= b)
        lane.resize(b + 1, inForce);
}

NoteRange soundingRange(const std::array<std::uint64_t, 2>& keys) {
    const auto [low, high] = keys;
    if (low == 0 && high == 0)
        return {};
    const int first = low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high);
    const int last = high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(low);
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last)};
}

// Traffic counts the events of a window behind each event: after the last
// one it is still in force for the window's length, then nothing is.
void extendTraffic(SongTimeline& t, std::size_t b) {
    const TimelineWalk& w = t.walk;
    while (t.traffic.size() <= b) {
        const std::uint64_t start = static_cast<std::uint64_t>(t.traffic.size()) << t.bucketShift;
        t.traffic.push_back(start < std::uint64_t{w.trafficTick} + w.trafficWindow ? w.traffic : 0);
    }
}

// Extends a channel's lane to bucket b with the keys sounding until now.
[[gnu::noinline]] void extendNotes(SongTimeline& t, std::size_t channel, std::size_t b) {
    std::vector<NoteRange>& lane = t.notes[channel];
    lane.resize(b + 1, soundingRange(t.walk.keys[channel]));
}

// The measures that started since the last event: the one now, and those
// between that went by without an event, under the meter then in force.
void recordMeasures(SongTimeline& t, const CheckContext& ctx) {
    TimelineWalk& w = t.walk;
    const std::uint32_t now = ctx.currentMeasure;
    if (now <= w.measure)
        return;
    const std::int64_t nowStart = static_cast<std::int64_t>(ctx.currentTick) - ctx.measureTick;
    // Measures 1, 1 + stride, 1 + 2 * stride, ... are kept; the stride may
    // double on the way.
    const auto keptFrom = [&t](std::uint64_t m) {
        return m + (t.measureStride - (m - 1) % t.measureStride) % t.measureStride;
    };
    for (std::uint64_t m = keptFrom(w.measure + std::uint64_t{1}); m <= now; m = keptFrom(m + 1)) {
        const std::int64_t start =
            nowStart - static_cast<std::int64_t>(now - m) * static_cast<std::int64_t>(w.perMeasure);
        t.measures.push_back({static_cast<std::uint32_t>(m),
                              static_cast<std::uint32_t>(std::max<std::int64_t>(start, 0))});
        if (t.measures.size() >= kTimelineMeasures) {
            t.measureStride *= 2;
            std::erase_if(t.measures, [&t](const MeasureStart& s) {
                return (s.measure - 1) % t.measureStride != 0;
            });
        }
    }
    w.measure = now;
}

[[gnu::noinline]] void recordMeter(SongTimeline& t, const CheckContext& ctx) {
    const std::uint8_t nn = ctx.timeSignatureBytes[0], dd = ctx.timeSignatureBytes[1];
    MeterChange& last = t.meters.back();
    if (last.numerator == nn && last.denominatorPower == dd)
        return;
    t.walk.perMeasure = ticksPerMeasure(ctx);
    const MeterChange change{ctx.currentTick, ctx.currentMeasure, nn, dd};
    // Only the last of one tick's signatures is in force.
    if (last.tick == ctx.currentTick)
        last = change;
    else if (t.meters.size() < kTimelineMeterChanges)
        t.meters.push_back(change);
    else
        t.metersCut = true;
}

[[gnu::noinline]] void recordTempo(SongTimeline& t, std::size_t b, std::uint16_t bpm) {
    TimelineWalk& w = t.walk;
    if (bpm == w.tempo)
        return;
    extend(t.tempoHigh, b, w.tempo);
    extend(t.tempoLow, b, w.tempo);
    t.tempoHigh[b] = std::max(t.tempoHigh[b], bpm);
    t.tempoLow[b] = lowerTempo(t.tempoLow[b], bpm);
    w.tempo = bpm;
}

}  // namespace

void startTimeline(SongTimeline& t, const CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    t = SongTimeline{};
    t.division = ctx.division;
    t.polyphonyMeasured =
        checkOn(run, CheckBit::Polyphony) || checkOn(run, CheckBit::InfoGathering);
    t.trafficMeasured =
        checkOn(run, CheckBit::DataTraffic) || checkOn(run, CheckBit::InfoGathering);
    t.trafficWindowTicks = run.settings.dataTrafficTicks;
    t.walk.trafficWindow = run.settings.dataTrafficTicks;
    t.walk.tempo = ctx.tempoBpm;
    t.walk.measure = ctx.currentMeasure;
    t.walk.perMeasure = ticksPerMeasure(ctx);
    t.measures.push_back({ctx.currentMeasure, 0});
    t.meters.push_back(
        {0, ctx.currentMeasure, ctx.timeSignatureBytes[0], ctx.timeSignatureBytes[1]});
    // Sustained notes count as the polyphony check counts them.
    t.walk.sustained = run.settings.validSustainOn != 0 ? &run.results : nullptr;
    // The walk stands at tick 0, in bucket 0, before its first event.
    t.polyphony.assign(1, 0);
    t.traffic.assign(1, 0);
}

void enterTimelineTick(SongTimeline& t, const CheckContext& ctx) {
    TimelineWalk& w = t.walk;
    const std::uint32_t tick = ctx.currentTick;
    // Within the bucket of the tick before, and in its measure, the curves
    // need nothing; a bucket holds many ticks but one curve value.
    if ((tick >> t.bucketShift) != w.bucket || ctx.currentMeasure != w.measure) {
        const std::size_t b = placeTick(t, tick);
        recordMeasures(t, ctx);
        if (t.polyphonyMeasured)
            extend(t.polyphony, b, w.polyphony);
        if (t.trafficMeasured)
            extendTraffic(t, b);
        w.bucket = b;
    }
    // The traffic of this tick's events stays in force after it.
    w.trafficTick = tick;
    w.tick = tick;
}

void recordTimelineNoteOn(SongTimeline& t, const CheckContext& ctx, std::size_t channel,
                          std::uint8_t key) {
    key &= 0x7F;
    const std::size_t b = t.walk.bucket;
    std::vector<NoteRange>& lane = t.notes[channel];
    // Buckets gone by since the channel's last note carry what sounded.
    if (lane.size() <= b)
        extendNotes(t, channel, b);
    std::uint16_t& count = t.walk.sounding[channel][key];
    count = static_cast<std::uint16_t>(count + (count != 0xFFFF));
    t.walk.keys[channel][key / 64] |= std::uint64_t{1} << (key % 64);
    NoteRange& range = lane[b];
    range.low = std::min(range.low, key);
    range.high = std::max(range.high, key);
    ++t.noteOns[channel];
    // Polyphony only grows with a note: its highest is at one.
    if (t.polyphonyMeasured) {
        t.walk.polyphony = soundingElements(t, ctx);
        t.polyphony[b] = std::max(t.polyphony[b], t.walk.polyphony);
    }
}

void recordTimelineNoteOff(SongTimeline& t, const CheckContext& ctx, std::size_t channel,
                           std::uint8_t key) {
    // What sounds after it is carried on into the buckets that follow.
    if (t.polyphonyMeasured)
        t.walk.polyphony = soundingElements(t, ctx);
    key &= 0x7F;
    std::uint16_t& count = t.walk.sounding[channel][key];
    if (count == 0)
        return;  // no such note sounds: nothing ends
    if (t.notes[channel].size() <= t.walk.bucket)
        extendNotes(t, channel, t.walk.bucket);
    // Its bucket keeps the key: it sounded there.
    if (--count == 0)
        t.walk.keys[channel][key / 64] &= ~(std::uint64_t{1} << (key % 64));
}

void recordTimelinePedal(SongTimeline& t, const CheckContext& ctx) {
    if (t.polyphonyMeasured)
        t.walk.polyphony = soundingElements(t, ctx);
}

void recordTimelineMeta(SongTimeline& t, const CheckContext& ctx) {
    recordTempo(t, t.walk.bucket, ctx.tempoBpm);
    recordMeter(t, ctx);
}

std::int32_t soundingElements(const SongTimeline& t, const CheckContext& ctx) {
    std::int64_t sounding = ctx.polyphonyNow;
    if (t.walk.sustained != nullptr)
        for (int p = 0; p < kPartCount; ++p)
            sounding += t.walk.sustained->sustainedElements[p];
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sounding, INT32_MIN, INT32_MAX));
}

void finishTimeline(SongTimeline& t, const CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    t.walk.polyphony = soundingElements(t, ctx);
    const std::size_t b = placeTick(t, ctx.currentTick);
    recordMeasures(t, ctx);
    t.endTick = ctx.currentTick;
    t.endMeasure = ctx.currentMeasure;
    extend(t.polyphony, b, t.walk.polyphony);
    extendTraffic(t, b);
    extend(t.tempoHigh, b, t.walk.tempo);
    extend(t.tempoLow, b, t.walk.tempo);
    for (std::size_t c = 0; c < kTimelineChannels; ++c)
        if (!t.notes[c].empty() && t.notes[c].size() <= b)
            extendNotes(t, c, b);
}

TempoSpan tempoSpan(const SongTimeline& t) {
    TempoSpan span;
    for (std::size_t i = 0; i < t.tempoHigh.size(); ++i) {
        if (t.tempoHigh[i] != 0)
            span.fastest = std::max(span.fastest, t.tempoHigh[i]);
        if (t.tempoLow[i] != 0)
            span.slowest =
                span.slowest == 0 ? t.tempoLow[i] : std::min(span.slowest, t.tempoLow[i]);
    }
    return span;
}

NoteRange keySpan(const std::vector<NoteRange>& ranges) {
    NoteRange span;
    for (const NoteRange& r : ranges) {
        if (r.empty())
            continue;
        span.low = std::min(span.low, r.low);
        span.high = std::max(span.high, r.high);
    }
    return span;
}

}  // namespace vormel::core
