// Meta-event rules: tempo, time signature, empty texts, and data traffic.
#pragma once

#include <cstdint>

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel {

// Counts the current event into the data-traffic window.
void countTraffic(CheckRun& run);

// A text meta of length 0.
void reportEmptyText(CheckRun& run, EventText& text);

// Set tempo with its three data bytes; sets the tempo state.
void checkTempo(CheckRun& run, EventText& text, const std::uint8_t data[3]);

// Time signature whose four bytes are in eventStatus..eventData3.
void applyTimeSignature(CheckRun& run, EventText& text);

}  // namespace vormel
