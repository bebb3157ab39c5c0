// System-exclusive rules: GM and RQ System On, the universal master volume
// and the RQ parameter changes.
#pragma once

#include <cstdint>

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel {

// Pattern tests on the body of the current SysEx (the bytes after its
// length field, at the track cursor); a body shorter than the pattern, cut by
// the end of the track, does not match.
bool isGmSystemOn(const CheckRun& run);
bool isRqSystemOn(const CheckRun& run);

// True for a well-formed universal master volume; reports "Format Error"
// for one with a bad ending.
bool isMasterVolume(CheckRun& run, EventText& text, std::uint32_t length);

// Every F0 or F7 event, with its decoded data length.
void checkSystemExclusive(CheckRun& run, EventText& text, std::uint32_t length);

}  // namespace vormel
