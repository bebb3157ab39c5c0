// The answers of the checks' look-ahead scans, worked out in one pass over a
// track instead of one scan of the rest of the track per question. A song of
// many notes that are never released, of many bank selects that no program
// change follows, or of many master-volume parameter changes would make
// every scan run to the track's end.
//
// A track's answers are built the first time one is asked, for the limits of
// the run (closeTicks and the short-duration length), and read with one
// cursor per question that only moves forward: the walk asks about a track's
// events in their order, so the whole run stays linear.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vormel::core {

struct CheckRun;

// One RQ master-volume parameter change of a track (the F0 event of
// length byte 8 and body 43 10 4C 00 00 04 vv F7) with what the fade scans
// starting at it find.
struct MasterVolumeStep {
    std::uint32_t key = 0;  // image offset of the delta after the event
    std::uint8_t volume = 0;
    bool fallsToZero = false;     // volume and the following ones fall strictly down to a 0
    bool risesFourTimes = false;  // above 0 and the next three rise strictly
};

// Scan starts (image offsets of the delta after an event) of one track, as
// one bit per byte of the track: a walk that asks about every event finds
// each answer with one load, where a list would want sorting (a track of many
// channels finds its answers out of order) and a cursor stepped past the
// answers of events never asked about.
class ScanStartSet {
public:
    void reset(std::uint32_t first, std::uint32_t last) {
        first_ = first;
        words_.assign((last - first) / 64 + 1, 0);
    }
    void insert(std::uint32_t key) {
        const std::uint32_t i = key - first_;
        words_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    bool contains(std::uint32_t key) const {
        const std::uint32_t i = key - first_;  // a key before the track wraps past its end
        return i / 64 < words_.size() && ((words_[i / 64] >> (i % 64)) & 1) != 0;
    }

private:
    std::uint32_t first_ = 0;
    std::vector<std::uint64_t> words_;
};

// For one track: the scan starts of the events whose answer is "yes".
struct TrackAnswers {
    bool built = false;
    ScanStartSet shortNotes;                      // note-ons ended within the short-duration length
    ScanStartSet nearNoteOns;                     // events followed by a note-on within closeTicks
    ScanStartSet unansweredBanks;                 // bank selects that no program change follows
    std::vector<MasterVolumeStep> masterVolumes;  // in track order
    std::size_t volumeCursor = 0;
};

struct LookAheadIndex {
    std::vector<TrackAnswers> tracks;

    // Forgets every answer; the walk calls it when it places its cursors.
    void reset(int trackCount) {
        tracks.clear();
        tracks.resize(static_cast<std::size_t>(trackCount));
    }
};

// The questions, about the event just read from the current track
// (the scan starts at the track's cursor). Each reads the current track as
// the walk does: a meta or SysEx event leaves the running status alone, the
// scan ends at End of Track, and a track cut short (no End of Track, or an
// event that cannot be read) ends at its last whole event, never past its
// chunk.

// A note-off of the note-on's channel and note follows at most
// division * shortDuration / unitDivisor ticks after it.
bool noteEndsWithinShortDuration(CheckRun& run);

// A note-on of the event's channel follows less than closeTicks after it.
bool noteOnFollowsWithin(CheckRun& run);

// A control change 0 or 32 or a program change of the event's channel comes
// before the next note-on of that channel.
bool programChangeFollows(CheckRun& run);

// The fade scans of the master-volume parameter, over the RQ master-volume
// parameter changes of the current track that start at or after from
// (the image offset of the delta after the asking event; the SysEx check
// asks while the track's cursor still stands inside its event).
// A fade-out from startVolume: the next one is below startVolume, and from
// there each is below the one before until one is 0.
bool masterVolumeFadesOut(CheckRun& run, std::uint32_t from, std::uint8_t startVolume);
// A fade-in: the next four rise strictly from above 0.
bool masterVolumeFadesIn(CheckRun& run, std::uint32_t from);

}  // namespace vormel::core
