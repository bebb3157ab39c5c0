// UJ song data: the version ID and the UJ header and lyric-line texts.
// Each event is listed field by field in the MIDI text file; the header's
// fields are validated while the UJ Message check is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// The UJ text buffer's size, its closing NUL included; longer texts are cut.
constexpr std::size_t kUjTextCapacity = 4096;

// A text meta before the first note; length as read from its length field
// (the further length bytes included). A text tagged "UJhd" or "UJln" is
// listed; any other text is left alone.
void checkUjText(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// A sequencer-specific meta: true when its data is the UJ version ID, with
// the event's text built.
bool checkSequencerSpecific(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// The UJ header "UJhd:..." and the lyric-line header "UJln:..." (the whole
// text, tag first, no NUL): their lines, and for the header error 18 for each
// field that fails its rule.
void checkUjHeader(core::CheckRun& run, reports::EventText& text, std::string_view ujText);
void listUjLyricHeader(core::CheckRun& run, reports::EventText& text, std::string_view ujText);

}  // namespace vormel::checks
