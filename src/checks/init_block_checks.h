// Rules of the initiation block: the set-up events before the first note.
// A tone generator needs time to carry out a System On, so the events after
// one must keep their distance; and the set-up events belong at 1:1:0.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Each non-meta event before the first note while the check is in force,
// before the event is handled: the distance from GM and RQ System On, and
// the deferred MIDI text line of the RQ System On.
void checkInitBlockEvent(core::CheckRun& run);

// At the song's first sounding note-on, with its event text, before its note
// checks: its distance from the last event of the block.
void checkFirstNoteSpacing(core::CheckRun& run, const reports::EventText& text);

// At the first note-on event, before firstNoteSeen is set: the System On
// messages and the set-up events that the block lacks or holds too late.
void checkInitBlockEnd(core::CheckRun& run);

// Whether an RQ System On addressed to a device other than 0 follows in the
// rest of the current track (from its cursor, which is not moved).
bool scanLaterRqSystemOn(const core::CheckRun& run);

}  // namespace vormel::checks
