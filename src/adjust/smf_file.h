// Reads a Standard MIDI File into an SmfSong as one time-ordered track and
// writes it back in the file's own layout, byte-exact apart from running
// status (expanded) and deltas (shortest form).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adjust/event_store.h"
#include "core/walk_failure.h"

namespace vormel::adjust {

enum class ReadResult {
    Ok,
    OpenFailed,
    OutOfMemory,
    // What the check walk cannot read either: a header it refuses, or an
    // event it cannot read.
    DataError,
};

// Reads the file at path into song (which must be new), by the check walk's
// rules; leaves it merged. On a DataError of a track, failure (when given)
// says where and why, with offsets in the file.
ReadResult readSong(const std::string& path, SmfSong& song, core::WalkFailure* failure = nullptr);
// The same from file bytes already in memory.
ReadResult readSongBytes(std::span<const std::uint8_t> file, SmfSong& song,
                         core::WalkFailure* failure = nullptr);

// Turns a format-1 song into one track 0 ordered by tick, ties in track order.
bool mergeSongTracks(SmfSong& song);
// Gives every event of the merged track 0 back to the track it was read from.
bool splitTracks(SmfSong& song);

enum class WriteFailure {
    OutOfMemory,
    // A delta beyond four bytes (an edit can leave such a gap in a track) or
    // a chunk length that disagrees with its events.
    Unwritable,
};

// The file bytes of the song, split back into its tracks first when it was
// merged. Nothing when memory runs out or the song cannot be written; why
// goes to failure.
std::optional<std::vector<std::uint8_t>> songBytes(SmfSong& song, WriteFailure& failure);
std::optional<std::vector<std::uint8_t>> songBytes(SmfSong& song);

// Writes the song to path through a temporary file in the same folder that
// replaces path only once it is complete; answers false, leaving any earlier
// file at path as it was, when anything fails.
bool writeSong(const std::string& path, SmfSong& song);
bool writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace vormel::adjust
