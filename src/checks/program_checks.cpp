#include "checks/program_checks.h"

#include "reports/midi_text.h"

namespace vormel {

void checkProgramChange(CheckRun& run, EventText& text) {
    const CheckContext& ctx = run.ctx;
    if (ctx.inMeasureRange == 0 || ctx.inChannelSelection == 0)
        return;
    formatProgramChange(text, run, ctx.eventStatus & 0x0F);
    writeTextLine(run, text.view());
}

}  // namespace vormel
