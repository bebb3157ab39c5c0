// Program change, bank select and timbre rules.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// A selected controller 0 or 32 while the control-change check is in force,
// after the bank byte is stored; text holds the control change's text.
void checkBankSelect(core::CheckRun& run, const reports::EventText& text, int channel,
                     int controller);

// Cn events, after the program number is stored.
void checkProgramChange(core::CheckRun& run, reports::EventText& text);

}  // namespace vormel::checks
