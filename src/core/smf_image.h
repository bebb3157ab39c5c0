// The song as the check run walks it: the file's bytes from its "MThd"
// chunk on, the validated header, and the placing of the track cursors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/check_context.h"

namespace vormel::core {

struct SmfImage {
    std::vector<std::uint8_t> bytes;  // offset 0 is the "M" of the header chunk
    std::uint32_t smfOffset = 0;      // where "MThd" stood in the file
    std::uint16_t unitDivisor = 0;    // division capped at 480
    // Ticks of one 480th of a quarter note (closeTicksOf the division): the
    // spacing checks ask at most events, and a division each time is slow.
    std::uint32_t closeTicks = 1;

    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
};

enum class LoadStatus { Ok, CannotOpen, NotAFile, ReadError, TooLarge, OutOfMemory };

enum class HeaderStatus {
    Valid,
    TooShort,
    BadTag,
    BadLength,
    BadFormat,
    Format2,
    SmpteDivision,
    ZeroDivision,
};

// Why a header was refused, for the command line's message.
const char* headerStatusText(HeaderStatus status);
const char* loadStatusText(LoadStatus status);

// Offset of the first "MThd" in the bytes; nullopt when there is none.
std::optional<std::uint32_t> findHeader(const std::uint8_t* data, std::size_t size);

// Reads the whole file and keeps it from its header on. A file without the
// tag is kept whole, so that the header check refuses it.
LoadStatus loadSmfImage(const std::string& path, SmfImage& image);
// The same from a file's bytes already in memory (a copy is kept).
LoadStatus takeSmfImage(std::span<const std::uint8_t> file, SmfImage& image);

struct HeaderFields {
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;  // as announced
    std::uint16_t division = 0;
};

// Validates the 14 header bytes at the start of bytes (which begin at
// "MThd"): length 6, format 0 or 1, metrical division other than 0.
HeaderStatus readHeaderFields(std::span<const std::uint8_t> bytes, HeaderFields& out);

// readHeaderFields, then fills format, track count, division and unit divisor.
HeaderStatus parseHeader(SmfImage& image, CheckContext& ctx, Results& results);

// Where a track's bytes lie in the image: from its first delta to its chunk
// end, or to the image end when the chunk length points past it.
struct TrackChunk {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool cutShort = false;  // the chunk claims bytes the file does not hold
};

// The track chunks of a song, as every reader of its tracks takes them.
struct TrackChunks {
    // The announced tracks that the file holds, in order. Their tags are
    // not examined: the n-th chunk after the header is track n.
    std::vector<TrackChunk> announced;
    // Chunks tagged "MTrk" after the announced tracks, which the header
    // does not count; a check reads none of them, a repaired copy keeps them.
    std::vector<TrackChunk> unannounced;

    // Every track chunk of the file.
    std::size_t held() const { return announced.size() + unannounced.size(); }
};

// Finds the chunks of a song whose header announces `announced` tracks;
// bytes begin at "MThd". A chunk is held when its 8 header bytes are in the
// file. No more than 65535 chunks are taken, the most a header can count.
TrackChunks locateTrackChunks(std::span<const std::uint8_t> bytes, std::uint16_t announced);

// "The header announces 2 tracks; the file holds 1.", or nothing when the
// counts agree.
std::optional<std::string> trackCountMismatchText(std::uint16_t announced, std::size_t held);
// Where the header's track count stands, from "MThd": a mismatch is told as of that field.
inline constexpr std::uint32_t kTrackCountFieldOffset = 10;

// Size, status byte included, of a channel or system-common event read by
// the track readers (2 or 3); 0 for SysEx, meta and status bytes no song may carry.
constexpr int channelEventSizeOf(std::uint8_t status) {
    switch (status >> 4) {
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xE:
            return 3;
        case 0xC:
        case 0xD:
            return 2;
        default:
            return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 0;
    }
}

// The same for every byte, looked up: the readers ask at every event, some
// twice, and a lookup is one load where the cases are a chain of branches.
inline constexpr std::array<std::uint8_t, 256> kChannelEventSizes = [] {
    std::array<std::uint8_t, 256> sizes{};
    for (int b = 0; b < 256; ++b)
        sizes[static_cast<std::size_t>(b)] =
            static_cast<std::uint8_t>(channelEventSizeOf(static_cast<std::uint8_t>(b)));
    return sizes;
}();

constexpr int channelEventSize(std::uint8_t status) {
    return kChannelEventSizes[status];
}

// A song loaded and its header validated, or what keeps it from being checked.
struct SongLoad {
    LoadStatus load = LoadStatus::Ok;
    HeaderStatus header = HeaderStatus::Valid;
    // Where the header stands in the file and the bytes from there on: a
    // refused header's faulty field is told by them.
    std::uint32_t headerOffset = 0;
    std::uint32_t headerBytes = 0;

    bool ok() const { return load == LoadStatus::Ok && header == HeaderStatus::Valid; }
    const char* reason() const {
        return load != LoadStatus::Ok ? loadStatusText(load) : headerStatusText(header);
    }
};

// loadSmfImage, then parseHeader; an image whose header is refused is released.
SongLoad loadSong(const std::string& path, SmfImage& image, CheckContext& ctx, Results& results);
// takeSmfImage, then parseHeader.
SongLoad loadSongBytes(std::span<const std::uint8_t> file, SmfImage& image, CheckContext& ctx,
                       Results& results);

// The division capped at 480: the "1/480 tick" spacing rules count in it.
constexpr std::uint16_t unitDivisorOf(std::uint16_t division) {
    return division > 479 ? 480 : division;
}

// Ticks of one 480th of a quarter note at this division; a division of 0
// (which the header check refuses) would divide by zero and gives 1.
constexpr std::uint32_t closeTicksOf(std::uint16_t division) {
    const std::uint16_t unit = unitDivisorOf(division);
    return unit == 0 ? 1u : static_cast<std::uint32_t>(division / unit);
}

// The same for a loaded song.
inline std::uint32_t closeTicks(const SmfImage& image) {
    return image.closeTicks;
}

}  // namespace vormel::core
