#include "adjust/song_positions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "core/byte_reader.h"
#include "core/check_context.h"
#include "core/run_observer.h"
#include "core/track_merge.h"

namespace vormel::adjust {

namespace {

constexpr std::uint8_t kTimeSignatureType = 0x58;

// The fields of a time signature as the walk reads them: the data after the
// length, up to four bytes, the missing ones 0.
std::optional<TimeSignatureAt> timeSignatureOf(const SmfEvent& e) {
    const std::span<const std::uint8_t> data = eventData(e);
    if (e.statusKind != 0xFF || data.empty() || data[0] != kTimeSignatureType)
        return std::nullopt;
    core::ByteReader reader(data.data() + 1, data.data() + data.size());
    std::uint32_t length = 0;
    if (!reader.readVarLen(length))
        return std::nullopt;
    TimeSignatureAt at{.tick = e.tick};
    const std::size_t available = std::min<std::size_t>({length, reader.remaining(), 4});
    reader.readBytes(at.fields.data(), available);
    return at;
}

}  // namespace

SongMeter songMeterOf(const SmfSong& song) {
    SongMeter meter;
    meter.division = song.header.division;
    for (const SmfTrack& track : song.tracks)
        for (const SmfEvent& e : track.events.all())
            if (const std::optional<TimeSignatureAt> at = timeSignatureOf(e))
                meter.signatures.push_back(*at);
    // A merged song is in tick order already; a song of several tracks is not.
    std::stable_sort(
        meter.signatures.begin(), meter.signatures.end(),
        [](const TimeSignatureAt& a, const TimeSignatureAt& b) { return a.tick < b.tick; });
    return meter;
}

std::vector<std::string> positionTexts(const SongMeter& meter,
                                       std::span<const std::uint32_t> ticks) {
    std::vector<std::size_t> order(ticks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ticks[a] < ticks[b]; });

    // The walk's own state, stepped as the walk steps it: only when time
    // moves on (a time signature that leaves the tick past its new bar line
    // keeps it there until then), to each time signature, whose lengths then
    // count from the bar line before it, and to each tick asked for. The
    // context is large; it lives on the heap.
    const auto ctx = std::make_unique<core::CheckContext>();
    ctx->division = meter.division;
    const auto stepTo = [&](std::uint32_t tick) {
        if (tick == ctx->currentTick)
            return;
        core::advanceMeasures(*ctx, tick - ctx->currentTick, core::ticksPerMeasure(*ctx));
        ctx->currentTick = tick;
    };
    std::vector<std::string> texts(ticks.size());
    std::size_t next = 0;
    for (const std::size_t i : order) {
        for (; next < meter.signatures.size() && meter.signatures[next].tick <= ticks[i]; ++next) {
            const TimeSignatureAt& s = meter.signatures[next];
            stepTo(s.tick);
            core::setTimeSignature(*ctx, s.fields[0], s.fields[1], s.fields[2], s.fields[3]);
        }
        stepTo(ticks[i]);
        char text[core::kPositionTextMax];
        const std::size_t length =
            core::writePositionText(*ctx, ctx->currentMeasure, ctx->measureTick, text);
        texts[i] = std::string(core::trimSpaces({text, length}));
    }
    return texts;
}

void placeChanges(const SongMeter& meter, std::span<EventChange> changes) {
    std::vector<std::uint32_t> ticks;
    ticks.reserve(changes.size() * 2);
    for (const EventChange& c : changes) {
        ticks.push_back(c.tick);
        ticks.push_back(c.newTick);
    }
    std::vector<std::string> texts = positionTexts(meter, ticks);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].position = std::move(texts[2 * i]);
        if (changes[i].action == ChangeAction::Moved)
            changes[i].newPosition = std::move(texts[2 * i + 1]);
    }
}

}  // namespace vormel::adjust
