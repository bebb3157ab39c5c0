#include "reports/event_listing.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/decimal_digits.h"
#include "core/event_faults.h"
#include "core/event_readers.h"
#include "core/track_merge.h"
#include "core/track_scan.h"

namespace vormel::reports {

using core::CheckRun;
using core::WalkResult;

namespace {

using core::writeDecimal;

// Lines are gathered in one buffer and written in blocks of about this size.
constexpr std::size_t kBufferSize = 1 << 20;
// Room for a line's tick, tab, track and newline.
constexpr std::size_t kLineHeadMax = 16;
// The most event bytes whose hex is written in one piece; a longer SysEx or
// meta event is written in pieces, so the buffer never grows.
constexpr std::size_t kPiece = (kBufferSize - kLineHeadMax) / 3;

struct Listing {
    std::FILE* out = nullptr;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kBufferSize);
    std::size_t used = 0;
    bool writeFailed = false;
    // The digits of the current tick and a tab, kept while the walk stays on
    // that tick, since many ticks have several events.
    std::uint32_t tick = 0;
    char tickText[12] = {'0', '\t'};
    std::size_t tickLength = 2;

    void flush() {
        if (used != 0 && std::fwrite(buffer.get(), 1, used, out) != used)
            writeFailed = true;
        used = 0;
    }
    // A place for n more bytes (n at most kBufferSize).
    char* room(std::size_t n) {
        if (kBufferSize - used < n)
            flush();
        return buffer.get() + used;
    }
};

// The two hex digits of every byte value, so that a byte takes one table read.
struct HexPairs {
    char pair[256][2];
    constexpr HexPairs() : pair() {
        constexpr char kDigits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = kDigits[b >> 4];
            pair[b][1] = kDigits[b & 0x0F];
        }
    }
};
constexpr HexPairs kHex;

// " XX" for each byte: the same three characters every time, so no byte
// needs a test for being the first.
char* writeHexBytes(char* p, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        p[0] = ' ';
        p[1] = kHex.pair[bytes[i]][0];
        p[2] = kHex.pair[bytes[i]][1];
        p += 3;
    }
    return p;
}

// "tick<TAB>track<TAB>XX XX ...<LF>" for the status byte and the count
// bytes of body after it.
void appendLine(Listing& listing, std::uint32_t tick, std::uint16_t track, std::uint8_t status,
                const std::uint8_t* body, std::size_t count) {
    if (tick != listing.tick) {
        listing.tick = tick;
        char* end = writeDecimal(listing.tickText, tick);
        *end++ = '\t';
        listing.tickLength = static_cast<std::size_t>(end - listing.tickText);
    }
    const std::size_t first = std::min(count, kPiece - 1);
    char* const start = listing.room(kLineHeadMax + 3 * (first + 1));
    std::memcpy(start, listing.tickText, sizeof listing.tickText);
    char* const bytesAt = writeDecimal(start + listing.tickLength, track);
    char* p = writeHexBytes(bytesAt, &status, 1);
    p = writeHexBytes(p, body, first);
    // The space before the first byte is the tab after the track.
    *bytesAt = '\t';
    if (first == count) {
        *p++ = '\n';
        listing.used += static_cast<std::size_t>(p - start);
        return;
    }
    listing.used += static_cast<std::size_t>(p - start);
    for (std::size_t done = first; done < count;) {
        const std::size_t n = std::min(count - done, kPiece);
        char* const piece = listing.room(3 * n);
        listing.used += static_cast<std::size_t>(writeHexBytes(piece, body + done, n) - piece);
        done += n;
    }
    *listing.room(1) = '\n';
    ++listing.used;
}

// Each event is read with the look-ahead's step, straight from the image:
// the listing needs the event's bytes only, not the dispatcher's fields
// that readEventBytes fills, and the step reads and keeps the running
// status by the same rules. The tick and the track number are read once for
// the turn: the lines' byte stores could alias them, and the compiler would
// read them again for each line.
WalkResult listTrackEvents(CheckRun& run, void* user) {
    Listing& listing = *static_cast<Listing*>(user);
    const std::uint8_t* const base = run.image.bytes.data();
    core::TrackCursor& track = run.ctx.track();
    const std::uint32_t tick = run.ctx.currentTick;
    const std::uint16_t trackNumber = run.ctx.currentTrack;
    for (;;) {
        core::ByteReader reader(base + track.pos, base + track.end);
        core::TrackStep step;
        if (!core::stepEventBody(reader, track.runningStatus, step)) {
            core::recordEventFailure(run, track.pos);
            return WalkResult::DataError;
        }
        appendLine(listing, tick, trackNumber, step.status, step.body, step.bodyLength);
        track.pos = static_cast<std::uint32_t>(reader.position() - base);
        if (step.status == 0xFF && step.bodyLength > 0 && step.body[0] == 0x2F) {
            track.active = false;
            return WalkResult::Success;
        }
        // continueAtSameTick on the cursor at hand: a single-byte zero delta
        // keeps the track at this tick.
        if (track.pos >= track.end || base[track.pos] != 0)
            return WalkResult::Success;
        ++track.pos;
    }
}

}  // namespace

ListingResult listEvents(CheckRun& run, std::FILE* out) {
    Listing listing;
    listing.out = out;
    const WalkResult walk =
        core::mergeTracks(run, listTrackEvents, &listing, nullptr, core::WalkClock::MeasuresOnly);
    listing.flush();
    if (std::fflush(out) != 0)
        listing.writeFailed = true;
    if (listing.writeFailed)
        return ListingResult::WriteError;
    return walk == WalkResult::DataError ? ListingResult::DataError : ListingResult::Ok;
}

}  // namespace vormel::reports
