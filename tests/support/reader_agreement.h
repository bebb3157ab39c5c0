// The events of a song as the check walk reads them and as the repair
// reader reads them, in one comparable form, for the test and the fuzz
// target that hold the two readers to each other.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adjust/smf_file.h"
#include "core/event_faults.h"
#include "core/event_readers.h"
#include "core/track_merge.h"
#include "core/walk_failure.h"

namespace vormel::test {

namespace agreement_detail {

// "tick status bytes..." of one event, status inserted under running status.
inline std::string eventText(std::uint32_t tick, const std::uint8_t* bytes, std::size_t count) {
    std::string text = std::to_string(tick);
    for (std::size_t i = 0; i < count; ++i)
        text += " " + std::to_string(bytes[i]);
    return text;
}

inline bool isEndOfTrackText(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x2F;
}

struct Walked {
    bool headerValid = false;
    core::WalkResult result = core::WalkResult::Success;
    std::vector<std::vector<std::string>> tracks;  // per track, End of Track left out
    std::string failure;
};

inline Walked walk(const std::vector<std::uint8_t>& file) {
    Walked out;
    settings::RunSettings settings;
    core::MemoryObserver observer;
    auto run = core::makeCheckRun(settings, observer);
    const std::size_t offset = core::findHeader(file.data(), file.size()).value_or(0);
    run->image.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
    run->image.smfOffset = static_cast<std::uint32_t>(offset);
    out.headerValid =
        core::parseHeader(run->image, run->ctx, run->results) == core::HeaderStatus::Valid;
    if (!out.headerValid)
        return out;
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    out.tracks.resize(run->ctx.headerTrackCount);
    const auto step = [](core::CheckRun& r, void* user) {
        auto& tracks = *static_cast<std::vector<std::vector<std::string>>*>(user);
        do {
            const std::uint32_t start = r.ctx.track().pos;
            core::EventBytes event;
            if (!core::readEventBytes(r, event)) {
                core::recordEventFailure(r, start);
                return core::WalkResult::DataError;
            }
            if (event.endOfTrack) {
                r.ctx.track().active = false;
                return core::WalkResult::Success;
            }
            tracks[r.ctx.currentTrack].push_back(
                eventText(r.ctx.currentTick, event.data(), event.count));
        } while (core::continueAtSameTick(r));
        return core::WalkResult::Success;
    };
    out.result = core::mergeTracks(*run, step, &out.tracks);
    out.tracks.resize(run->ctx.trackCount);
    if (out.result == core::WalkResult::DataError)
        out.failure = core::walkFailureText(run->failure);
    return out;
}

struct Read {
    adjust::ReadResult result = adjust::ReadResult::Ok;
    std::vector<std::vector<std::string>> tracks;
    std::string failure;
    int failedTrack = -1;
};

inline Read readForRepair(const std::vector<std::uint8_t>& file) {
    Read out;
    adjust::SmfSong song;
    core::WalkFailure failure;
    out.result = adjust::readSongBytes(file, song, &failure);
    if (out.result != adjust::ReadResult::Ok) {
        out.failure = core::walkFailureText(failure);
        out.failedTrack = failure.track;
        return out;
    }
    out.tracks.resize(song.fileTrackCount);
    // Merged or not, each event says which track it came from.
    for (const adjust::SmfTrack& track : song.tracks) {
        for (const adjust::SmfEvent& e : track.events.all()) {
            std::vector<std::uint8_t> bytes{adjust::statusByte(e)};
            const auto data = adjust::eventData(e);
            bytes.insert(bytes.end(), data.begin(), data.end());
            if (!isEndOfTrackText(bytes))
                out.tracks[e.trackNumber].push_back(eventText(e.tick, bytes.data(), bytes.size()));
        }
    }
    return out;
}

}  // namespace agreement_detail

using agreement_detail::readForRepair;
using agreement_detail::walk;

// Nothing when the two readers agree on the song: both refuse its header,
// both stop at the same failure, or both read the same events of every
// track the walk reads. Else what differs.
inline std::optional<std::string> readerDisagreement(const std::vector<std::uint8_t>& file) {
    const auto walked = walk(file);
    const auto read = readForRepair(file);
    if (!walked.headerValid || walked.result == core::WalkResult::DataError) {
        if (read.result != adjust::ReadResult::DataError)
            return "the walk stops (" + walked.failure + "), the repair reader reads on";
        if (walked.headerValid && read.failure != walked.failure)
            return "the walk stops at " + walked.failure + ", the repair reader at " + read.failure;
        return std::nullopt;
    }
    if (read.result == adjust::ReadResult::DataError) {
        // Only a chunk the header does not count, which the walk never reads.
        if (read.failedTrack < static_cast<int>(walked.tracks.size()))
            return "the repair reader stops at " + read.failure + ", the walk reads on";
        return std::nullopt;
    }
    if (read.result != adjust::ReadResult::Ok || read.tracks.size() < walked.tracks.size())
        return std::string("the repair reader lost tracks");
    for (std::size_t t = 0; t < walked.tracks.size(); ++t)
        if (read.tracks[t] != walked.tracks[t])
            return "track " + std::to_string(t) + " reads as other events";
    return std::nullopt;
}

}  // namespace vormel::test
