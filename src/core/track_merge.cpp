#include "core/track_merge.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/song_clock.h"

namespace vormel::core {

using settings::RunSettings;

namespace {

// The active tracks in the order of their next events, as keys
// tick << 16 | track, so that the tracks of one tick come out in ascending
// order. A song of a few tracks keeps one key per track in a flat row and
// finds the least by a pass over it: the pass has no branch that depends on
// the ticks, where a heap's every step is one the processor guesses wrong half
// of the time, and most songs have at most a few dozen tracks. A song may hold
// thousands, where a pass per step would cost a turn per track: those are kept
// in a min-heap, a few comparisons per step.
class TrackQueue {
public:
    static_assert(kMaxTracks <= 0xFFFF, "a track number takes the low 16 bits of a key");
    static constexpr std::size_t kFlatTracks = 32;

    void reserve(std::size_t tracks) {
        // One or two tracks keep the heap too: it has no step to guess there.
        flat_ = tracks > 2 && tracks <= kFlatTracks;
        if (flat_)
            keys_.assign((tracks + kLanes - 1) / kLanes * kLanes, kAbsent);
        else
            keys_.reserve(tracks);
    }
    bool empty() const { return flat_ ? count_ == 0 : keys_.empty(); }
    std::uint32_t earliestTick() const {
        return static_cast<std::uint32_t>((flat_ ? least_ : keys_[0]) >> 16);
    }
    void push(std::uint32_t tick, int track) {
        const std::uint64_t key =
            static_cast<std::uint64_t>(tick) << 16 | static_cast<std::uint64_t>(track);
        if (flat_) {
            keys_[static_cast<std::size_t>(track)] = key;
            ++count_;
            least_ = std::min(least_, key);
            return;
        }
        keys_.push_back(key);
        std::push_heap(keys_.begin(), keys_.end(), std::greater<>());
    }
    int pop() {
        if (flat_) {
            const int track = static_cast<int>(least_ & 0xFFFF);
            keys_[static_cast<std::size_t>(track)] = kAbsent;
            --count_;
            // Four minima side by side, over every fourth key each: a single
            // one would wait on each comparison in turn.
            std::uint64_t least[kLanes] = {kAbsent, kAbsent, kAbsent, kAbsent};
            for (std::size_t i = 0; i < keys_.size(); i += kLanes)
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    least[lane] = std::min(least[lane], keys_[i + lane]);
            least_ = std::min(std::min(least[0], least[1]), std::min(least[2], least[3]));
            return track;
        }
        std::pop_heap(keys_.begin(), keys_.end(), std::greater<>());
        const int track = static_cast<int>(keys_.back() & 0xFFFF);
        keys_.pop_back();
        return track;
    }

private:
    static constexpr std::uint64_t kAbsent = UINT64_MAX;  // above every key
    static constexpr std::size_t kLanes = 4;              // the flat row is a whole number of these
    std::vector<std::uint64_t> keys_;                     // flat: by track; else a heap
    bool flat_ = false;
    std::size_t count_ = 0;          // flat: the tracks present
    std::uint64_t least_ = kAbsent;  // flat: the least key present
};

// Takes the tracks due at the current tick off the queue, in ascending
// order. All of them go before the first step: a track whose next delta is
// a zero written in more than one byte comes back due at this same tick, and
// is stepped again only after the others, in the next turn of the walk.
void takeDueTracks(const CheckContext& ctx, TrackQueue& queue, std::vector<int>& due) {
    due.clear();
    while (!queue.empty() && queue.earliestTick() == ctx.currentTick)
        due.push_back(queue.pop());
}

// Retires the oldest count ticks (at most 255) of the data-traffic window:
// the same as stepping head and tail one tick at a time, subtracting and
// clearing each slot the tail passes, but with one subtraction of the total
// and one store to each of head and tail. Only the slots that counted
// something are visited, found by their bits: time advances at nearly every
// event, most often by more ticks than there were events in them.
void retireTrafficTicks(CheckContext& ctx, std::uint32_t count) {
    static_assert(sizeof ctx.trafficRing == 256, "head and tail wrap as 8-bit counters");
    std::uint32_t retired = 0;
    std::size_t from = ctx.trafficTail;
    for (std::size_t left = count; left > 0;) {
        const std::size_t word = from / 64, bit = from % 64;
        const std::size_t n = std::min<std::size_t>(left, 64 - bit);
        const std::uint64_t range = (n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1)
                                    << bit;
        std::uint64_t filled = ctx.trafficFilled[word] & range;
        ctx.trafficFilled[word] &= ~range;
        for (; filled != 0; filled &= filled - 1) {
            std::uint8_t& slot = ctx.trafficRing[word * 64 + std::countr_zero(filled)];
            retired += slot;
            slot = 0;
        }
        from = (from + n) % 256;
        left -= n;
    }
    // The sum is kept modulo 2^16, so one subtraction of the total is the
    // same as one subtraction per slot.
    ctx.trafficSum = static_cast<std::uint16_t>(ctx.trafficSum - retired);
    ctx.trafficHead = static_cast<std::uint8_t>(ctx.trafficHead + count);
    ctx.trafficTail = static_cast<std::uint8_t>(ctx.trafficTail + count);
}

bool pastRange(const RunSettings& s, std::uint32_t measure) {
    return s.measureRangeOn && s.measureTo < static_cast<std::int64_t>(measure);
}

bool inRange(const RunSettings& s, std::uint32_t measure) {
    return s.measureRangeOn == 0 || (s.measureFrom <= static_cast<std::int64_t>(measure) &&
                                     static_cast<std::int64_t>(measure) <= s.measureTo);
}

// Advances time to the earliest next event of the active tracks. Returns
// false when no track is active any more.
bool advanceTime(CheckRun& run, const TrackQueue& queue, MeterLengths& meter, WalkClock clock) {
    CheckContext& ctx = run.ctx;
    const RunSettings& s = run.settings;
    ctx.inMeasureRange = 0;
    if (queue.empty())
        return false;
    const std::uint32_t next = queue.earliestTick();

    const std::uint32_t delta = next - ctx.currentTick;
    ctx.currentTick = next;

    meter.refresh(ctx);
    if (advanceMeasures(ctx, delta, meter.perMeasure) && !pastRange(s, ctx.currentMeasure))
        run.observer.showProgress(run.files.inputPath, ctx.currentMeasure);

    if (clock == WalkClock::Song)
        retireTrafficTicks(ctx, std::min<std::uint32_t>(delta, 255));
    return true;
}

}  // namespace

WalkResult locateTracks(CheckRun& run) {
    CheckContext& ctx = run.ctx;
    const TrackChunks chunks = locateTrackChunks(run.image.bytes, ctx.headerTrackCount);
    // Announced tracks that the file does not hold are left out (the run
    // reports the count); the others are checked as usual.
    ctx.trackCount = static_cast<std::uint16_t>(chunks.announced.size());
    ctx.fileTrackCount = static_cast<std::uint32_t>(chunks.held());
    ctx.tracks.assign(chunks.announced.size(), TrackCursor{});
    run.lookAhead.reset(ctx.trackCount);
    for (int t = 0; t < ctx.trackCount; ++t) {
        TrackCursor& track = ctx.tracks[t];
        track.active = true;
        track.pos = chunks.announced[t].start;
        track.start = chunks.announced[t].start;
        track.end = chunks.announced[t].end;
        if (readDelta(run, t) == DeltaResult::DataError)
            return WalkResult::DataError;
    }
    return WalkResult::Success;
}

WalkResult mergeTracks(CheckRun& run, TrackDispatch dispatch, void* user, TracksLocated located,
                       WalkClock clock) {
    CheckContext& ctx = run.ctx;
    const RunSettings& s = run.settings;
    // The full path is kept elsewhere; this copy is only the 99-character field.
    const std::string& path = run.files.inputPath;
    const std::size_t n = std::min(path.size(), ctx.fileName.size() - 1);
    std::memcpy(ctx.fileName.data(), path.data(), n);
    ctx.fileName[n] = '\0';
    run.observer.showProgress(path, ctx.currentMeasure);
    run.failure = WalkFailure{};

    if (locateTracks(run) == WalkResult::DataError)
        return WalkResult::DataError;
    // Time only advances after the first events: without this the events of
    // tick 0, and the length of a song that never leaves tick 0, would have
    // no position.
    markPosition(ctx, ticksPerBeat(ctx));
    if (located != nullptr)
        located(run, user);

    const bool initOnlyMask = initBlockChecksOnly(ctx.runCheckMask);
    // Each step moves only its own track, so the queue is kept by taking a
    // tick's tracks off before the first step and putting each one back
    // behind its step while it is active.
    TrackQueue queue;
    queue.reserve(ctx.tracks.size());
    for (int t = 0; t < ctx.trackCount; ++t)
        if (ctx.tracks[t].active)
            queue.push(ctx.tracks[t].nextTick, t);
    std::vector<int> due;
    MeterLengths meter;
    for (;;) {
        if (inRange(s, ctx.currentMeasure))
            ctx.inMeasureRange = 1;
        takeDueTracks(ctx, queue, due);
        for (const int t : due) {
            ctx.currentTrack = static_cast<std::uint16_t>(t);
            if (dispatch(run, user) == WalkResult::DataError)
                return WalkResult::DataError;
            if (run.report.abortRequested)
                return WalkResult::Success;
            if (initOnlyMask && ctx.firstNoteSeen)
                return WalkResult::Success;
            TrackCursor& cursor = ctx.tracks[t];
            if (cursor.active && readDelta(run, t) == DeltaResult::DataError)
                return WalkResult::DataError;
            if (cursor.active)
                queue.push(cursor.nextTick, t);
        }
        if (!advanceTime(run, queue, meter, clock))
            return WalkResult::Success;
        if (clock == WalkClock::Song)
            markPosition(ctx, meter.perBeat);
        if (pastRange(s, ctx.currentMeasure))
            return WalkResult::Success;
    }
}

}  // namespace vormel::core
