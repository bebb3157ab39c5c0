#include "adjust/smf_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

#include "core/byte_reader.h"
#include "core/output_file.h"
#include "core/smf_image.h"
#include "core/track_scan.h"

namespace vormel::adjust {

using core::ByteReader;

namespace {

constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kChunkHeadSize = 8;

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Where the check walk meets an event within its tick: it takes the tick's
// tracks in rounds, each in ascending track order, and a track's events in
// their order. Compared field by field in that order. The move on to a later
// round is placed at track 0, index 0 of its round, before every event of
// it: a track's first event is always in the first round.
struct WalkPlace {
    std::uint32_t tick = 0;
    std::uint32_t round = 0;
    std::uint16_t track = 0;
    std::uint32_t index = 0;  // in its track, from 0

    auto operator<=>(const WalkPlace&) const = default;
};

// What the reader keeps of the walk's order to place events among the steps
// of their ticks: the time signatures of the walked tracks, and per track
// the events that come in a later round of their tick, which are rare.
struct WalkOrder {
    std::vector<WalkPlace> steps;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> laterRounds;  // index, round
};

bool isTimeSignature(const core::TrackEvent& event) {
    return event.status == 0xFF && !event.body.empty() && event.body[0] == 0x58;
}

// The rare event that the walk's order needs noted: a time signature, or an
// event of a later round.
void noteWalkOrder(WalkOrder& order, const core::TrackEvent& event, const core::WalkTurn& turn,
                   std::uint16_t track, std::uint32_t index) {
    if (turn.round != 0)
        order.laterRounds[track].emplace_back(index, turn.round);
    if (isTimeSignature(event))
        order.steps.push_back({event.tick, turn.round, track, index});
}

// Reads one track chunk by the check walk's rules into track. Events keep
// their status bytes as the walk expands them and their data as they stand.
// order, for a track the walk meets, learns its part of the walk's order.
core::TrackRead readTrack(std::span<const std::uint8_t> image, const core::TrackChunk& chunk,
                          std::uint16_t trackNumber, SmfTrack& track, core::WalkFailure& failure,
                          core::WalkTurn& turn, WalkOrder* order) {
    // One entry per three bytes covers the common 3-byte events without regrowth.
    if (!track.events.reserve((chunk.end - chunk.start) / 3))
        return core::TrackRead::Stopped;
    const core::TrackRead read = core::readTrackEvents(
        image, chunk, trackNumber,
        [&](const core::TrackEvent& event) {
            if (order != nullptr && (turn.round != 0 || isTimeSignature(event)))
                noteWalkOrder(*order, event, turn, trackNumber,
                              static_cast<std::uint32_t>(track.events.count()));
            std::optional<SmfEvent> e =
                makeEvent(event.tick, event.delta, event.status, event.body, trackNumber);
            return e && track.events.append(std::move(*e));
        },
        failure, turn);
    recomputeTrack(track);
    return read;
}

// The ticks of later rounds, each with its count, from the events read in them.
std::vector<LaterRounds> laterRoundsOf(const SmfSong& song, const WalkOrder& order) {
    std::vector<LaterRounds> rounds;
    for (std::uint16_t t = 0; t < order.laterRounds.size(); ++t)
        for (const auto& [index, round] : order.laterRounds[t])
            rounds.push_back({song.tracks[t].events.all()[index].tick, round});
    std::sort(rounds.begin(), rounds.end(), [](const LaterRounds& a, const LaterRounds& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.count > b.count;
    });
    rounds.erase(
        std::unique(rounds.begin(), rounds.end(),
                    [](const LaterRounds& a, const LaterRounds& b) { return a.tick == b.tick; }),
        rounds.end());
    return rounds;
}

// Sets stepsBefore of every event of the walked tracks, and the song's later
// rounds. Only events at the tick of a step can have one before them, and
// songs mostly set their meters early: each track is read only up to the
// last step.
void placeAmongSteps(SmfSong& song, WalkOrder& order) {
    song.laterRounds = laterRoundsOf(song, order);
    std::vector<WalkPlace>& steps = order.steps;
    for (const LaterRounds& r : song.laterRounds)
        for (std::uint32_t round = 1; round <= r.count; ++round)
            steps.push_back({r.tick, round, 0, 0});
    if (steps.empty())
        return;
    std::sort(steps.begin(), steps.end());
    const std::uint32_t lastTick = steps.back().tick;
    const auto byTick = [](const WalkPlace& s, std::uint32_t tick) { return s.tick < tick; };
    for (std::uint16_t t = 0; t < song.walkedTrackCount; ++t) {
        const std::span<SmfEvent> events = song.tracks[t].events.all();
        const auto& rounds = order.laterRounds[t];
        auto round = rounds.begin();
        auto first = steps.begin(), last = first;  // the steps of the tick at hand
        for (std::uint32_t i = 0; i < events.size() && events[i].tick <= lastTick; ++i) {
            SmfEvent& e = events[i];
            if (i == 0 || e.tick != events[i - 1].tick) {
                first = std::lower_bound(first, steps.end(), e.tick, byTick);
                last = first;
                while (last != steps.end() && last->tick == e.tick)
                    ++last;
            }
            if (first == last)
                continue;
            while (round != rounds.end() && round->first < i)
                ++round;
            const std::uint32_t inRound =
                round != rounds.end() && round->first == i ? round->second : 0;
            const auto before =
                std::lower_bound(first, last, WalkPlace{e.tick, inRound, t, i}) - first;
            e.stepsBefore =
                static_cast<std::uint16_t>(std::min<std::ptrdiff_t>(before, kBehindItsTrack - 1));
        }
    }
}

std::optional<SmfEvent> endOfTrackEvent(std::uint32_t tick, std::uint16_t trackNumber) {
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

ReadResult readSong(const std::string& path, SmfSong& song, core::WalkFailure* failure) {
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
    return readSongBytes(bytes, song, failure);
}

ReadResult readSongBytes(std::span<const std::uint8_t> file, SmfSong& song,
                         core::WalkFailure* failure) {
    // The song is read from its header on, as the check reads it, and by the
    // same rules: what the check reads whole is repaired whole.
    const std::size_t offset = core::findHeader(file.data(), file.size()).value_or(0);
    const std::span<const std::uint8_t> image = file.subspan(offset);
    core::HeaderFields fields;
    if (core::readHeaderFields(image, fields) != core::HeaderStatus::Valid)
        return ReadResult::DataError;
    const core::TrackChunks chunks = core::locateTrackChunks(image, fields.trackCount);

    // The copy holds every track chunk, those the header leaves out too, and
    // its header counts them.
    const auto count = static_cast<std::uint16_t>(chunks.held());
    song.setTrackCount(count);
    song.header.format = fields.format;
    song.header.division = fields.division;
    song.fileFormat = fields.format;

    song.walkedTrackCount = static_cast<std::uint16_t>(chunks.announced.size());
    WalkOrder order;
    order.laterRounds.resize(song.walkedTrackCount);

    // Of the tracks that cannot be read, the one the check walk stops at.
    core::WalkFailure first;
    core::WalkTurn firstTurn;
    bool failed = false;
    for (std::uint16_t t = 0; t < count; ++t) {
        const bool announced = t < chunks.announced.size();
        const core::TrackChunk& chunk =
            announced ? chunks.announced[t] : chunks.unannounced[t - chunks.announced.size()];
        core::WalkFailure f;
        core::WalkTurn turn;
        switch (readTrack(image, chunk, t, song.tracks[t], f, turn, announced ? &order : nullptr)) {
            case core::TrackRead::Whole:
                continue;
            case core::TrackRead::Stopped:
                return ReadResult::OutOfMemory;
            case core::TrackRead::Failed:
                break;
        }
        // A chunk the header leaves out was never checked: one that cannot
        // be read ranks after every announced track, and refuses the copy
        // all the same, since dropping or guessing at it would lose data.
        if (!failed || (announced && core::walkMeetsFirst(turn, t, firstTurn, first.track))) {
            first = f;
            firstTurn = turn;
            failed = true;
        }
    }
    if (failed) {
        if (failure != nullptr) {
            first.offset += static_cast<std::uint32_t>(offset);
            first.endOffset += static_cast<std::uint32_t>(offset);
            *failure = first;
        }
        return ReadResult::DataError;
    }
    placeAmongSteps(song, order);
    // A song of no track chunks has nothing to merge, and nothing to repair.
    if (fields.format != 0 && count != 0 && !mergeSongTracks(song))
        return ReadResult::OutOfMemory;
    return ReadResult::Ok;
}

bool mergeSongTracks(SmfSong& song) {
    if (song.tracks.empty())
        return true;
    try {
        const int n = song.fileTrackCount;
        std::vector<std::vector<SmfEvent>> read(static_cast<std::size_t>(n));
        std::vector<std::size_t> cursor(static_cast<std::size_t>(n), 0);
        std::vector<std::size_t> mergeEnd(static_cast<std::size_t>(n), 0);
        std::size_t total = 0;
        std::uint32_t endTick = 0;
        // The tracks in the order of their next events: a min-heap of keys
        // tick << 16 | track, so ties go in track order at a cost of log(tracks).
        std::vector<std::uint64_t> heap;
        heap.reserve(static_cast<std::size_t>(n));
        const auto key = [&](int t) {
            return static_cast<std::uint64_t>(read[t][cursor[t]].tick) << 16 |
                   static_cast<std::uint64_t>(t);
        };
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
            if (mergeEnd[t] != 0)
                heap.push_back(key(t));
        }
        std::make_heap(heap.begin(), heap.end(), std::greater<>());
        std::vector<SmfEvent> merged;
        merged.reserve(total + 1);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            const auto t = static_cast<int>(heap.back() & 0xFFFF);
            heap.pop_back();
            merged.push_back(std::move(read[t][cursor[t]++]));
            if (cursor[t] != mergeEnd[t]) {
                heap.push_back(key(t));
                std::push_heap(heap.begin(), heap.end(), std::greater<>());
            }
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
    if (song.tracks.empty())
        return true;
    try {
        const int n = song.fileTrackCount;
        std::vector<SmfEvent> own;
        std::vector<std::vector<SmfEvent>> split(static_cast<std::size_t>(n));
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
            std::optional<SmfEvent> end = endOfTrackEvent(tick, static_cast<std::uint16_t>(t));
            if (!end)
                return false;
            split[t].push_back(std::move(*end));
            song.tracks[t].events.replace(std::move(split[t]));
            recomputeTrack(song.tracks[t]);
        }
        // The format number is written back as the file had it.
        song.header.format = song.fileFormat;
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
        const int tracks =
            std::min<int>(song.header.trackCount, static_cast<int>(song.tracks.size()));
        for (int t = 0; t < tracks; ++t)
            total += kChunkHeadSize + song.tracks[t].chunkLength;
        std::vector<std::uint8_t> out;
        out.reserve(total);
        appendTag(out, "MThd");
        appendBigEndian(out, 6, 4);
        appendBigEndian(out, song.header.format, 2);
        appendBigEndian(out, static_cast<std::uint32_t>(tracks), 2);
        appendBigEndian(out, song.header.division, 2);
        for (int t = 0; t < tracks; ++t) {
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
    core::OutputFile file;
    return file.open(path) &&
           file.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}) && file.commit();
}

}  // namespace vormel::adjust
