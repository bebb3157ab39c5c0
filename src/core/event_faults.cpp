#include "core/event_faults.h"

#include <algorithm>

#include "core/byte_reader.h"

namespace vormel::core {

namespace {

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

void recordDeltaFailure(CheckRun& run, int t, WalkFault fault) {
    WalkFailure f{.fault = fault, .track = t};
    f.offset = run.ctx.tracks[t].pos;
    f.tick = run.ctx.tracks[t].nextTick;
    placeTrackEnd(run, t, f);
    keepFailure(run, f);
}

}  // namespace vormel::core
