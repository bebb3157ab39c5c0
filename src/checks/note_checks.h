// Note rules: sounding notes, polyphony, ranges, velocities, durations.
// Each reads the current event from the run's context.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel {

// Status 9n with velocity > 0; text holds the note's event text. Writes the
// note's MIDI text line when the event is selected.
void checkNoteOn(CheckRun& run, EventText& text);

// Status 8n, or 9n with velocity 0.
void checkNoteOff(CheckRun& run, EventText& text);

// After the first-note duties, for a selected note-on in range.
void checkNoteOnTiming(CheckRun& run, EventText& text);

// After the walk, when the polyphony check is in force.
void reportMaximumPolyphony(CheckRun& run);

}  // namespace vormel
