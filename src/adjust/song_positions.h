// Song positions (measure:beat:tick) of the ticks of an adjusted song, by the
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

struct TimeSignatureAt {
    std::uint32_t tick = 0;
    std::array<std::uint8_t, 4> fields{};  // nn dd cc bb; those a short event lacks are 0
};

struct SongMeter {
    std::uint16_t division = 0;
    std::vector<TimeSignatureAt> signatures;  // by tick, ties in song order
};

// The time signatures of the song as it stands. The passes never move,
// rewrite or add one and remove only an earlier one of a tick, so the meter
// read before them holds after them too.
SongMeter songMeterOf(const SmfSong& song);

// The position of each tick. A time signature at the tick itself is in
// force there, as for every event the walk meets after it at that tick.
std::vector<std::string> positionTexts(const SongMeter& meter,
                                       std::span<const std::uint32_t> ticks);

// Sets position, and for a moved event newPosition, of every change.
void placeChanges(const SongMeter& meter, std::span<EventChange> changes);

}  // namespace vormel::adjust
