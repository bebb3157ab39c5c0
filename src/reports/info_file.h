// The information file: song facts, voice set-up of every part over time,
// effect types and the tempo map, gathered during the walk.
#pragma once

#include "core/check_run.h"

namespace vormel::reports {

// After a program change of the part, when information gathering is on.
void recordVoiceSnapshot(core::CheckRun& run, int part);

// After every set-tempo and time-signature meta.
void recordTempo(core::CheckRun& run);

// The four sections, in this order, after a completed walk.
void writeSongInformation(core::CheckRun& run);
void writeVoiceSection(core::CheckRun& run);
void writeEffectSection(core::CheckRun& run);
void writeTempoSection(core::CheckRun& run);

}  // namespace vormel::reports
