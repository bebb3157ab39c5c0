// Note rules: sounding notes, polyphony in voice elements, ranges,
// velocities, durations, and the sustain and sostenuto bookkeeping.
// Each reads the current event from the run's context.
#pragma once

#include <cstdint>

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

// A selected controller 64 (sustain) or 66 (sostenuto) of the channel.
void updatePedal(core::CheckRun& run, int channel, int controller, std::uint8_t value);

// Voice elements that a note of the channel's current voice sounds.
int lookUpElementCount(const core::CheckRun& run, int channel);

// After the walk, when the polyphony check is in force.
void reportMaximumPolyphony(core::CheckRun& run);

// The channel's bank, program and note make a note in the bank's range.
bool noteInRange(const core::CheckContext& ctx, int channel, std::uint8_t note);

}  // namespace vormel::checks
