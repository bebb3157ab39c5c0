// Controller, RPN/NRPN, pitch bend and pressure rules.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel {

// Every Bn event, whatever its selection; the event has been read.
void checkControlChange(CheckRun& run, EventText& text);
void checkPitchBend(CheckRun& run, EventText& text);
void checkPolyPressure(CheckRun& run, EventText& text);
void checkChannelPressure(CheckRun& run, EventText& text);

}  // namespace vormel
