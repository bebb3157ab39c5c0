#include "checks/sysex_checks.h"

#include <array>
#include <span>

#include "core/messages.h"
#include "core/reporting.h"
#include "core/track_merge.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckRun;
using reports::EventText;
using settings::CheckBit;

namespace {

constexpr std::array<std::uint8_t, 5> kGmSystemOn = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr std::array<std::uint8_t, 8> kRqSystemOn = {0x43, 0x10, 0x4C, 0x00,
                                                     0x00, 0x7E, 0x00, 0xF7};
constexpr std::array<std::uint8_t, 4> kMasterVolumeHead = {0x7F, 0x7F, 0x04, 0x01};

// The body starts after the whole length field.
bool bodyStartsWith(const CheckRun& run, std::span<const std::uint8_t> pattern) {
    return core::eventDataReader(run, run.ctx.eventData1).startsWith(pattern);
}

}  // namespace

bool isGmSystemOn(const CheckRun& run) {
    return bodyStartsWith(run, kGmSystemOn);
}

bool isRqSystemOn(const CheckRun& run) {
    return bodyStartsWith(run, kRqSystemOn);
}

bool isMasterVolume(CheckRun& run, EventText& text, std::uint32_t length) {
    if (length < 7 || !bodyStartsWith(run, kMasterVolumeHead))
        return false;
    std::uint8_t end = 0;
    if (core::eventDataReader(run, run.ctx.eventData1).peekAt(6, end) && end == 0xF7)
        return true;
    text.clear();
    reports::appendPosition(text, run);
    reports::appendCommandName(text, 33);
    core::reportMessage(run, text.view(), core::messageText(79), true, false);
    return false;
}

void checkSystemExclusive(CheckRun& run, EventText& text, std::uint32_t length) {
    core::CheckContext& ctx = run.ctx;
    const bool initBit = core::checkOn(run, CheckBit::RqInitialization);
    if (!ctx.firstNoteSeen && isGmSystemOn(run)) {
        ctx.metaSeen |= 1;
        ctx.gmOnTick = ctx.currentTick;
        if (ctx.inMeasureRange || initBit) {
            text.clear();
            reports::appendPosition(text, run);
            reports::appendCommandName(text, 0);
            reports::writeTextLine(run, text);
        }
        return;
    }
    if (!ctx.firstNoteSeen && isRqSystemOn(run)) {
        ctx.metaSeen |= 2;
        ctx.rqOnTick = ctx.currentTick;
        if (!ctx.inMeasureRange && !initBit)
            return;
        text.clear();
        reports::appendPosition(text, run);
        if (!initBit) {
            reports::appendCommandName(text, 1);
            reports::writeTextLine(run, text);
        } else if ((ctx.metaSeen & 1) == 0) {
            reports::appendCommandName(text, 0);
            core::reportMessage(run, text.view(), core::messageText(73), true, false);
        }
        return;
    }
    if (!ctx.inMeasureRange)
        return;
    // The parameter-change rules decide the line of a non-universal message
    // once they are in force; until then every message gets its plain line.
    reports::formatSysEx(text, run, length);
    reports::writeTextLine(run, text);
}

}  // namespace vormel::checks
