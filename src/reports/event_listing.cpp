#include "reports/event_listing.h"

#include <string>

#include "core/track_merge.h"

namespace vormel {

namespace {

constexpr std::size_t kFlushSize = 1 << 20;

struct Listing {
    std::FILE* out = nullptr;
    std::string buffer;
    bool writeFailed = false;

    void flush() {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
            writeFailed = true;
        buffer.clear();
    }
};

void appendDecimal(std::string& s, std::uint32_t v) {
    char tmp[10];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        s.push_back(tmp[--n]);
}

void appendHex(std::string& s, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            s.push_back(' ');
        s.push_back(kDigits[bytes[i] >> 4]);
        s.push_back(kDigits[bytes[i] & 0x0F]);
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

    std::string& s = listing.buffer;
    appendDecimal(s, ctx.currentTick);
    s.push_back('\t');
    appendDecimal(s, ctx.currentTrack);
    s.push_back('\t');
    appendHex(s, bytes, count);
    s.push_back('\n');
    if (s.size() >= kFlushSize)
        listing.flush();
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
    listing.buffer.reserve(kFlushSize + 4096);
    const WalkResult walk = mergeTracks(run, listTrackEvents, &listing);
    listing.flush();
    if (std::fflush(out) != 0)
        listing.writeFailed = true;
    if (listing.writeFailed)
        return ListingResult::WriteError;
    return walk == WalkResult::DataError ? ListingResult::DataError : ListingResult::Ok;
}

}  // namespace vormel
