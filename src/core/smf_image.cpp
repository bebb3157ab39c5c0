/*
 * Turns a song file, read from disk or handed over in memory, into an image that starts at its
 * "MThd" chunk, and finds the track chunks in it. Loading drops the bytes before the header and
 * remembers how many there were; the header is then validated, and its values go to the check
 * context, the results and the image's spacing units. Failures come back as status values that
 * have a text each, and a refused header releases the image. Locating the chunks is a separate
 * step that relies on the 14-byte header having passed.
 */
#include "core/smf_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "core/byte_reader.h"

namespace vormel::core {

// The switch has no default, so a compiler can warn when a new status lacks a text. The returned
// strings are literals and need no freeing.
const char* headerStatusText(HeaderStatus status) {
    switch (status) {
        case HeaderStatus::Valid:
            return "valid header";
        case HeaderStatus::TooShort:
            return "file too short for a MIDI header";
        case HeaderStatus::BadTag:
            return "no MThd header chunk";
        case HeaderStatus::BadLength:
            return "header chunk length is not 6";
        case HeaderStatus::BadFormat:
            return "unknown SMF format";
        case HeaderStatus::Format2:
            return "SMF format 2 is not supported";
        case HeaderStatus::SmpteDivision:
            return "SMPTE time division is not supported";
        case HeaderStatus::ZeroDivision:
            return "time division of 0";
    }
    return "invalid header";
}

const char* loadStatusText(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok:
            return "loaded";
        case LoadStatus::CannotOpen:
            return "cannot open the file";
        case LoadStatus::NotAFile:
            return "not a regular file";
        case LoadStatus::ReadError:
            return "cannot read the file";
        case LoadStatus::TooLarge:
            return "file too large (4 GB or more)";
        case LoadStatus::OutOfMemory:
            return "not enough memory for the file";
    }
    return "cannot load the file";
}

