#include "adjust/smf_file.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/byte_reader.h"
#include "core/smf_image.h"

namespace vormel::adjust {

using core::ByteReader;

namespace {

constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kChunkHeadSize = 8;

std::uint16_t bigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The tag must start before the last four bytes of the file, so the search
// leaves out the last byte; with no tag the file is read from its start.
std::size_t findHeaderOffset(std::span<const std::uint8_t> file) {
    if (file.empty())
        return 0;
    return core::findHeader(file.data(), file.size() - 1).value_or(0);
}

// Number of data bytes after the status byte, or nothing for a status that
// does not belong in a track chunk.
std::optional<std::size_t> eventDataSize(std::uint8_t status, ByteReader reader) {
    if (status >= 0x80 && status < 0xF0)
        return static_cast<std::size_t>(core::channelEventSize(status) - 1);
    if (status != 0xF0 && status != 0xF7 && status != 0xFF) {
        // F1-F6 and F8-FE are not SMF events; guessing their length would
        // misread the rest of the track.
        return std::nullopt;
    }
    const std::size_t start = reader.offset();
    if (status == 0xFF && !reader.skip(1))  // the meta type
        return std::nullopt;
    std::uint32_t count = 0;
    if (!reader.readVarLen(count))
        return std::nullopt;
    return reader.offset() - start + count;
}

ReadResult readTrack(ByteReader chunk, SmfTrack& track, std::uint8_t trackNumber) {
    // One entry per three bytes covers the common 3-byte events without regrowth.
    if (!track.events.reserve(chunk.remaining() / 3))
        return ReadResult::OutOfMemory;
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (!chunk.atEnd()) {
        std::uint32_t delta = 0;
        if (!chunk.readVarLen(delta))
            return ReadResult::DataError;
        tick += delta;
        if (tick > 0xFFFFFFFFu)
            return ReadResult::DataError;
        std::uint8_t status = 0;
        if (!chunk.peek(status))
            return ReadResult::DataError;
        if (status & 0x80)
            chunk.skip(1);
        else
            status = runningStatus;
        if (status == 0)
            return ReadResult::DataError;  // running status before any status
        const std::optional<std::size_t> size = eventDataSize(status, chunk);
        const std::uint8_t* data = chunk.position();
        // An event that runs past the chunk is refused rather than cut: the
        // bytes beyond belong to the next chunk.
        if (!size || !chunk.skip(*size))
            return ReadResult::DataError;
        runningStatus = status;
        std::optional<SmfEvent> e =
            makeEvent(static_cast<std::uint32_t>(tick), delta, status, {data, *size}, trackNumber);
        if (!e || !track.events.append(std::move(*e)))
            return ReadResult::OutOfMemory;
    }
    recomputeTrack(track);
    return ReadResult::Ok;
}

std::optional<SmfEvent> endOfTrackEvent(std::uint32_t tick, std::uint8_t trackNumber) {
    constexpr std::uint8_t kEndOfTrack[] = {0xFF, 0x2F, 0x00};
    return makeEvent(tick, 0, kEndOfTrack, trackNumber);
}

// Songs are addressed with 32-bit offsets; a longer file is not a song.
constexpr std::size_t kMaxSongFileSize = 0xFFFFFFFFu;

bool readWholeFile(std::FILE* f, std::vector<std::uint8_t>& bytes) {
    std::uint8_t buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + n > kMaxSongFileSize)
            return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return !std::ferror(f);
}

}  // namespace

ReadResult readSong(const std::string& path, SmfSong& song) {
    // A device or pipe could feed bytes without end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return ReadResult::OpenFailed;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return ReadResult::OpenFailed;
    std::vector<std::uint8_t> bytes;
    bool readOk = false;
    try {
        readOk = readWholeFile(f, bytes);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return ReadResult::OutOfMemory;
    }
    std::fclose(f);
    if (!readOk)
        return ReadResult::OpenFailed;
    return readSongBytes(bytes, song);
}

ReadResult readSongBytes(std::span<const std::uint8_t> file, SmfSong& song) {
    ByteReader reader(file.data() + findHeaderOffset(file), file.data() + file.size());
    // The chunk ids of header and tracks are taken as they come.
    std::uint32_t headerLength = 0;
    std::uint8_t fields[6];
    if (!reader.skip(4) || !reader.readBigEndian32(headerLength) ||
        !reader.readBytes(fields, sizeof fields))
        return ReadResult::DataError;
    // Only what the check run's header test accepts is adjusted: a header
    // length other than 6 (whose extra bytes would be dropped on writing),
    // formats other than 0 and 1 (a format-2 song would come back as
    // format 1), SMPTE division, and more tracks than the song holds are
    // refused, so no adjusted copy ever loses or reinterprets data.
    const std::uint16_t format = bigEndian16(fields);
    const std::uint16_t trackCount = bigEndian16(fields + 2);
    const std::uint16_t division = bigEndian16(fields + 4);
    if (headerLength != 6 || format > 1 || trackCount > kMaxSongTracks || (division & 0x8000))
        return ReadResult::DataError;
    song.header.format = format;
    song.header.trackCount = trackCount;
    song.header.division = division;
    song.fileFormat = format;
    song.fileTrackCount = trackCount;

    for (std::uint16_t t = 0; t < trackCount; ++t) {
        std::uint32_t length = 0;
        if (!reader.skip(4) || !reader.readBigEndian32(length))
            return ReadResult::DataError;
        const std::uint8_t* begin = reader.position();
        if (!reader.skip(length))
            return ReadResult::DataError;
        const ReadResult r = readTrack(ByteReader(begin, begin + length), song.tracks[t],
                                       static_cast<std::uint8_t>(t));
        if (r != ReadResult::Ok)
            return r;
    }
    if (format != 0 && !mergeSongTracks(song))
        return ReadResult::OutOfMemory;
    return ReadResult::Ok;
}

