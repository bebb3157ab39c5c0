// Rules of the initiation block: the set-up events before the first note.
#pragma once

#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Each non-meta event before the first note while the check is in force.
void checkInitBlockEvent(core::CheckRun& run);

// At the song's first note-on, with its event text, before its note checks.
// TODO(#9): the spacing rules of the initiation block.
void checkFirstNoteSpacing(core::CheckRun& run, const reports::EventText& text);

// At the first note-on event, before firstNoteSeen is set.
void checkInitBlockEnd(core::CheckRun& run);

}  // namespace vormel::checks
