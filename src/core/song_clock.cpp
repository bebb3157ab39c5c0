#include "core/song_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/decimal_digits.h"

namespace vormel::core {

namespace {

constexpr std::size_t kPaddedLength = 11;
constexpr std::size_t kSlotLimit = std::tuple_size_v<PositionSlot> - 1;  // before the NUL
static_assert(kPaddedLength < kSlotLimit);

struct BeatAndTick {
    std::uint32_t beat, tick;
};

BeatAndTick beatAndTickOf(const PositionMark& mark) {
    // A beat that rounds to no ticks leaves the whole measure in beat 1.
    if (mark.perBeat == 0)
        return {1, mark.measureTick};
    return {mark.measureTick / mark.perBeat + 1, mark.measureTick % mark.perBeat};
}

// The text of mark, and a tab after it when withTab, cut to the slot; the
// empty text when mark holds none.
PositionSlot slotOf(const PositionMark& mark, bool withTab) {
    PositionSlot slot{};
    if (mark.measure == 0)
        return slot;
    char text[kPositionTextMax + 1];
    std::size_t n = writePosition(mark, text);
    if (withTab)
        text[n++] = '\t';
    n = std::min(n, kSlotLimit);
    std::memcpy(slot.data(), text, n);
    return slot;
}

}  // namespace

std::size_t writePosition(const PositionMark& mark, char* out) {
    const auto [beat, tick] = beatAndTickOf(mark);
    char* p = out;
    *p++ = ' ';
    p = writeDecimal(p, mark.measure);
    *p++ = ':';
    p = writeDecimal(p, beat);
    *p++ = ':';
    p = writeDecimal(p, tick);
    while (p - out < static_cast<std::ptrdiff_t>(kPaddedLength))
        *p++ = ' ';
    return static_cast<std::size_t>(p - out);
}

PositionSlot positionSlotOf(const PositionMark& mark) {
    return slotOf(mark, false);
}

PositionSlot positionSlotWithTabOf(const PositionMark& mark) {
    return slotOf(mark, true);
}

void makePositionText(const CheckContext& ctx) {
    const PositionMark& mark = ctx.positionMark;
    CheckContext::PositionCache& cache = ctx.positionCache;
    cache.made = true;
    if (mark.measure == 0) {
        cache.text = {};
        cache.length = 0;
        return;
    }
    const auto [beat, tick] = beatAndTickOf(mark);
    CheckContext::PositionCache::Head& head = cache.head;
    char text[kPositionTextMax];
    if (head.length == 0 || head.measure != mark.measure || head.beat != beat ||
        head.perBeat != mark.perBeat) {
        char* p = text;
        *p++ = ' ';
        p = writeDecimal(p, mark.measure);
        *p++ = ':';
        p = writeDecimal(p, beat);
        *p++ = ':';
        const auto length = static_cast<std::size_t>(p - text);
        // A head that fills the slot leaves no room for the tick to be
        // rewritten; such a text is made whole each time.
        head = {};
        if (length < kSlotLimit) {
            std::memcpy(cache.text.data(), text, length);
            head = {mark.measure, beat, mark.perBeat, static_cast<std::uint8_t>(length)};
        }
    }
    if (head.length == 0) {
        const std::size_t length = std::min(writePosition(mark, text), kSlotLimit);
        std::memcpy(cache.text.data(), text, length);
        cache.text[length] = '\0';
        cache.length = static_cast<std::uint8_t>(length);
        return;
    }
    // Built in the local buffer with copies of fixed sizes, which the
    // compiler makes a few moves: copies of a length known only here would
    // each be a library call.
    std::memcpy(text, cache.text.data(), kSlotLimit);
    char* const end = writeDecimal(text + head.length, tick);
    std::memset(end, ' ', kPaddedLength);  // the buffer holds head, digits and this
    const std::size_t length =
        std::min(std::max(static_cast<std::size_t>(end - text), kPaddedLength), kSlotLimit);
    std::memcpy(cache.text.data(), text, kSlotLimit);
    cache.text[length] = '\0';
    cache.length = static_cast<std::uint8_t>(length);
}

void setTempo(CheckContext& ctx, std::uint32_t microsecondsPerQuarter) {
    // Below 32 microseconds the formula divides by zero, and very fast tempi
    // overflow 16 bits; both saturate at 65535 BPM, which every tempo range
    // refuses, rather than wrapping to a plausible-looking tempo.
    const std::uint32_t q = microsecondsPerQuarter / 32;
    const std::uint32_t bpm = q == 0 ? 65535u : std::min<std::uint32_t>(1875000u / q, 65535u);
    ctx.tempoBpm = static_cast<std::uint16_t>(bpm);
    ctx.ticksPer100ms =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(bpm * ctx.division / 600u, 65535u));
}

void setTimeSignature(CheckContext& ctx, std::uint8_t nn, std::uint8_t dd, std::uint8_t cc,
                      std::uint8_t bb) {
    ctx.timeSignatureBytes[0] = nn;
    ctx.timeSignatureBytes[1] = dd;
    ctx.timeSignatureBytes[2] = cc;
    ctx.timeSignatureBytes[3] = bb;
    ctx.beatsPerMeasure = nn;
    ctx.beatQuarters = 4.0 / std::ldexp(1.0, dd);
    ctx.beatMultiplier = 1;
    // The walk formats positionText only when time moves on, but the beats
    // of this tick count anew from here: each later event of the tick shows
    // its own text under the new lengths, so the copy that findings, sounding
    // notes and the maximum polyphony quote for it is made again, or one event
    // would stand at two places. (The time signature's own text, made before
    // this call, keeps the lengths it ends.)
    markPosition(ctx, ticksPerBeat(ctx));
}

double durationMs(const CheckContext& ctx, std::uint32_t t0) {
    if (ctx.ticksPer100ms == 0)
        return 0.0;
    return static_cast<double>(ctx.currentTick - t0) / ctx.ticksPer100ms * 100.0;
}

bool advanceMeasuresFrom(CheckContext& ctx, std::uint64_t v, std::uint32_t perMeasure) {
    if (perMeasure == 0) {
        // A time signature of numerator 0 (or one whose measure rounds to
        // nothing) draws no bar lines: the position stays in the current
        // measure until a usable time signature arrives.
        ctx.measureTick = static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
        return false;
    }
    const std::uint64_t measure = ctx.currentMeasure + v / perMeasure;
    ctx.currentMeasure = static_cast<std::uint32_t>(std::min<std::uint64_t>(measure, UINT32_MAX));
    ctx.measureTick = static_cast<std::uint32_t>(v % perMeasure);
    return true;
}

std::size_t writePositionText(const CheckContext& ctx, std::uint32_t measure,
                              std::uint32_t tickInMeasure, char* out) {
    return writePosition(PositionMark{measure, tickInMeasure, ticksPerBeat(ctx)}, out);
}

}  // namespace vormel::core