bool mergeSongTracks(SmfSong& song) {
    try {
        const int n = song.fileTrackCount;
        std::array<std::vector<SmfEvent>, kMaxSongTracks> read;
        std::array<std::size_t, kMaxSongTracks> cursor{};
        std::array<std::size_t, kMaxSongTracks> mergeEnd{};
        std::size_t total = 0;
        std::uint32_t endTick = 0;
        for (int t = 0; t < n; ++t) {
            read[t] = song.tracks[t].events.take();
            song.tracks[t].chunkLength = 0;
            mergeEnd[t] = read[t].size();
            // A track that lacks its end-of-track keeps its last event; only
            // a real end-of-track is left behind.
            if (!read[t].empty() && isEndOfTrack(read[t].back()))
                --mergeEnd[t];
            song.endTicks[t] = read[t].empty() ? 0 : read[t].back().tick;
            endTick = std::max(endTick, song.endTicks[t]);
            total += mergeEnd[t];
        }
        std::vector<SmfEvent> merged;
        merged.reserve(total + 1);
        for (;;) {
            int pick = -1;
            for (int t = 0; t < n; ++t) {
                if (cursor[t] == mergeEnd[t])
                    continue;
                if (pick < 0 || read[t][cursor[t]].tick < read[pick][cursor[pick]].tick)
                    pick = t;
            }
            if (pick < 0)
                break;
            merged.push_back(std::move(read[pick][cursor[pick]++]));
        }
        std::optional<SmfEvent> end = endOfTrackEvent(endTick, 0);
        if (!end)
            return false;
        merged.push_back(std::move(*end));
        song.tracks[0].events.replace(std::move(merged));
        recomputeTrack(song.tracks[0]);
        song.header.format = 0;
        song.header.trackCount = 1;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool splitTracks(SmfSong& song) {
    try {
        const int n = song.fileTrackCount;
        std::vector<SmfEvent> own;
        std::array<std::vector<SmfEvent>, kMaxSongTracks> split;
        std::vector<SmfEvent> merged = song.tracks[0].events.take();
        for (SmfEvent& e : merged) {
            if (e.trackNumber != 0 && e.trackNumber < n)
                split[e.trackNumber].push_back(std::move(e));
            else
                own.push_back(std::move(e));
        }
        if (!own.empty() && isEndOfTrack(own.back()))
            own.pop_back();
        split[0] = std::move(own);
        for (int t = 0; t < n; ++t) {
            // The end stays where the file had it unless events now reach past it.
            std::uint32_t tick = song.endTicks[t];
            if (!split[t].empty())
                tick = std::max(tick, split[t].back().tick);
            std::optional<SmfEvent> end = endOfTrackEvent(tick, static_cast<std::uint8_t>(t));
            if (!end)
                return false;
            split[t].push_back(std::move(*end));
            song.tracks[t].events.replace(std::move(split[t]));
            recomputeTrack(song.tracks[t]);
        }
        song.header.format = 1;
        song.header.trackCount = song.fileTrackCount;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<std::vector<std::uint8_t>> songBytes(SmfSong& song, WriteFailure& failure) {
    failure = WriteFailure::OutOfMemory;
    if (song.fileFormat != 0 && song.header.format == 0 && !splitTracks(song))
        return std::nullopt;
    try {
        std::size_t total = kHeaderSize;
        for (int t = 0; t < song.header.trackCount && t < kMaxSongTracks; ++t)
            total += kChunkHeadSize + song.tracks[t].chunkLength;
        std::vector<std::uint8_t> out;
        out.reserve(total);
        appendTag(out, "MThd");
        appendBigEndian(out, 6, 4);
        appendBigEndian(out, song.header.format, 2);
        appendBigEndian(out, song.header.trackCount, 2);
        appendBigEndian(out, song.header.division, 2);
        for (int t = 0; t < song.header.trackCount && t < kMaxSongTracks; ++t) {
            const SmfTrack& track = song.tracks[t];
            appendTag(out, "MTrk");
            appendBigEndian(out, track.chunkLength, 4);
            const std::size_t start = out.size();
            for (const SmfEvent& e : track.events.all()) {
                if (e.delta > kMaxVarLen) {
                    failure = WriteFailure::Unwritable;
                    return std::nullopt;
                }
                appendVarLen(out, e.delta);
                out.push_back(statusByte(e));
                const std::span<const std::uint8_t> data = eventData(e);
                out.insert(out.end(), data.begin(), data.end());
            }
            // A length that disagrees with the events would corrupt every
            // later chunk; such a song is not written at all.
            if (out.size() - start != track.chunkLength) {
                failure = WriteFailure::Unwritable;
                return std::nullopt;
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> songBytes(SmfSong& song) {
    WriteFailure failure = WriteFailure::OutOfMemory;
    return songBytes(song, failure);
}

bool writeSong(const std::string& path, SmfSong& song) {
    const std::optional<std::vector<std::uint8_t>> bytes = songBytes(song);
    return bytes && writeFileReplacing(path, *bytes);
}

bool writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string temp;
    std::FILE* f = nullptr;
    // Created exclusively, so neither an existing file nor another run's
    // temporary file is ever opened for writing.
    for (int n = 0; n < 100 && !f; ++n) {
        temp = path + ".tmp" + std::to_string(n);
        f = std::fopen(temp.c_str(), "wbx");
        if (!f && !fs::exists(fs::symlink_status(temp, ec)))
            return false;
    }
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = !std::ferror(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        fs::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok)
        fs::remove(temp, ec);
    return ok;
}

}  // namespace vormel::adjust
