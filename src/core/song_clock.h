// The song's clock: tempo, time signature, measures and beats, and the
// position text " M:B:T" of a tick under them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/check_context.h"

namespace vormel::core {

// The lengths of a beat and of a measure under the current time signature.
// The walk needs them at every tick, but they change only with a time
// signature, so they are worked out again only when a field they derive from
// differs from the last time (compared bit for bit, so that the lengths are
// always those the formulas give for the fields as they are now).
class MeterLengths {
public:
    void refresh(const CheckContext& ctx) {
        const Fields now{ctx.beatMultiplier, ctx.division,
                         std::bit_cast<std::uint64_t>(ctx.beatsPerMeasure),
                         std::bit_cast<std::uint64_t>(ctx.beatQuarters)};
        if (known_ && now == fields_)
            return;
        fields_ = now;
        known_ = true;
        perBeat = ticksPerBeat(ctx);
        perMeasure = ticksPerMeasure(ctx);
    }

    std::uint16_t perBeat = 0;
    std::uint32_t perMeasure = 0;

private:
    struct Fields {
        std::uint8_t beatMultiplier = 0;
        std::uint16_t division = 0;
        std::uint64_t beatsPerMeasure = 0;
        std::uint64_t beatQuarters = 0;
        bool operator==(const Fields&) const = default;
    };
    Fields fields_;
    bool known_ = false;
};

// Tempo state from a set-tempo event's microseconds per quarter note.
void setTempo(CheckContext& ctx, std::uint32_t microsecondsPerQuarter);

// Time-signature state; the new lengths apply from the current bar line on,
// and the current tick's position is marked anew under them.
void setTimeSignature(CheckContext& ctx, std::uint8_t nn, std::uint8_t dd, std::uint8_t cc,
                      std::uint8_t bb);

// Milliseconds from tick t0 to the current tick at the current tempo; 0
// before the first tempo (no tempo, no duration).
double durationMs(const CheckContext& ctx, std::uint32_t t0);

// Moves currentMeasure and measureTick on by delta ticks in measures of
// perMeasure ticks (none when 0); true when a bar line is passed. One step
// of many ticks lands where as many steps of one would.
bool advanceMeasuresFrom(CheckContext& ctx, std::uint64_t measureTick, std::uint32_t perMeasure);
// Inline for the commonest step, which ends within the measure: the walk
// takes one at nearly every tick. (A measure of no ticks holds no step.)
inline bool advanceMeasures(CheckContext& ctx, std::uint32_t delta, std::uint32_t perMeasure) {
    const std::uint64_t measureTick = std::uint64_t{delta} + ctx.measureTick;
    if (measureTick < perMeasure) {
        ctx.measureTick = static_cast<std::uint32_t>(measureTick);
        return false;
    }
    return advanceMeasuresFrom(ctx, measureTick, perMeasure);
}

// Writes " M:B:T" padded with spaces to 11 characters (no tab) under the
// time signature in force and returns the number of characters written; out
// holds at least kPositionTextMax bytes.
std::size_t writePositionText(const CheckContext& ctx, std::uint32_t measure,
                              std::uint32_t tickInMeasure, char* out);

// The current tick is at currentMeasure and measureTick, in beats of
// perBeat ticks: its text is made when first read.
inline void markPosition(CheckContext& ctx, std::uint16_t perBeat) {
    ctx.positionMark = {ctx.currentMeasure, ctx.measureTick, perBeat};
    ctx.positionTextCurrent = true;
    ctx.positionCache.made = false;
}

// Makes positionCache's text from positionMark.
void makePositionText(const CheckContext& ctx);

// The text of positionMark cut to the slot (empty before the first mark).
inline const PositionSlot& positionText(const CheckContext& ctx) {
    if (!ctx.positionCache.made)
        makePositionText(ctx);
    return ctx.positionCache.text;
}

// The characters of positionText before its NUL.
inline std::uint8_t positionTextLength(const CheckContext& ctx) {
    positionText(ctx);
    return ctx.positionCache.length;
}

// The current event's position: the walk's mark of the tick, or (outside the
// walk) the current measure and tick under the time signature in force.
inline PositionMark currentPosition(const CheckContext& ctx) {
    if (ctx.positionTextCurrent)
        return ctx.positionMark;
    return {ctx.currentMeasure, ctx.measureTick, ticksPerBeat(ctx)};
}

}  // namespace vormel::core
