// Song positions (measure:beat:tick) of the events of an adjusted song, by the
// check walk's own arithmetic, so that a repair is placed where the check's
// report lines place the fault it repairs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "adjust/event_store.h"
#include "adjust/repair_report.h"

namespace vormel::adjust {

// A step of the check walk that can change the beat it gives the events of
// a tick behind it: a time signature, or the move on to a later round of the
// tick (LaterRounds).
struct MeterStep {
    std::uint32_t tick = 0;
    std::array<std::uint8_t, 4> fields{};  // nn dd cc bb; those a short event lacks are 0
    std::uint16_t track = 0;               // the track a time signature was read from
    bool nextRound = false;                // the move on to a later round, not a time signature
};

struct SongMeter {
    std::uint16_t division = 0;
    std::vector<MeterStep> steps;  // in the order the check walk takes them
};

// The steps of the tracks the check walks, the song as it stands. The passes
// never move, rewrite or add a time signature and remove only an earlier one
// of a tick, so the meter read before them holds after them too.
SongMeter songMeterOf(const SmfSong& song);

// Where the check walk meets an event: its tick, and how many of the steps
// of that tick it has taken by then.
struct SongPoint {
    std::uint32_t tick = 0;
    std::uint32_t stepsBefore = 0;
};

// The position of each point.
std::vector<std::string> positionTexts(const SongMeter& meter, std::span<const SongPoint> points);

// Sets position, and for a moved event newPosition, of every change.
void placeChanges(const SongMeter& meter, std::span<EventChange> changes);

}  // namespace vormel::adjust
