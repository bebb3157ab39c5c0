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

// Whether an NRPN number is one the sound set knows: the MSB alone, and the
// LSB under the MSB in force.
bool knownNrpnMsb(std::uint8_t msb);
bool knownNrpnLsb(std::uint8_t msb, std::uint8_t lsb);

}  // namespace vormel::checks
