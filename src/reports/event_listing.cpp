#include "reports/event_listing.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/track_merge.h"

namespace vormel {

namespace {

// Lines are gathered in one buffer and written in blocks of about this size.
constexpr std::size_t kBufferSize = 1 << 20;
// Room for all of a line but the hex bytes: tick, tab, track, tab and newline.
constexpr std::size_t kLineHeadMax = 16;

struct Listing {
    std::FILE* out = nullptr;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kBufferSize);
    std::size_t used = 0;
    bool writeFailed = false;
    // The digits of the current tick and a tab, kept while the walk stays on that tick, since
    // most ticks have several events.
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

char* writeDecimal(char* p, std::uint32_t v) {
    char tmp[10];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = tmp[--n];
    return p;
}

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

// The bytes in hex, separated by single spaces. A long SysEx or meta event is written in
// pieces that each fit the buffer.
void appendHex(Listing& listing, const std::uint8_t* bytes, std::size_t count) {
    constexpr std::size_t kPiece = kBufferSize / 3;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kPiece);
        char* const start = listing.room(3 * n);
        char* p = start;
        for (std::size_t i = done; i < done + n; ++i) {
            if (i > 0)
                *p++ = ' ';
            *p++ = kHex.pair[bytes[i]][0];
            *p++ = kHex.pair[bytes[i]][1];
        }
        listing.used += static_cast<std::size_t>(p - start);
        done += n;
    }
}

// Reads the event at the cursor exactly as the dispatcher does and appends
// its line. Sets endOfTrack for FF 2F.
bool listOneEvent(CheckRun& run, Listing& listing, bool& endOfTrack) {
    CheckContext& ctx = run.ctx;
    const ByteReader at = trackReader(run);
    std::uint8_t first = 0;
    if (!at.peek(first))
        return false;
    const std::uint8_t status = (first & 0x80) ? first : ctx.runningStatus[ctx.currentTrack];

    std::uint8_t channelBytes[3];
    const std::uint8_t* bytes = at.position();
    std::size_t count = 0;
    if (status < 0xF0 || status == 0xF1 || status == 0xF2 || status == 0xF3) {
        const std::uint8_t kind = status & 0xF0;
        const int n = (kind == 0xC0 || kind == 0xD0 || status == 0xF1 || status == 0xF3) ? 2 : 3;
        if (!readChannelEvent(run, n))
            return false;
        channelBytes[0] = ctx.eventStatus;
        channelBytes[1] = ctx.eventData1;
        channelBytes[2] = ctx.eventData2;
        bytes = channelBytes;
        count = static_cast<std::size_t>(n);
    } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
        const int head = status == 0xFF ? 3 : 2;
        if (!readRawBytes(run, head))
            return false;
        const std::uint8_t b1 = status == 0xFF ? ctx.eventData2 : ctx.eventData1;
        const auto length = readDataLength(run, b1);
        if (!length || !skipTrackBytes(run, *length))
            return false;
        count = static_cast<std::size_t>(head) + *length;
        endOfTrack = status == 0xFF && ctx.eventData1 == 0x2F;
    } else {
        return false;  // F4-F6, F8-FE: not readable
    }

    if (ctx.currentTick != listing.tick) {
        listing.tick = ctx.currentTick;
        char* end = writeDecimal(listing.tickText, ctx.currentTick);
        *end++ = '\t';
        listing.tickLength = static_cast<std::size_t>(end - listing.tickText);
    }
    char* const start = listing.room(kLineHeadMax);
    std::memcpy(start, listing.tickText, sizeof listing.tickText);
    char* p = writeDecimal(start + listing.tickLength, ctx.currentTrack);
    *p++ = '\t';
    listing.used += static_cast<std::size_t>(p - start);
    appendHex(listing, bytes, count);
    *listing.room(1) = '\n';
    ++listing.used;
    return true;
}

WalkResult listTrackEvents(CheckRun& run, void* user) {
    Listing& listing = *static_cast<Listing*>(user);
    for (;;) {
        bool endOfTrack = false;
        if (!listOneEvent(run, listing, endOfTrack))
            return WalkResult::DataError;
        if (endOfTrack) {
            run.ctx.trackActive[run.ctx.currentTrack] = 0;
            return WalkResult::Success;
        }
        std::uint8_t next = 0;
        if (!peekTrackByte(run, next) || next != 0)
            return WalkResult::Success;
        skipTrackBytes(run, 1);
    }
}

}  // namespace

ListingResult listEvents(CheckRun& run, std::FILE* out) {
    Listing listing;
    listing.out = out;
    const WalkResult walk = mergeTracks(run, listTrackEvents, &listing);
    listing.flush();
    if (std::fflush(out) != 0)
        listing.writeFailed = true;
    if (listing.writeFailed)
        return ListingResult::WriteError;
    return walk == WalkResult::DataError ? ListingResult::DataError : ListingResult::Ok;
}

}  // namespace vormel