// Jumps from one "M" to the next and compares the whole tag only there, so long junk before the
// header costs little.
std::optional<std::uint32_t> findHeader(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kTag[4] = {'M', 'T', 'h', 'd'};
    if (size < 4)
        return std::nullopt;
    for (std::size_t i = 0; i + 4 <= size; ++i) {
        // Searches only where four bytes still fit: with size 10 and i 0 it looks at 7 bytes,
        // offsets 0 to 6, and a tag at 6 ends at byte 9. The memcmp below therefore stays inside
        // the data.
        const void* hit = std::memchr(data + i, 'M', size - 3 - i);
        if (hit == nullptr)
            break;
        // Moves to the hit; if the tag does not match, the loop's increment resumes one byte after
        // this "M".
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        if (std::memcmp(data + i, kTag, 4) == 0)
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

namespace {

// Junk before the header is kept out of the image; its length moves every
// offset a finding names back to the file's.
void dropBytesBeforeHeader(SmfImage& image) {
    // Without a tag the offset becomes 0 and nothing is erased, which leaves the refusal to
    // readHeaderFields.
    const auto offset = findHeader(image.bytes.data(), image.bytes.size());
    image.smfOffset = offset.value_or(0);
    if (image.smfOffset > 0)
        image.bytes.erase(image.bytes.begin(), image.bytes.begin() + image.smfOffset);
}

}  // namespace

LoadStatus loadSmfImage(const std::string& path, SmfImage& image) {
    // Only regular files: a directory or a device has no size to load.
    std::error_code ec;
    // The overloads taking ec report a failed query as false instead of throwing, so such a path
    // ends as CannotOpen.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::filesystem::exists(path, ec) ? LoadStatus::NotAFile : LoadStatus::CannotOpen;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return LoadStatus::CannotOpen;
    // Closes the file on each return below, the early ones included.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};

    if (std::fseek(file, 0, SEEK_END) != 0)
        return LoadStatus::ReadError;
    const long end = std::ftell(file);
    if (end < 0)
        return LoadStatus::ReadError;
    // Offsets into the image are 32-bit.
    if (static_cast<unsigned long>(end) > std::numeric_limits<std::uint32_t>::max())
        return LoadStatus::TooLarge;
    std::rewind(file);

    // Clears what an earlier load left. The returns above leave the caller's image untouched; a
    // ReadError after this point leaves it partly filled.
    image = SmfImage{};
    try {
        image.bytes.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
        return LoadStatus::OutOfMemory;
    }
    const std::size_t got = std::fread(image.bytes.data(), 1, image.bytes.size(), file);
    if (got != image.bytes.size())
        return LoadStatus::ReadError;
    dropBytesBeforeHeader(image);
    return LoadStatus::Ok;
}

// The span must not point into image.bytes, because the image is reset before the copy is made.
LoadStatus takeSmfImage(std::span<const std::uint8_t> file, SmfImage& image) {
    if (file.size() > std::numeric_limits<std::uint32_t>::max())
        return LoadStatus::TooLarge;
    image = SmfImage{};
    try {
        image.bytes.assign(file.begin(), file.end());
    } catch (const std::bad_alloc&) {
        return LoadStatus::OutOfMemory;
    }
    dropBytesBeforeHeader(image);
    return LoadStatus::Ok;
}

// Writes to out only when the header is valid. The tests run in byte order, so the first faulty
// field decides the status.
HeaderStatus readHeaderFields(std::span<const std::uint8_t> bytes, HeaderFields& out) {
    ByteReader header(bytes.data(), bytes.data() + bytes.size());
    std::uint8_t b[14];
    if (!header.readBytes(b, sizeof b))
        return HeaderStatus::TooShort;
    if (std::memcmp(b, "MThd", 4) != 0)
        return HeaderStatus::BadTag;
    if (b[4] != 0 || b[5] != 0 || b[6] != 0 || b[7] != 6)
        return HeaderStatus::BadLength;
    // The format is a big-endian 16-bit number; a nonzero high byte means 256 or more.
    if (b[8] != 0)
        return HeaderStatus::BadFormat;
    // Format 2 is refused; 0, 1 and any other value pass.
    if (b[9] == 2)
        return HeaderStatus::Format2;
    if (b[12] & 0x80)
        return HeaderStatus::SmpteDivision;
    // The high bit was refused above, so the value is at most 32767; bytes 01 E0 give 480.
    const auto division = static_cast<std::uint16_t>(b[12] << 8 | b[13]);
    // Every position and spacing rule divides by a length derived from the
    // division, so a division of 0 cannot be checked.
    if (division == 0)
        return HeaderStatus::ZeroDivision;
    out.format = b[9];
    out.trackCount = static_cast<std::uint16_t>(b[10] << 8 | b[11]);
    out.division = division;
    return HeaderStatus::Valid;
}

// A refused header leaves ctx and results as they were.
HeaderStatus parseHeader(SmfImage& image, CheckContext& ctx, Results& results) {
    HeaderFields fields;
    const HeaderStatus status = readHeaderFields(image.bytes, fields);
    if (status != HeaderStatus::Valid)
        return status;
    results.smfFormat = static_cast<std::int16_t>(fields.format);
    ctx.headerTrackCount = fields.trackCount;
    ctx.trackCount = fields.trackCount;
    ctx.division = fields.division;
    // A division of 960 gives a unit divisor of 480 and 2 close ticks; 96 gives 96 and 1.
    image.unitDivisor = unitDivisorOf(fields.division);
    image.closeTicks = closeTicksOf(fields.division);
    return HeaderStatus::Valid;
}

namespace {

// The 8 head bytes plus the length of 6 that the header check insists on, so the first track chunk
// has a fixed place.
constexpr std::uint64_t kHeaderChunkSize = 14;
constexpr std::uint64_t kChunkHeadSize = 8;
constexpr std::size_t kMaxChunks = 0xFFFF;

}  // namespace

// Steps from chunk to chunk by the stated lengths. Positions are 64-bit, so a length near 4 GB
// cannot wrap round and send the walk backwards.
TrackChunks locateTrackChunks(std::span<const std::uint8_t> bytes, std::uint16_t announced) {
    TrackChunks chunks;
    const std::uint64_t size = bytes.size();
    std::uint64_t pos = kHeaderChunkSize;
    bool inAnnounced = true;
    while (pos + kChunkHeadSize <= size && chunks.held() < kMaxChunks) {
        // Tested before the chunk is placed, so an announced count of 0 puts even the first chunk
        // under the "MTrk" test.
        if (chunks.announced.size() == announced)
            inAnnounced = false;
        const std::uint8_t* head = bytes.data() + pos;
        const std::uint64_t length = static_cast<std::uint64_t>(head[4]) << 24 |
                                     static_cast<std::uint64_t>(head[5]) << 16 |
                                     static_cast<std::uint64_t>(head[6]) << 8 | head[7];
        const std::uint64_t start = pos + kChunkHeadSize;
        // In a 40-byte image, a first chunk of length 20 starts at 22 and would end at 42: its end
        // becomes 40 and cutShort is set. At 42 bytes it would be whole.
        const TrackChunk chunk{static_cast<std::uint32_t>(start),
                               static_cast<std::uint32_t>(std::min(start + length, size)),
                               start + length > size};
        if (inAnnounced)
            chunks.announced.push_back(chunk);
        else if (std::memcmp(head, "MTrk", 4) == 0)
            chunks.unannounced.push_back(chunk);
        // Also passes over chunks that were not kept; a chunk cut short puts pos beyond size and
        // ends the loop.
        pos = start + length;
    }
    return chunks;
}

std::optional<std::string> trackCountMismatchText(std::uint16_t announced, std::size_t held) {
    if (announced == held)
        return std::nullopt;
    const auto tracks = [](std::size_t n) {
        return std::to_string(n) + (n == 1 ? " track" : " tracks");
    };
    return "The header announces " + tracks(announced) + "; the file holds " +
           std::to_string(held) + ".";
}

namespace {

// When loading failed, header keeps its default Valid, so callers must ask ok() or look at load
// first.
SongLoad parseLoadedSong(LoadStatus load, SmfImage& image, CheckContext& ctx, Results& results) {
    SongLoad song;
    song.load = load;
    if (song.load != LoadStatus::Ok)
        return song;
    // Both values are taken before a refused image is emptied, since the caller needs them to tell
    // where the fault lies.
    song.headerOffset = image.smfOffset;
    song.headerBytes = image.size();
    song.header = parseHeader(image, ctx, results);
    if (song.header != HeaderStatus::Valid)
        image = SmfImage{};
    return song;
}

}  // namespace

// The load runs as an argument, so it has filled the image before parseLoadedSong, which holds the
// same image by reference, begins.
SongLoad loadSong(const std::string& path, SmfImage& image, CheckContext& ctx, Results& results) {
    return parseLoadedSong(loadSmfImage(path, image), image, ctx, results);
}

SongLoad loadSongBytes(std::span<const std::uint8_t> file, SmfImage& image, CheckContext& ctx,
                       Results& results) {
    return parseLoadedSong(takeSmfImage(file, image), image, ctx, results);
}

}  // namespace vormel::core
