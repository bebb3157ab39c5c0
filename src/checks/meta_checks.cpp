#include "checks/meta_checks.h"

#include "core/track_merge.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using reports::EventText;
using settings::CheckBit;

void countTraffic(CheckRun&) {}

void reportEmptyText(CheckRun&, EventText&) {}

void checkTempo(CheckRun& run, EventText& text, const std::uint8_t data[3]) {
    CheckContext& ctx = run.ctx;
    core::setTempo(ctx, static_cast<std::uint32_t>(data[0]) << 16 |
                            static_cast<std::uint32_t>(data[1]) << 8 | data[2]);
    const bool listed = (core::checkOn(run, CheckBit::RqInitialization) && !ctx.firstNoteSeen) ||
                        ctx.inMeasureRange;
    if (!listed)
        return;
    if (ctx.tempoBpm < run.settings.tempoLow || ctx.tempoBpm > run.settings.tempoHigh)
        return;
    reports::formatTempo(text, run);
    reports::writeTextLine(run, text);
}

void applyTimeSignature(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    core::setTimeSignature(ctx, ctx.eventStatus, ctx.eventData1, ctx.eventData2, ctx.eventData3);
    if (!core::checkOn(run, CheckBit::RqInitialization) && !ctx.inMeasureRange)
        return;
    reports::formatTimeSignature(text, run);
    reports::writeTextLine(run, text);
}

}  // namespace vormel::checks
