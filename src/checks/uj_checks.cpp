#include "checks/uj_checks.h"

#include <array>

#include "core/track_merge.h"

namespace vormel::checks {

using core::CheckRun;
using reports::EventText;

namespace {

constexpr std::array<std::uint8_t, 7> kUjVersionId = {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31};

}  // namespace

void checkUjText(CheckRun&, EventText&, std::uint32_t) {}

bool checkSequencerSpecific(CheckRun& run, EventText& text, std::uint32_t length) {
    core::CheckContext& ctx = run.ctx;
    const std::uint32_t extra = core::extraLengthBytes(run, ctx.eventData2);
    if (length < extra + kUjVersionId.size())
        return false;
    if (!core::eventDataReader(run, ctx.eventData2).startsWith(kUjVersionId))
        return false;
    ctx.sequencerSpecificTick = ctx.currentTick;
    text.clear();
    reports::appendPosition(text, run);
    reports::appendCommandName(text, 4);
    reports::appendText(text, "1.0");
    return true;
}

}  // namespace vormel::checks
