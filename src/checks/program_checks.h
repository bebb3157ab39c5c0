// Program change, bank select and timbre rules.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Cn events, after the program number is stored.
void checkProgramChange(core::CheckRun& run, reports::EventText& text);

}  // namespace vormel::checks
