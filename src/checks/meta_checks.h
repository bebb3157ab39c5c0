// Meta-event rules: tempo, time signature, empty texts, and data traffic.
#pragma once

#include <cstdint>

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Counts the current event into the data-traffic window.
void countTraffic(core::CheckRun& run);

// A text meta of length 0.
void reportEmptyText(core::CheckRun& run, reports::EventText& text);

// Set tempo with its three data bytes; sets the tempo state.
void checkTempo(core::CheckRun& run, reports::EventText& text, const std::uint8_t data[3]);

// Time signature whose four bytes are in eventStatus..eventData3.
void applyTimeSignature(core::CheckRun& run, reports::EventText& text);

}  // namespace vormel::checks
