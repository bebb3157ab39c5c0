// System-exclusive rules: GM and RQ System On, the universal master volume
// and the RQ parameter changes.
#pragma once

#include <cstdint>

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Pattern tests on the body of the current SysEx (the bytes after its
// length field, at the track cursor); a body shorter than the pattern, cut by
// the end of the track, does not match.
bool isGmSystemOn(const core::CheckRun& run);
bool isRqSystemOn(const core::CheckRun& run);

// True for a well-formed universal master volume; reports "Format Error"
// for one with a bad ending.
bool isMasterVolume(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// Every F0 or F7 event, with its decoded data length.
void checkSystemExclusive(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

}  // namespace vormel::checks
