#include "checks/meta_checks.h"

#include "core/messages.h"
#include "core/reporting.h"
#include "core/song_clock.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using reports::EventText;
using settings::CheckBit;

namespace {

constexpr int kTempoOutOfRange = 10;
constexpr int kCrowdedTraffic = 13;
constexpr int kEmptyText = 71;

constexpr std::uint8_t kTempoSeen = 4;          // metaSeen bit 2
constexpr std::uint8_t kTimeSignatureSeen = 8;  // metaSeen bit 3

void keepTrafficMaxPosition(CheckContext& ctx);
void testTempoRange(CheckRun& run, const EventText& text);

}  // namespace

void countTraffic(CheckRun& run) {
    CheckContext& ctx = run.ctx;
    const settings::RunSettings& s = run.settings;
    if (!ctx.firstNoteSeen)
        return;  // the initiation block is dense by design: it is not measured
    core::countTrafficEvent(ctx);
    if (ctx.trafficSum >= ctx.trafficMax) {
        ctx.trafficMax = ctx.trafficSum;
        keepTrafficMaxPosition(ctx);
    }
    if (!core::checkOn(run, CheckBit::DataTraffic) || ctx.trafficSum <= s.dataTrafficPercent)
        return;
    // Once per track and tick: the dispatcher clears the flag at each entry.
    if (!ctx.trafficReported) {
        EventText text;
        reports::appendRangePosition(text, run, s.dataTrafficTicks);
        core::reportMessage(run, text, kCrowdedTraffic, false, false);
    }
    ctx.trafficReported = 1;
}

void reportEmptyText(CheckRun& run, EventText& text) {
    text.clear();
    reports::appendPosition(text, run);
    reports::appendText(text, "Text");
    core::reportMessage(run, text, kEmptyText, false, false);
}

void checkTempo(CheckRun& run, EventText& text, const std::uint8_t data[3]) {
    CheckContext& ctx = run.ctx;
    // A tempo below 32 microseconds per quarter note would divide by zero,
    // and one above 65535 BPM does not fit the field: setTempo saturates the
    // BPM at 65535, which every tempo range (at most 255) refuses, so such a
    // tempo is reported as out of range with 65535 shown. ticksPer100ms
    // saturates at 65535 too, rather than wrapping to a small value: it only
    // exceeds 16 bits for such a refused tempo, and the clamped value still
    // errs the way the true one does (longer required gaps, shorter
    // distances in milliseconds).
    core::setTempo(ctx, static_cast<std::uint32_t>(data[0]) << 16 |
                            static_cast<std::uint32_t>(data[1]) << 8 | data[2]);
    reports::formatTempo(text, run);
    if (core::checkOn(run, CheckBit::RqInitialization) && !ctx.firstNoteSeen) {
        if ((ctx.metaSeen & kTempoSeen) == 0)
            ctx.firstTempoTick = ctx.currentTick;
        ctx.metaSeen |= kTempoSeen;
        testTempoRange(run, text);  // the initiation block is checked whatever the range
        return;
    }
    if (ctx.inMeasureRange)
        testTempoRange(run, text);
}

void applyTimeSignature(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    // The text first: it shows the event at the position under the time
    // signature it ends, as the lines before it were placed.
    reports::formatTimeSignature(text, run);
    core::setTimeSignature(ctx, ctx.eventStatus, ctx.eventData1, ctx.eventData2, ctx.eventData3);
    if (core::checkOn(run, CheckBit::RqInitialization) || ctx.inMeasureRange)
        reports::writeTextLine(run, text);
    ctx.metaSeen |= kTimeSignatureSeen;
}

namespace {

// The current position without its tab, cut to the slot. A busy stretch
// meets its maximum again at many events: the tick's text is made once.
void keepTrafficMaxPosition(CheckContext& ctx) {
    ctx.trafficMaxPosition = ctx.positionTextCurrent
                                 ? core::positionText(ctx)
                                 : core::positionSlotOf(core::currentPosition(ctx));
}

void testTempoRange(CheckRun& run, const EventText& text) {
    const settings::RunSettings& s = run.settings;
    const std::uint16_t bpm = run.ctx.tempoBpm;
    if (s.tempoLow <= bpm && bpm <= s.tempoHigh) {
        reports::writeTextLine(run, text);
        return;
    }
    EventText message;
    message.appendPlain(core::messageText(kTempoOutOfRange));
    reports::appendNumber(message, s.tempoLow);
    message.appendPlain(" - ");
    reports::appendNumber(message, s.tempoHigh);
    core::reportMessage(run, text, message.view(), true, false, kTempoOutOfRange);
}

}  // namespace

}  // namespace vormel::checks
