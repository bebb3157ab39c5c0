#include "checks/control_checks.h"

#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckRun;
using reports::EventText;
using settings::CheckBit;

void checkControlChange(CheckRun& run, EventText& text) {
    core::CheckContext& ctx = run.ctx;
    const int channel = ctx.eventStatus & 0x0F;
    // The bank bytes are kept whatever the selection: a later program change
    // is named by them.
    if (ctx.eventData1 == 0)
        ctx.bankMsb[channel] = ctx.eventData2;
    if (ctx.eventData1 == 32)
        ctx.bankLsb[channel] = ctx.eventData2;
    if (!core::eventSelected(run))
        return;
    reports::formatControlChange(text, run);
    reports::writeTextLine(run, text.view());
}

void checkPitchBend(CheckRun& run, EventText& text) {
    if (!core::eventSelected(run))
        return;
    reports::formatPitchBend(text, run);
    if (!core::checkOn(run, CheckBit::PitchBend))
        reports::writeTextLine(run, text.view());
}

void checkPolyPressure(CheckRun& run, EventText& text) {
    if (!core::eventSelected(run))
        return;
    reports::formatPolyPressure(text, run);
    if (!core::checkOn(run, CheckBit::PressureData))
        reports::writeTextLine(run, text.view());
}

void checkChannelPressure(CheckRun& run, EventText& text) {
    if (!core::eventSelected(run))
        return;
    reports::formatChannelPressure(text, run);
    if (!core::checkOn(run, CheckBit::PressureData))
        reports::writeTextLine(run, text.view());
}

}  // namespace vormel::checks
