#include "reports/info_file.h"

namespace vormel::reports {

using core::CheckRun;

void recordVoiceSnapshot(CheckRun&, int) {}
void recordTempo(CheckRun&) {}
void writeSongInformation(CheckRun&) {}
void writeVoiceSection(CheckRun&) {}
void writeEffectSection(CheckRun&) {}
void writeTempoSection(CheckRun&) {}

}  // namespace vormel::reports
