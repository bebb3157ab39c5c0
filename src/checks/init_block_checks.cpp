#include "checks/init_block_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "core/event_readers.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "core/song_clock.h"
#include "core/track_scan.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using reports::EventText;
using settings::CheckBit;

namespace {

constexpr std::uint8_t kGmOnSeen = 1;  // metaSeen bits
constexpr std::uint8_t kRqOnSeen = 2;

constexpr int kGmOnCommand = 0;
constexpr int kRqOnCommand = 1;

// Required gaps in units of 100 ms.
constexpr double kGmOnGap = 2.0;
constexpr double kRqOnGap = 0.5;
constexpr std::uint32_t kFirstNoteGap = 2;

// A set-up event that belongs at 1:1:0: the tick at which it came first
// (all bits set when it never came) and how the finding names it.
struct PlacementRule {
    std::uint32_t CheckContext::*tick;
    std::string_view label;  // written between the position and the command word
    int command;
    int message;
    bool error;  // an error, else a note
};

constexpr std::array<PlacementRule, 2> kInitPlacement = {{
    {&CheckContext::firstTempoTick, "", 2, 45, false},
    {&CheckContext::timeSignatureTick, "", 3, 46, false},
}};

// In the order of the report.
constexpr std::array<PlacementRule, 6> kUjPlacement = {{
    {&CheckContext::sequencerSpecificTick, "", 4, 12, true},
    {&CheckContext::ujHeaderTick, "UJhd", 10, 12, true},
    {&CheckContext::ujLyricTick, "UJln", 11, 12, true},
    {&CheckContext::copyrightTick, "", 12, 47, false},
    {&CheckContext::songNameTick, "", 13, 48, false},
    {&CheckContext::keySignatureTick, "", 14, 49, false},
}};

// The body of an RQ System On after its length byte; the device nibble
// (low half of the second byte) is compared apart.
constexpr std::array<std::uint8_t, 8> kRqSystemOnBody = {0x43, 0x10, 0x4C, 0x00,
                                                         0x00, 0x7E, 0x00, 0xF7};

// "... (now N msec)": the distance from tick to the current tick at the
// current tempo, truncated to whole milliseconds.
void buildGapMessage(EventText& message, const CheckContext& ctx, int number, std::uint32_t tick) {
    const double ms = std::min(core::durationMs(ctx, tick), 4294967295.0);
    message.appendPlain(core::messageText(number));
    reports::appendNumber(message, static_cast<std::uint32_t>(ms));
    message.appendPlain(core::messageText(22));
}

// A System On too close to the current event, quoted at its own position.
void reportSystemOnGap(CheckRun& run, std::uint32_t tick, int command, int number,
                       bool replacesTextLine) {
    EventText text;
    reports::appendTickPosition(text, run, tick);
    reports::appendCommandName(text, command);
    EventText message;
    buildGapMessage(message, run.ctx, number, tick);
    core::reportMessage(run, text, message.view(), false, replacesTextLine, number);
}

// A finding of the block's end: the first note's position and the name of
// what is missing or misplaced.
void reportAtFirstNote(CheckRun& run, std::string_view label, int command, int number, bool error) {
    EventText text;
    reports::appendPosition(text, run);
    text.append(label);
    reports::appendCommandName(text, command);
    core::reportMessage(run, text, number, error, false);
}

// Only tick 0 is 1:1:0; a set-up event that never came is as misplaced as a late one.
template <std::size_t N>
void checkPlacement(CheckRun& run, const std::array<PlacementRule, N>& rules) {
    for (const PlacementRule& rule : rules) {
        if (run.ctx.*rule.tick != 0)
            reportAtFirstNote(run, rule.label, rule.command, rule.message, rule.error);
    }
}

bool isEndOfTrackStep(const core::TrackStep& step) {
    return step.status == 0xFF && step.bodyLength > 0 && step.body[0] == 0x2F;
}

// An F0 event of length byte 8 whose body is an RQ System On to device n;
// n is returned in device.
bool isRqSystemOnStep(const core::TrackStep& step, std::uint8_t& device) {
    if (step.status != 0xF0)
        return false;
    // stepTrackEvent has placed the whole event, length byte and data, in the track.
    core::ByteReader body(step.body, step.body + step.bodyLength);
    std::uint8_t length = 0;
    std::array<std::uint8_t, kRqSystemOnBody.size()> bytes{};
    if (!body.readByte(length) || length != kRqSystemOnBody.size() ||
        !body.readBytes(bytes.data(), bytes.size()))
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t mask = i == 1 ? 0xF0 : 0xFF;
        if ((bytes[i] & mask) != kRqSystemOnBody[i])
            return false;
    }
    device = bytes[1] & 0x0F;
    return true;
}

}  // namespace

