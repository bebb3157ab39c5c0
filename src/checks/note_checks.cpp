#include "checks/note_checks.h"

#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckRun;
using reports::EventText;

void checkNoteOn(CheckRun& run, EventText& text) {
    if (core::eventSelected(run))
        reports::writeTextLine(run, text.view());
}

void checkNoteOff(CheckRun& run, EventText& text) {
    const core::CheckContext& ctx = run.ctx;
    reports::formatNoteEvent(text, run);
    // A note-off gets its line when it has the plain form: velocity 0 of a
    // 9n event, or the note-off velocity 64.
    const bool plain =
        (ctx.eventStatus & 0xF0) == 0x90 ? ctx.eventData2 == 0 : ctx.eventData2 == 64;
    if (core::eventSelected(run) && plain)
        reports::writeTextLine(run, text.view());
}

void checkNoteOnTiming(CheckRun&, EventText&) {}

void reportMaximumPolyphony(CheckRun&) {}

}  // namespace vormel::checks
