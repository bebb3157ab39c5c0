// The readers with which the dispatcher, the checks and the event listing
// take an event's bytes from the current track at its cursor, and the delta
// reader that moves a track on in time. They run several times for every
// event of the song, so the short ones are defined here, where the walk's
// callers can inline them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/byte_reader.h"
#include "core/check_run.h"
#include "core/smf_image.h"

namespace vormel::core {

enum class DeltaResult { Ok, TrackEnded, DataError };

// Adds the delta at the track's cursor to its next-event tick. A track whose
// bytes end where a delta should start has ended without End of Track: it is
// made inactive, as if the marker had been there.
DeltaResult readDeltaField(CheckRun& run, int track);
// Inline for the commonest delta, a single byte that cannot overflow the
// tick: the merge reads one after every track's turn.
inline DeltaResult readDelta(CheckRun& run, int track) {
    TrackCursor& cursor = run.ctx.tracks[static_cast<std::size_t>(track)];
    if (cursor.pos < cursor.end) {
        const std::uint8_t b = run.image.bytes[cursor.pos];
        if (b < 0x80 && b <= UINT32_MAX - cursor.nextTick) {
            cursor.nextTick += b;
            ++cursor.pos;
            return DeltaResult::Ok;
        }
    }
    return readDeltaField(run, track);
}

// The current track's bytes from its cursor to its end.
inline ByteReader trackReader(const CheckRun& run) {
    const std::uint8_t* base = run.image.bytes.data();
    const TrackCursor& track = run.ctx.track();
    return ByteReader(base + track.pos, base + track.end);
}

inline bool peekTrackByte(const CheckRun& run, std::uint8_t& out) {
    const TrackCursor& track = run.ctx.track();
    if (track.pos >= track.end)
        return false;
    out = run.image.bytes[track.pos];
    return true;
}

// Moves the current track's cursor past what reader (made by trackReader) has read.
inline void setTrackCursor(CheckRun& run, const ByteReader& reader) {
    run.ctx.track().pos += static_cast<std::uint32_t>(reader.offset());
}

inline bool skipTrackBytes(CheckRun& run, std::uint32_t count) {
    ByteReader reader = trackReader(run);
    if (!reader.skip(count))
        return false;
    setTrackCursor(run, reader);
    return true;
}

// One channel (or system-common) event of n bytes counting the status; with
// running status when the first byte is a data byte. False when the track
// has no status to run on or ends inside the event.
// The cursor and the track's end are held in locals: every byte stored into
// the context may alias them, and would make the compiler load them again.
inline bool readChannelEvent(CheckRun& run, int n) {
    CheckContext& ctx = run.ctx;
    TrackCursor& track = ctx.track();
    const std::uint8_t* const bytes = run.image.bytes.data();
    const std::uint32_t end = track.end;
    std::uint32_t pos = track.pos;
    if (pos >= end)
        return false;
    std::uint8_t status = bytes[pos];
    if (status & 0x80) {
        ++pos;
        track.runningStatus = status;
    } else if ((status = track.runningStatus) == 0) {
        return false;  // running status with no status before it cannot be read
    }
    ctx.eventStatus = status;
    if (pos >= end)
        return false;
    ctx.eventData1 = bytes[pos++];
    if (n == 3) {
        if (pos >= end)
            return false;
        ctx.eventData2 = bytes[pos++];
    }
    track.pos = pos;
    return true;
}

// The next n (2 to 4) bytes into eventStatus..eventData3.
bool readRawBytes(CheckRun& run, int n);

// Length of a SysEx or meta event's data given its first length byte b1,
// with the cursor on the byte after b1; advancing by the result skips the
// rest of the event (the further length bytes included). Lengths written in
// three or four bytes are read in full. Nullopt when the length field is
// malformed or the data would run past the track.
std::optional<std::uint32_t> readDataLength(const CheckRun& run, std::uint8_t b1);

// Number of length bytes after the first in a field that begins with b1.
std::uint32_t extraLengthBytes(const CheckRun& run, std::uint8_t b1);

// The data of the current SysEx or meta event, after its whole length field
// (b1 and the bytes after it), with the cursor on the byte after b1; bounded
// by the track's end, not by the event's length.
inline ByteReader eventDataReader(const CheckRun& run, std::uint8_t b1) {
    ByteReader reader = trackReader(run);
    reader.skip(extraLengthBytes(run, b1));
    return reader;
}

// One whole event of the current track as the dispatcher reads it: a
// channel or system-common event with running status expanded, or a SysEx or
// meta event with status, length field and data as they stand in the image.
struct EventBytes {
    std::array<std::uint8_t, 3> channel{};  // a channel event, status first
    const std::uint8_t* image = nullptr;    // a SysEx or meta event in the image
    std::size_t count = 0;
    bool endOfTrack = false;

    const std::uint8_t* data() const { return image != nullptr ? image : channel.data(); }
};

// Reads the event at the cursor and moves past it. False when it cannot be
// read: a status no song may carry, no running status, or a cut-off event.
inline bool readEventBytes(CheckRun& run, EventBytes& out) {
    CheckContext& ctx = run.ctx;
    const ByteReader at = trackReader(run);
    std::uint8_t first = 0;
    if (!at.peek(first))
        return false;
    const std::uint8_t status = (first & 0x80) ? first : ctx.track().runningStatus;
    out = EventBytes{};
    if (const int n = channelEventSize(status); n != 0) {
        if (!readChannelEvent(run, n))
            return false;
        out.channel = {ctx.eventStatus, ctx.eventData1, ctx.eventData2};
        out.count = static_cast<std::size_t>(n);
        return true;
    }
    if (status != 0xF0 && status != 0xF7 && status != 0xFF)
        return false;  // F4-F6, F8-FE, or a data byte with no status before it
    const int head = status == 0xFF ? 3 : 2;
    if (!readRawBytes(run, head))
        return false;
    const auto length = readDataLength(run, status == 0xFF ? ctx.eventData2 : ctx.eventData1);
    if (!length || !skipTrackBytes(run, *length))
        return false;
    out.image = at.position();
    out.count = static_cast<std::size_t>(head) + *length;
    out.endOfTrack = status == 0xFF && ctx.eventData1 == 0x2F;
    return true;
}

// After an event: true, with the delta skipped, when the track's next event
// follows at this tick behind a single-byte zero delta; false otherwise (the
// merge then reads the delta, or retires the track at its end).
inline bool continueAtSameTick(CheckRun& run) {
    TrackCursor& track = run.ctx.track();
    if (track.pos >= track.end || run.image.bytes[track.pos] != 0)
        return false;
    ++track.pos;
    return true;
}

}  // namespace vormel::core
