// The information file: song facts, voice set-up of every part over time,
// effect types and the tempo map, gathered during the walk.
#pragma once

#include "core/check_run.h"

namespace vormel {

// After a program change of the part, when information gathering is on.
void recordVoiceSnapshot(CheckRun& run, int part);

// After every set-tempo and time-signature meta.
void recordTempo(CheckRun& run);

// The four sections, in this order, after a completed walk.
void writeSongInformation(CheckRun& run);
void writeVoiceSection(CheckRun& run);
void writeEffectSection(CheckRun& run);
void writeTempoSection(CheckRun& run);

}  // namespace vormel
