// Note rules: sounding notes, polyphony, ranges, velocities, durations.
// Each reads the current event from the run's context.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Status 9n with velocity > 0; text holds the note's event text. Writes the
// note's MIDI text line when the event is selected.
void checkNoteOn(core::CheckRun& run, reports::EventText& text);

// Status 8n, or 9n with velocity 0.
void checkNoteOff(core::CheckRun& run, reports::EventText& text);

// After the first-note duties, for a selected note-on in range.
void checkNoteOnTiming(core::CheckRun& run, reports::EventText& text);

// After the walk, when the polyphony check is in force.
void reportMaximumPolyphony(core::CheckRun& run);

}  // namespace vormel::checks
