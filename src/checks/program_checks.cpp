/*
 * Judges how bank selects and program changes follow one another on a channel, and whether the
 * voice they choose is in the loaded voice list. Bank selects raise per-channel counters and store
 * their ticks in the run's context. The next selected program change compares the counters with
 * its own, clears them and stores its tick, which later bank selects are measured against. Events
 * therefore have to arrive in song order.
 */
#include "checks/program_checks.h"

#include "core/look_ahead.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "reports/midi_text.h"
#include "voices/voice_info.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using core::withinAfter;
using reports::EventText;
using settings::CheckBit;

namespace {

// Either earlier tick lies within closeTicks before the current one.
bool tooClose(const CheckRun& run, std::uint32_t first, std::uint32_t second) {
    const std::uint32_t close = core::closeTicks(run.image);
    return withinAfter(run.ctx.currentTick, first, close) ||
           withinAfter(run.ctx.currentTick, second, close);
}

void report(CheckRun& run, const EventText& text, int number, bool replacesTextLine = false) {
    core::reportMessage(run, text, number, false, replacesTextLine);
}

// A voice list is loaded when it names the voice of MSB 0, LSB 1, program 1.
bool timbreMissing(const CheckRun& run, int channel) {
    // Without a usable list no voice counts as missing.
    if (run.voices == nullptr || voices::voiceElementCount(*run.voices, 0, 1, 1) == 0)
        return false;
    const CheckContext& ctx = run.ctx;
    // Stored program numbers start at 0 and the list's at 1, so a stored 0 looks up program 1.
    return voices::voiceElementCount(*run.voices, ctx.bankMsb[channel], ctx.bankLsb[channel],
                                     ctx.programNumber[channel] + 1) == 0;
}

}  // namespace

void checkBankSelect(CheckRun& run, const EventText& text, int channel, int controller) {
    CheckContext& ctx = run.ctx;
    const bool msb = controller == 0;
    // Counters are bytes, as kept per part; they restart at every program change.
    std::uint8_t& count = msb ? ctx.bankMsbCount[channel] : ctx.bankLsbCount[channel];
    ++count;
    // An LSB before its MSB, or an MSB after an LSB, leaves the counts apart.
    if (ctx.bankMsbCount[channel] < ctx.bankLsbCount[channel] || count < ctx.programCount[channel])
        report(run, text, 85);
    // Spacing is measured against the opposite bank byte, not an earlier select of the same kind.
    const std::uint32_t other = msb ? ctx.lastBankLsbTick[channel] : ctx.lastBankMsbTick[channel];
    if (tooClose(run, other, ctx.lastProgramTick[channel]))
        report(run, text, 32);
    (msb ? ctx.lastBankMsbTick : ctx.lastBankLsbTick)[channel] = ctx.currentTick;
    if (!core::programChangeFollows(run))
        report(run, text, 69);
}

void checkProgramChange(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    // An unselected program change leaves counters and ticks as they were.
    if (!core::eventSelected(run))
        return;
    const int channel = ctx.eventStatus & 0x0F;
    reports::formatProgramChange(text, run, static_cast<std::uint8_t>(channel));
    if (core::checkOn(run, CheckBit::ControlChange)) {
        ++ctx.programCount[channel];
        // The program count is 1 here after a reset, so both bank bytes must have come since: an
        // MSB alone gives 1 and 0, and 0 < 1 reports.
        if (ctx.bankMsbCount[channel] < ctx.programCount[channel] ||
            ctx.bankLsbCount[channel] < ctx.programCount[channel])
            report(run, text, 40);
        ctx.bankMsbCount[channel] = ctx.bankLsbCount[channel] = ctx.programCount[channel] = 0;
        if (tooClose(run, ctx.lastBankMsbTick[channel], ctx.lastBankLsbTick[channel]))
            report(run, text, 32);
        ctx.lastProgramTick[channel] = ctx.currentTick;
    }
    // The finding takes the place of the event's text line, so the event is not listed twice.
    if (core::checkOn(run, CheckBit::Timbre) && timbreMissing(run, channel))
        report(run, text, 29, true);
    else
        reports::writeTextLine(run, text);
}

}  // namespace vormel::checks
