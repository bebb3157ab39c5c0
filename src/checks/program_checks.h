// Program change, bank select and timbre rules.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel {

// Cn events, after the program number is stored.
void checkProgramChange(CheckRun& run, EventText& text);

}  // namespace vormel
