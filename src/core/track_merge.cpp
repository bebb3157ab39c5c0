#include "core/track_merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/decimal_digits.h"

namespace vormel::core {

using settings::RunSettings;

namespace {

// The lengths of a beat and of a measure under the current time signature.
// The walk needs them at every tick, but they change only with a time
// signature, so they are worked out again only when a field they derive from
// differs from the last time (compared bit for bit, so that the lengths are
// always those the formulas give for the fields as they are now).
class MeterLengths {
public:
    void refresh(const CheckContext& ctx) {
        const Fields now{ctx.beatMultiplier, ctx.division,
                         std::bit_cast<std::uint64_t>(ctx.beatsPerMeasure),
                         std::bit_cast<std::uint64_t>(ctx.beatQuarters)};
        if (known_ && now == fields_)
            return;
        fields_ = now;
        known_ = true;
        perBeat = ticksPerBeat(ctx);
        perMeasure = ticksPerMeasure(ctx);
    }

    std::uint16_t perBeat = 0;
    std::uint32_t perMeasure = 0;

private:
    struct Fields {
        std::uint8_t beatMultiplier = 0;
        std::uint16_t division = 0;
        std::uint64_t beatsPerMeasure = 0;
        std::uint64_t beatQuarters = 0;
        bool operator==(const Fields&) const = default;
    };
    Fields fields_;
    bool known_ = false;
};

// The active tracks in the order of their next events: a min-heap of keys
// tick << 16 | track, so that the tracks of one tick come out in ascending
// order. A song mostly has one track due at a tick; taking it off and putting
// it back costs a few comparisons, where scanning every track at every tick
// costs a turn per track, and a song may hold thousands of tracks.
class TrackQueue {
public:
    static_assert(kMaxTracks <= 0xFFFF, "a track number takes the low 16 bits of a key");