void checkInitBlockEvent(CheckRun& run) {
    CheckContext& ctx = run.ctx;
    // With no tempo read yet ticksPer100ms is 0 and no gap can be short.
    const double ticksPer100ms = ctx.ticksPer100ms;
    const double now = ctx.currentTick;
    if ((ctx.metaSeen & kGmOnSeen) != 0 && !ctx.gmOnTimingReported &&
        now < ctx.gmOnTick + kGmOnGap * ticksPer100ms) {
        ctx.gmOnTimingReported = 1;
        reportSystemOnGap(run, ctx.gmOnTick, kGmOnCommand, 8, false);
    }
    if ((ctx.metaSeen & kRqOnSeen) == 0)
        return;
    // The SysEx check leaves the RQ System On's line to this check, which
    // knows only at the next event whether the line goes out with warning 9
    // or alone. Either way it goes out once: a tempo change can make a later
    // event too close after the line was written, and then the warning comes
    // without it.
    const bool lineDue = ctx.rqOnLineTick != ctx.rqOnTick;
    if (!ctx.rqOnTimingReported && now < ctx.rqOnTick + kRqOnGap * ticksPer100ms) {
        ctx.rqOnTimingReported = 1;
        ctx.rqOnLineTick = ctx.rqOnTick;
        reportSystemOnGap(run, ctx.rqOnTick, kRqOnCommand, 9, lineDue);
        return;
    }
    // Keyed by tick rather than by one flag, so that a second RQ System On
    // of the block gets its line as well.
    if (lineDue) {
        ctx.rqOnLineWritten = 1;
        ctx.rqOnLineTick = ctx.rqOnTick;
        EventText text;
        reports::appendTickPosition(text, run, ctx.rqOnTick);
        reports::appendCommandName(text, kRqOnCommand);
        reports::writeTextLine(run, text);
    }
}

void checkFirstNoteSpacing(CheckRun& run, const EventText& text) {
    const CheckContext& ctx = run.ctx;
    // 64 bits: the last event's tick plus the gap must not wrap.
    const std::uint64_t gapEnd = static_cast<std::uint64_t>(ctx.lastChannelEventTick) +
                                 kFirstNoteGap * static_cast<std::uint64_t>(ctx.ticksPer100ms);
    if (ctx.currentTick >= gapEnd)
        return;
    EventText message;
    buildGapMessage(message, ctx, 11, ctx.lastChannelEventTick);
    core::reportMessage(run, text, message.view(), false, false, 11);
}

void checkInitBlockEnd(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    if (core::checkOn(run, CheckBit::RqInitialization)) {
        if ((ctx.metaSeen & (kGmOnSeen | kRqOnSeen)) == 0)
            reportAtFirstNote(run, "", kGmOnCommand, 73, true);
        // The look-ahead only matters when the block has no RQ System On.
        if ((ctx.metaSeen & kRqOnSeen) == 0 && !scanLaterRqSystemOn(run))
            reportAtFirstNote(run, "", kRqOnCommand, 74, true);
        checkPlacement(run, kInitPlacement);
    }
    if (core::checkOn(run, CheckBit::UjMessage))
        checkPlacement(run, kUjPlacement);
}

bool scanLaterRqSystemOn(const CheckRun& run) {
    // Runs once per run, at the first note: one plain pass over the rest of
    // the track, bounded by its chunk.
    core::ByteReader reader = core::trackReader(run);
    std::uint8_t runningStatus = run.ctx.track().runningStatus;
    core::TrackStep step;
    while (core::stepTrackEvent(reader, runningStatus, step)) {
        if (isEndOfTrackStep(step))
            return false;
        std::uint8_t device = 0;
        // Device 0 is the ordinary RQ System On, which after the first note
        // is a parameter change like any other.
        if (isRqSystemOnStep(step, device) && device != 0)
            return true;
    }
    return false;
}

}  // namespace vormel::checks
