#include "checks/control_checks.h"

#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckRun;
using reports::EventText;
using settings::bitOf;
using settings::CheckBit;

namespace {

bool selected(const CheckRun& run) {
    return run.ctx.inMeasureRange != 0 && run.ctx.inChannelSelection != 0;
}

bool bitOn(const CheckRun& run, CheckBit bit) {
    return (run.ctx.runCheckMask & bitOf(bit)) != 0;
}

}  // namespace

void checkControlChange(CheckRun& run, EventText& text) {
    core::CheckContext& ctx = run.ctx;
    const int channel = ctx.eventStatus & 0x0F;
    // The bank bytes are kept whatever the selection: a later program change
    // is named by them.
    if (ctx.eventData1 == 0)
        ctx.bankMsb[channel] = ctx.eventData2;
    if (ctx.eventData1 == 32)
        ctx.bankLsb[channel] = ctx.eventData2;
    if (!selected(run))
        return;
    reports::formatControlChange(text, run);
    reports::writeTextLine(run, text.view());
}

void checkPitchBend(CheckRun& run, EventText& text) {
    if (!selected(run))
        return;
    reports::formatPitchBend(text, run);
    if (!bitOn(run, CheckBit::PitchBend))
        reports::writeTextLine(run, text.view());
}

void checkPolyPressure(CheckRun& run, EventText& text) {
    if (!selected(run))
        return;
    reports::formatPolyPressure(text, run);
    if (!bitOn(run, CheckBit::PressureData))
        reports::writeTextLine(run, text.view());
}

void checkChannelPressure(CheckRun& run, EventText& text) {
    if (!selected(run))
        return;
    reports::formatChannelPressure(text, run);
    if (!bitOn(run, CheckBit::PressureData))
        reports::writeTextLine(run, text.view());
}

}  // namespace vormel::checks
