// UJ song data: the version ID and the UJ header and lyric-line texts.
#pragma once

#include <cstdint>

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// A text meta before the first note; length as read from its length field.
void checkUjText(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// A sequencer-specific meta: true when its data is the UJ version ID, with
// the event's text built.
bool checkSequencerSpecific(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

}  // namespace vormel::checks
