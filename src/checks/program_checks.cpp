#include "checks/program_checks.h"

#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckRun;
using reports::EventText;

void checkProgramChange(CheckRun& run, EventText& text) {
    const core::CheckContext& ctx = run.ctx;
    if (!core::eventSelected(run))
        return;
    reports::formatProgramChange(text, run, ctx.eventStatus & 0x0F);
    reports::writeTextLine(run, text.view());
}

}  // namespace vormel::checks
