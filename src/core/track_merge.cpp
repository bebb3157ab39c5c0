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
// order. A song of a few tracks keeps them in a tournament: one leaf per
// track and above each pair of nodes the lesser of the two, the root the
// least of all. Moving a track walks from its leaf to the root, one
// comparison per level and the same levels every time, so no step has a
// branch that depends on the ticks, where a heap's every step is one the
// processor guesses wrong half of the time; and most songs have at most a
// few dozen tracks. A song may hold thousands, for which a tournament the
// size of the whole track count would be mostly empty leaves: those are
// kept in a min-heap, a few comparisons per step.
class TrackQueue {
public:
    static_assert(kMaxTracks <= 0xFFFF, "a track number takes the low 16 bits of a key");
    static constexpr std::size_t kTournamentTracks = 32;

    void reserve(std::size_t tracks) {
        tournament_ = tracks <= kTournamentTracks;
        if (tournament_) {
            // Node 1 is the root, node i's pair sits at 2i and 2i + 1, and
            // the leaves at kTournamentTracks and on; node 0 is unused. A
            // song of fewer tracks leaves some leaves empty: every move then
            // takes the same levels, which the compiler lays out one after
            // another with no loop to count.
            keys_.assign(2 * kTournamentTracks, kAbsent);
        } else {
            keys_.reserve(tracks);
        }
    }
    bool empty() const { return front_ == kAbsent; }
    std::uint32_t earliestTick() const { return static_cast<std::uint32_t>(front_ >> 16); }
    int earliestTrack() const { return static_cast<int>(front_ & 0xFFFF); }
    // Whether a track is due at tick, false when none is left: the tick of
    // the absent key has 48 bits set, more than any tick of 32.
    bool dueAt(std::uint32_t tick) const { return front_ >> 16 == tick; }

    void push(std::uint32_t tick, int track) {
        if (tournament_) {
            play(track, keyOf(tick, track));
            return;
        }
        keys_.push_back(keyOf(tick, track));
        std::push_heap(keys_.begin(), keys_.end(), std::greater<>());
        front_ = keys_[0];
    }
    // Puts the earliest track back at a later tick.
    void replaceEarliest(std::uint32_t tick) {
        const int track = earliestTrack();
        if (tournament_) {
            play(track, keyOf(tick, track));
            return;
        }
        removeEarliest();
        push(tick, track);
    }
    void removeEarliest() {
        if (tournament_) {
            play(earliestTrack(), kAbsent);
            return;
        }
        std::pop_heap(keys_.begin(), keys_.end(), std::greater<>());
        keys_.pop_back();
        front_ = keys_.empty() ? kAbsent : keys_[0];
    }

private:
    static constexpr std::uint64_t kAbsent = UINT64_MAX;  // above every key

    static std::uint64_t keyOf(std::uint32_t tick, int track) {
        return static_cast<std::uint64_t>(tick) << 16 | static_cast<std::uint64_t>(track);
    }
    // Sets the track's leaf and plays its way up to the root.
    void play(int track, std::uint64_t key) {
        static_assert(std::has_single_bit(kTournamentTracks));
        constexpr int kLevels = std::bit_width(kTournamentTracks) - 1;
        std::size_t node = kTournamentTracks + static_cast<std::size_t>(track);
        keys_[node] = key;
        for (int level = 0; level < kLevels; ++level, node /= 2) {
            key = std::min(key, keys_[node ^ 1]);
            keys_[node / 2] = key;
        }
        front_ = key;
    }

    std::vector<std::uint64_t> keys_;  // tournament: its nodes; else a heap
    bool tournament_ = false;
    std::uint64_t front_ = kAbsent;  // the least key, read with no test of the form
};