    void reserve(std::size_t tracks) { keys_.reserve(tracks); }
    bool empty() const { return keys_.empty(); }
    std::uint32_t earliestTick() const { return static_cast<std::uint32_t>(keys_[0] >> 16); }
    void push(std::uint32_t tick, int track) {
        keys_.push_back(static_cast<std::uint64_t>(tick) << 16 | static_cast<std::uint64_t>(track));
        std::push_heap(keys_.begin(), keys_.end(), std::greater<>());
    }
    int pop() {
        std::pop_heap(keys_.begin(), keys_.end(), std::greater<>());
        const int track = static_cast<int>(keys_.back() & 0xFFFF);
        keys_.pop_back();
        return track;
    }

private:
    std::vector<std::uint64_t> keys_;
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

// Sums and clears n slots of the ring from slot from on (no wrap).
std::uint32_t retireRun(std::uint8_t* ring, std::size_t from, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += ring[from + i];
    std::memset(ring + from, 0, n);
    return sum;
}

// Retires the oldest count ticks (at most 255) of the data-traffic window:
// the same as stepping head and tail one tick at a time, subtracting and
// clearing each slot the tail passes, but with one subtraction of the total
// and one store to each of head and tail. The slots are taken as at most two
// runs, to the ring's end and on from its start, which the compiler
// vectorises: once traffic is counted, every advance of time comes here.
void retireTrafficTicks(CheckContext& ctx, std::uint32_t count) {
    constexpr std::size_t kRing = sizeof ctx.trafficRing;
    static_assert(kRing == 256, "head and tail wrap as 8-bit counters");
    const std::size_t tail = ctx.trafficTail;
    const std::size_t first = std::min<std::size_t>(count, kRing - tail);
    const std::uint32_t retired =
        retireRun(ctx.trafficRing, tail, first) + retireRun(ctx.trafficRing, 0, count - first);
    // The sum is kept modulo 2^16, so one subtraction of the total is the
    // same as one subtraction per slot.
    ctx.trafficSum = static_cast<std::uint16_t>(ctx.trafficSum - retired);
    ctx.trafficHead = static_cast<std::uint8_t>(ctx.trafficHead + count);
    ctx.trafficTail = static_cast<std::uint8_t>(tail + count);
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
bool advanceTime(CheckRun& run, const TrackQueue& queue, MeterLengths& meter) {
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

    retireTrafficTicks(ctx, std::min<std::uint32_t>(delta, 255));
    return true;
}

// Writes " M:B:T" padded to 11 characters for a beat of perBeat ticks.
std::size_t writePosition(std::uint16_t perBeat, std::uint32_t measure, std::uint32_t tickInMeasure,
                          char* out) {
    // A beat that rounds to no ticks leaves the whole measure in beat 1.
    const std::uint32_t beat = perBeat == 0 ? 1 : tickInMeasure / perBeat + 1;
    const std::uint32_t tick = perBeat == 0 ? tickInMeasure : tickInMeasure % perBeat;
    char* p = out;
    *p++ = ' ';
    p = writeDecimal(p, measure);
    *p++ = ':';
    p = writeDecimal(p, beat);
    *p++ = ':';
    p = writeDecimal(p, tick);
    while (p - out < 11)
        *p++ = ' ';
    return static_cast<std::size_t>(p - out);
}

// The position of the current tick into positionText, cut to the slot as
// setPositionSlot does, but without its scan for the end: the length is known.
void formatPositionText(CheckContext& ctx, std::uint16_t perBeat) {
    char text[kPositionTextMax];
    const std::size_t length =
        std::min(writePosition(perBeat, ctx.currentMeasure, ctx.measureTick, text),
                 ctx.positionText.size() - 1);
    std::memcpy(ctx.positionText.data(), text, length);
    ctx.positionText[length] = '\0';
    ctx.positionTextCurrent = true;
    ctx.positionTextLength = static_cast<std::uint8_t>(length);
}

// An image offset as an offset in the file: the image starts at "MThd".
std::uint32_t offsetInFile(const CheckRun& run, std::uint64_t imageOffset) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(imageOffset + run.image.smfOffset, UINT32_MAX));
}

// Keeps the run's first failure: the walk stops there, and what a caller
// reads on its way out must not overwrite it. f is in image offsets.
void keepFailure(CheckRun& run, WalkFailure f) {
    if (run.failure.fault != WalkFault::None)
        return;
    f.offset = offsetInFile(run, f.offset);
    f.endOffset = offsetInFile(run, f.endOffset);
    run.failure = f;
}

// Where track t's bytes end, and whether the file ends there inside a chunk
// that claims more.
void placeTrackEnd(const CheckRun& run, int t, WalkFailure& f) {
    const CheckContext& ctx = run.ctx;
    const std::uint8_t* base = run.image.bytes.data();
    f.endOffset = ctx.tracks[t].end;
    // locateTracks placed the chunk's 8 header bytes before its start.
    ByteReader header(base + ctx.tracks[t].start - 4, base + ctx.tracks[t].start);
    std::uint32_t length = 0;
    header.readBigEndian32(length);
    f.endOfFile = static_cast<std::uint64_t>(ctx.tracks[t].start) + length > run.image.size();
}

// A delta of track t that cannot be read or added, at the track's cursor.
void keepDeltaFailure(CheckRun& run, int t, WalkFault fault) {
    WalkFailure f{.fault = fault, .track = t};
    f.offset = run.ctx.tracks[t].pos;
    f.tick = run.ctx.tracks[t].nextTick;
    placeTrackEnd(run, t, f);
    keepFailure(run, f);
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

DeltaResult readDelta(CheckRun& run, int track) {
    CheckContext& ctx = run.ctx;
    TrackCursor& cursor = ctx.tracks[track];
    const std::uint8_t* base = run.image.bytes.data();
    if (cursor.pos >= cursor.end) {
        cursor.active = false;
        return DeltaResult::TrackEnded;
    }
    ByteReader reader(base + cursor.pos, base + cursor.end);
    std::uint32_t delta = 0;
    if (!reader.readVarLen(delta)) {
        keepDeltaFailure(run, track, describeDeltaFault(run.image.bytes, cursor.pos, cursor.end));
        return DeltaResult::DataError;
    }
    // Ticks are 32-bit; a song that runs past them cannot be placed in time.
    if (delta > UINT32_MAX - cursor.nextTick) {
        keepDeltaFailure(run, track, WalkFault::TickOverflow);
        return DeltaResult::DataError;
    }
    cursor.nextTick += delta;
    cursor.pos += static_cast<std::uint32_t>(reader.offset());
    return DeltaResult::Ok;
}

bool readRawBytes(CheckRun& run, int n) {
    CheckContext& ctx = run.ctx;
    ByteReader reader = trackReader(run);
    std::uint8_t b[4] = {};
    if (n < 2 || n > 4 || !reader.readBytes(b, static_cast<std::size_t>(n)))
        return false;
    ctx.eventStatus = b[0];
    ctx.eventData1 = b[1];
    if (n >= 3)
        ctx.eventData2 = b[2];
    if (n >= 4)
        ctx.eventData3 = b[3];
    setTrackCursor(run, reader);
    return true;
}

namespace {

// The rest of a variable-length field that starts with b1: its value and the
// bytes after b1 that it takes. False for a field of more than four bytes.
bool readLengthField(const ByteReader& reader, std::uint8_t b1, std::uint32_t& value,
                     std::uint32_t& extra) {
    value = b1 & 0x7Fu;
    extra = 0;
    if ((b1 & 0x80) == 0)
        return true;
    for (std::size_t k = 0; k < 3; ++k) {
        std::uint8_t b = 0;
        if (!reader.peekAt(k, b))
            return false;
        value = (value << 7) | (b & 0x7Fu);
        extra = static_cast<std::uint32_t>(k + 1);
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// What keeps a SysEx or meta event (reader on the byte after its status)
// from being read: its type byte or length field cut off, a length field of
// more than four bytes, or data past the end (length set).
WalkFault describeDataEvent(ByteReader& r, std::uint8_t status, std::uint32_t& length) {
    if (status == 0xFF && !r.skip(1))
        return WalkFault::EventPastEnd;
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        std::uint8_t b = 0;
        if (!r.readByte(b))
            return WalkFault::EventPastEnd;
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) {
            length = value;
            return value > r.remaining() ? WalkFault::DataPastEnd : WalkFault::None;
        }
    }
    return WalkFault::LengthTooLong;
}

}  // namespace

std::optional<std::uint32_t> readDataLength(const CheckRun& run, std::uint8_t b1) {
    const ByteReader reader = trackReader(run);
    std::uint32_t value = 0, extra = 0;
    if (!readLengthField(reader, b1, value, extra))
        return std::nullopt;
    const std::uint64_t length = static_cast<std::uint64_t>(value) + extra;
    if (length > reader.remaining())
        return std::nullopt;
    return static_cast<std::uint32_t>(length);
}

std::uint32_t extraLengthBytes(const CheckRun& run, std::uint8_t b1) {
    std::uint32_t value = 0, extra = 0;
    readLengthField(trackReader(run), b1, value, extra);
    return extra;
}

bool scanEvent(ByteReader& reader, std::uint8_t& runningStatus, std::span<std::uint8_t> buffer,
               ScannedEvent& out) {
    ByteReader r = reader;
    std::uint8_t running = runningStatus;
    TrackStep step;
    if (!stepTrackEvent(r, running, step))
        return false;
    if (!buffer.empty()) {
        buffer[0] = step.status;
        const std::size_t copy = std::min<std::size_t>(step.bodyLength, buffer.size() - 1);
        for (std::size_t i = 0; i < copy; ++i)
            buffer[i + 1] = step.body[i];
    }
    out.delta = step.delta;
    out.length = step.bodyLength + 1;
    out.consumed = static_cast<std::uint32_t>(r.position() - reader.position());
    out.status = step.status;
    runningStatus = running;
    reader = r;
    return true;
}

bool isEndOfTrack(std::span<const std::uint8_t> bytes, std::uint32_t length) {
    return length == 3 && bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0x2F &&
           bytes[2] == 0x00;
}

void setTempo(CheckContext& ctx, std::uint32_t microsecondsPerQuarter) {
    // Below 32 microseconds the formula divides by zero, and very fast tempi
    // overflow 16 bits; both saturate at 65535 BPM, which every tempo range
    // refuses, rather than wrapping to a plausible-looking tempo.
    const std::uint32_t q = microsecondsPerQuarter / 32;
    const std::uint32_t bpm = q == 0 ? 65535u : std::min<std::uint32_t>(1875000u / q, 65535u);
    ctx.tempoBpm = static_cast<std::uint16_t>(bpm);
    ctx.ticksPer100ms =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(bpm * ctx.division / 600u, 65535u));
}

void setTimeSignature(CheckContext& ctx, std::uint8_t nn, std::uint8_t dd, std::uint8_t cc,
                      std::uint8_t bb) {
    ctx.timeSignatureBytes[0] = nn;
    ctx.timeSignatureBytes[1] = dd;
    ctx.timeSignatureBytes[2] = cc;
    ctx.timeSignatureBytes[3] = bb;
    ctx.beatsPerMeasure = nn;
    ctx.beatQuarters = 4.0 / std::ldexp(1.0, dd);
    ctx.beatMultiplier = 1;
    // The walk formats positionText only when time moves on, but the beats
    // of this tick count anew from here: each later event of the tick shows
    // its own text under the new lengths, so the copy that findings, sounding
    // notes and the maximum polyphony quote for it is made again, or one event
    // would stand at two places. (The time signature's own text, made before
    // this call, keeps the lengths it ends.)
    formatPositionText(ctx, ticksPerBeat(ctx));
}

double durationMs(const CheckContext& ctx, std::uint32_t t0) {
    if (ctx.ticksPer100ms == 0)
        return 0.0;
    return static_cast<double>(ctx.currentTick - t0) / ctx.ticksPer100ms * 100.0;
}

bool advanceMeasures(CheckContext& ctx, std::uint32_t delta, std::uint32_t perMeasure) {
    const std::uint64_t v = static_cast<std::uint64_t>(delta) + ctx.measureTick;
    if (perMeasure == 0) {
        // A time signature of numerator 0 (or one whose measure rounds to
        // nothing) draws no bar lines: the position stays in the current
        // measure until a usable time signature arrives.
        ctx.measureTick = static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
        return false;
    }
    if (v < perMeasure) {
        ctx.measureTick = static_cast<std::uint32_t>(v);
        return false;
    }
    const std::uint64_t measure = ctx.currentMeasure + v / perMeasure;
    ctx.currentMeasure = static_cast<std::uint32_t>(std::min<std::uint64_t>(measure, UINT32_MAX));
    ctx.measureTick = static_cast<std::uint32_t>(v % perMeasure);
    return true;
}

std::size_t writePositionText(const CheckContext& ctx, std::uint32_t measure,
                              std::uint32_t tickInMeasure, char* out) {
    return writePosition(ticksPerBeat(ctx), measure, tickInMeasure, out);
}

void describeEventFault(std::span<const std::uint8_t> image, std::uint32_t eventStart,
                        std::uint32_t trackEnd, std::uint8_t runningStatus, WalkFailure& f) {
    ByteReader r(image.data() + eventStart, image.data() + trackEnd);
    std::uint8_t first = 0;
    if (!r.peek(first)) {
        f.fault = WalkFault::NoEventAfterDelta;
        return;
    }
    const std::uint8_t status = (first & 0x80) ? first : runningStatus;
    if (first & 0x80)
        r.skip(1);
    if (status == 0) {
        f.fault = WalkFault::NoRunningStatus;
        f.byte = first;
    } else if (const int n = channelEventSize(status); n != 0) {
        if (r.remaining() < static_cast<std::size_t>(n - 1))
            f.fault = WalkFault::EventPastEnd;
    } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
        f.status = status;
        f.fault = describeDataEvent(r, status, f.length);
    } else {
        f.fault = WalkFault::StatusByte;
        f.byte = status;
    }
}

WalkFault describeDeltaFault(std::span<const std::uint8_t> image, std::uint32_t deltaStart,
                             std::uint32_t trackEnd) {
    ByteReader r(image.data() + deltaStart, image.data() + trackEnd);
    std::uint32_t delta = 0;
    if (r.readVarLen(delta))
        return WalkFault::None;
    // With four bytes at hand the read failed on a fifth continuation byte.
    return r.remaining() >= 4 ? WalkFault::DeltaTooLong : WalkFault::DeltaPastEnd;
}

void recordEventFailure(CheckRun& run, std::uint32_t eventStart) {
    const CheckContext& ctx = run.ctx;
    const int t = ctx.currentTrack;
    WalkFailure f{.track = t, .offset = eventStart, .tick = ctx.currentTick};
    placeTrackEnd(run, t, f);
    describeEventFault(run.image.bytes, eventStart, ctx.tracks[t].end, ctx.tracks[t].runningStatus,
                       f);
    keepFailure(run, f);
}

WalkResult mergeTracks(CheckRun& run, TrackDispatch dispatch, void* user, TracksLocated located) {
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
    // The reset keeps positionText, and time only advances after the first
    // events: without this the events of tick 0, and the length of a song
    // that never leaves tick 0, would carry an empty or an earlier run's text.
    formatPositionText(ctx, ticksPerBeat(ctx));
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
        if (!advanceTime(run, queue, meter))
            return WalkResult::Success;
        formatPositionText(ctx, meter.perBeat);
        if (pastRange(s, ctx.currentMeasure))
            return WalkResult::Success;
    }
}

}  // namespace vormel::core
