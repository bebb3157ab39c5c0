// Controller, RPN/NRPN, pitch bend and pressure rules.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Every Bn event, whatever its selection; the event has been read.
void checkControlChange(core::CheckRun& run, reports::EventText& text);
void checkPitchBend(core::CheckRun& run, reports::EventText& text);
void checkPolyPressure(core::CheckRun& run, reports::EventText& text);
void checkChannelPressure(core::CheckRun& run, reports::EventText& text);

}  // namespace vormel::checks