// Retires the oldest count ticks (at most 255) of the data-traffic window:
// the same as stepping head and tail one tick at a time, subtracting and
// clearing each slot the tail passes, but with one subtraction of the total
// and one store to each of head and tail. Only the slots that counted
// something are visited, found by their bits: time advances at nearly every
// event, most often by more ticks than there were events in them.
void retireTrafficTicks(CheckContext& ctx, std::uint32_t count) {
    static_assert(sizeof ctx.trafficRing == 256, "head and tail wrap as 8-bit counters");
    if (count == 0)
        return;  // a later round of the same tick
    std::uint32_t retired = 0;
    const std::size_t tail = ctx.trafficTail;
    const auto retireSlots = [&ctx, &retired](std::size_t word, std::size_t bit, std::size_t n) {
        // n bits from bit on; n is 1 to 64, so neither shift reaches 64.
        const std::uint64_t range = ~std::uint64_t{0} >> (64 - n) << bit;
        std::uint64_t filled = ctx.trafficFilled[word] & range;
        ctx.trafficFilled[word] &= ~range;
        for (; filled != 0; filled &= filled - 1) {
            std::uint8_t& slot = ctx.trafficRing[word * 64 + std::countr_zero(filled)];
            retired += slot;
            slot = 0;
        }
    };
    if (tail % 64 + count <= 64) {
        // Most steps are a few ticks, within one word of bits.
        retireSlots(tail / 64, tail % 64, count);
    } else {
        for (std::size_t from = tail, left = count; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, 64 - from % 64);
            retireSlots(from / 64, from % 64, n);
            from = (from + n) % 256;
            left -= n;
        }
    }
    // The sum is kept modulo 2^16, so one subtraction of the total is the
    // same as one subtraction per slot.
    ctx.trafficSum = static_cast<std::uint16_t>(ctx.trafficSum - retired);
    ctx.trafficHead = static_cast<std::uint8_t>(ctx.trafficHead + count);
    ctx.trafficTail = static_cast<std::uint8_t>(ctx.trafficTail + count);
}

// The measure range of the settings, which hold still through the walk:
// copied here, they are not loaded again behind every step's call.
struct MeasureRange {
    bool on = false;
    std::int64_t from = 0, to = 0;
};

MeasureRange measureRangeOf(const RunSettings& s) {
    return {s.measureRangeOn != 0, s.measureFrom, s.measureTo};
}

bool pastRange(const MeasureRange& range, std::uint32_t measure) {
    return range.on && range.to < static_cast<std::int64_t>(measure);
}

bool inRange(const MeasureRange& range, std::uint32_t measure) {
    return !range.on || (range.from <= static_cast<std::int64_t>(measure) &&
                         static_cast<std::int64_t>(measure) <= range.to);
}

// Advances time to the earliest next event of the active tracks. Returns
// false when no track is active any more.
bool advanceTime(CheckRun& run, const TrackQueue& queue, const MeasureRange& range,
                 MeterLengths& meter, WalkClock clock) {
    CheckContext& ctx = run.ctx;
    if (queue.empty())
        return false;
    const std::uint32_t next = queue.earliestTick();

    const std::uint32_t delta = next - ctx.currentTick;
    ctx.currentTick = next;

    meter.refresh(ctx);
    if (advanceMeasures(ctx, delta, meter.perMeasure) && !pastRange(range, ctx.currentMeasure))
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
    TrackQueue queue;
    queue.reserve(ctx.tracks.size());
    for (int t = 0; t < ctx.trackCount; ++t)
        if (ctx.tracks[t].active)
            queue.push(ctx.tracks[t].nextTick, t);
    // The tracks due at a tick are stepped in ascending order, each taken
    // from the queue's front when its turn comes: a step moves only its own
    // track, so the front is the next track due at this tick, or none. A
    // track whose next delta is a zero written in more than one byte comes
    // back due at this same tick; it waits in later until every track due
    // before it has had its turn, and is stepped in the next round.
    std::vector<int> later;
    MeterLengths meter;
    const MeasureRange range = measureRangeOf(run.settings);
    for (;;) {
        // Only the steps read the mark, so it is set once a round; a walk
        // that ends at its last track or past the range leaves it off.
        ctx.inMeasureRange = inRange(range, ctx.currentMeasure) ? 1 : 0;
        while (queue.dueAt(ctx.currentTick)) {
            const int t = queue.earliestTrack();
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
            if (!cursor.active) {
                queue.removeEarliest();
            } else if (cursor.nextTick != ctx.currentTick) {
                queue.replaceEarliest(cursor.nextTick);
            } else {
                queue.removeEarliest();
                later.push_back(t);
            }
        }
        for (const int t : later)
            queue.push(ctx.currentTick, t);
        later.clear();
        if (!advanceTime(run, queue, range, meter, clock)) {
            ctx.inMeasureRange = 0;
            return WalkResult::Success;
        }
        if (clock == WalkClock::Song)
            markPosition(ctx, meter.perBeat);
        if (pastRange(range, ctx.currentMeasure)) {
            ctx.inMeasureRange = 0;
            return WalkResult::Success;
        }
    }
}

}  // namespace vormel::core
