// The repair passes of the adjust mode. Each works on every track of a song
// as the reader leaves it (events in tick order), answers false only when
// memory runs out, and sets changed when it altered the song. Given a log,
// a pass adds a record of each event it changes, in the order the events
// stood in their track before it; pass and positions are the caller's.
#pragma once

#include <cstdint>
#include <vector>

#include "adjust/event_store.h"
#include "adjust/repair_report.h"

namespace vormel::adjust {

// One 480th of a quarter note in ticks, at least 1.
std::uint32_t closeTicksOf(const SmfHeader& header);

// A note struck again at its own tick becomes one note; one struck again
// before its note-off is ended closeTicks before the new strike.
bool adjustMultipleNotes(SmfSong& song, std::uint32_t closeTicks, bool& changed,
                         std::vector<EventChange>* log = nullptr);
// Controllers and other channel events (and SysEx) on the tick of a note-on
// move back, closeTicks at a time, to a tick without one.
bool adjustControlNoteOn(SmfSong& song, std::uint32_t closeTicks, bool& changed,
                         std::vector<EventChange>* log = nullptr);
// Of events that repeat one another at one tick only the last stays.
bool adjustControlSameTick(SmfSong& song, bool& changed, std::vector<EventChange>* log = nullptr);
bool adjustSysExDevice(SmfSong& song, bool& changed, std::vector<EventChange>* log = nullptr);
bool adjustMasterVolume(SmfSong& song, bool& changed, std::vector<EventChange>* log = nullptr);
bool adjustEndOfExclusive(SmfSong& song, bool& changed, std::vector<EventChange>* log = nullptr);

}  // namespace vormel::adjust
