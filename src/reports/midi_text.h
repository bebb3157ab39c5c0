// The MIDI text file: one line per examined event, written only when the
// run's outputMidiText switch is on.
#pragma once

#include <string_view>

#include "core/check_run.h"
#include "core/reporting.h"

namespace vormel::reports {

constexpr std::string_view kMidiTextHeader = "Time\tCommand\tVal1\tVal2\tVal3";
constexpr std::string_view kMidiTextTrackStart = "MTrk";
constexpr std::string_view kMidiTextTrackEnd = "TrkEnd";

// Writes the text and CR LF when outputMidiText is on, and hands it to an
// observer that takes text lines either way (core::writeMidiTextLine). The
// text ends at a NUL that it may carry from a song's own bytes.
void writeTextLine(core::CheckRun& run, std::string_view text);

// An event's text, which holds no NUL. Asked first, so that a deferred text
// that nothing reads is not made; inline, as every event asks.
inline void writeTextLine(core::CheckRun& run, const core::EventText& text) {
    if (core::textLinesRead(run))
        core::writeMidiTextLine(run, text.view());
}

}  // namespace vormel::reports
