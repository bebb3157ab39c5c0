/*
 * Moves a track on in time and takes event bytes where the inline readers leave off. Deltas
 * advance the given track's own cursor and tick. The raw reader fills the context's event bytes
 * and moves the current track's cursor; the length functions after it only look ahead from there,
 * so the first length byte must already have been read.
 */
#include "core/event_readers.h"

#include "core/event_faults.h"

namespace vormel::core {

DeltaResult readDeltaField(CheckRun& run, int track) {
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
        // The cursor still stands on the delta here, and the failure record takes its offset and
        // tick from it.
        recordDeltaFailure(run, track, describeDeltaFault(run.image.bytes, cursor.pos, cursor.end));
        return DeltaResult::DataError;
    }
    // Ticks are 32-bit; a song that runs past them cannot be placed in time.
    if (delta > UINT32_MAX - cursor.nextTick) {
        recordDeltaFailure(run, track, WalkFault::TickOverflow);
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
    // The range check keeps the copy inside b and b[1] filled; a failure leaves context and cursor
    // untouched.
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
    // For b1 = 0x81 followed by 0x00, value becomes (1 << 7) | 0 = 128 and extra 1.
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

}  // namespace

std::optional<std::uint32_t> readDataLength(const CheckRun& run, std::uint8_t b1) {
    const ByteReader reader = trackReader(run);
    std::uint32_t value = 0, extra = 0;
    if (!readLengthField(reader, b1, value, extra))
        return std::nullopt;
    // The cursor is before the extra bytes, so they count against what remains: 128 data bytes
    // with one extra need 129.
    const std::uint64_t length = static_cast<std::uint64_t>(value) + extra;
    if (length > reader.remaining())
        return std::nullopt;
    return static_cast<std::uint32_t>(length);
}

std::uint32_t extraLengthBytes(const CheckRun& run, std::uint8_t b1) {
    std::uint32_t value = 0, extra = 0;
    // The result is ignored: a malformed field yields the continuation bytes seen, at most 3.
    readLengthField(trackReader(run), b1, value, extra);
    return extra;
}

}  // namespace vormel::core
