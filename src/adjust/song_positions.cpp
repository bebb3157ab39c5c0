#include "adjust/song_positions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "core/byte_reader.h"
#include "core/check_context.h"
#include "core/run_observer.h"
#include "core/song_clock.h"

namespace vormel::adjust {

namespace {

constexpr std::uint8_t kTimeSignatureType = 0x58;

// The fields of a time signature as the walk reads them: the data after the
// length, up to four bytes, the missing ones 0.
std::optional<MeterStep> timeSignatureOf(const SmfEvent& e) {
    const std::span<const std::uint8_t> data = eventData(e);
    if (e.statusKind != 0xFF || data.empty() || data[0] != kTimeSignatureType)
        return std::nullopt;
    core::ByteReader reader(data.data() + 1, data.data() + data.size());
    std::uint32_t length = 0;
    if (!reader.readVarLen(length))
        return std::nullopt;
    MeterStep step{.tick = e.tick, .track = e.trackNumber};
    const std::size_t available = std::min<std::size_t>({length, reader.remaining(), 4});
    reader.readBytes(step.fields.data(), available);
    return step;
}

// The steps of tick that an event a pass moved there has behind it: it
// stands behind its own track's events of the tick, so behind the time
// signatures of its track and of the tracks before it; the last of them is
// the one in force. The copy has no later rounds (its zero deltas are one
// byte each), so in a tick that has them this follows the song's walk.
std::uint32_t stepsBehind(const SongMeter& meter, std::uint32_t tick, std::uint16_t track) {
    const auto first =
        std::lower_bound(meter.steps.begin(), meter.steps.end(), tick,
                         [](const MeterStep& s, std::uint32_t t) { return s.tick < t; });
    std::uint32_t count = 0;
    for (auto s = first; s != meter.steps.end() && s->tick == tick; ++s)
        if (!s->nextRound && s->track <= track)
            count = static_cast<std::uint32_t>(s - first) + 1;
    return count;
}

SongPoint pointOf(const SongMeter& meter, std::uint32_t tick, std::uint16_t stepsBefore,
                  std::uint16_t track) {
    if (stepsBefore == kBehindItsTrack)
        return {tick, stepsBehind(meter, tick, track)};
    return {tick, stepsBefore};
}

}  // namespace

SongMeter songMeterOf(const SmfSong& song) {
    struct Found {
        MeterStep step;
        std::uint16_t before;
    };
    std::vector<Found> found;
    for (const SmfTrack& track : song.tracks)
        for (const SmfEvent& e : track.events.all())
            if (e.trackNumber < song.walkedTrackCount)
                if (const std::optional<MeterStep> step = timeSignatureOf(e))
                    found.push_back({*step, e.stepsBefore});
    // A merged song is in tick order already, a song of several tracks is
    // not; within a tick the reader has counted the walk's order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.step.tick != b.step.tick ? a.step.tick < b.step.tick : a.before < b.before;
    });
    // Tick by tick, the time signatures at the places the reader counted
    // for them, the moves on to later rounds in the places left.
    SongMeter meter;
    meter.division = song.header.division;
    meter.steps.reserve(found.size());
    auto rounds = song.laterRounds.begin();
    std::size_t f = 0;
    while (f < found.size() || rounds != song.laterRounds.end()) {
        const std::uint32_t tick =
            std::min(f < found.size() ? found[f].step.tick : UINT32_MAX,
                     rounds != song.laterRounds.end() ? rounds->tick : UINT32_MAX);
        std::uint32_t roundsLeft = 0;
        if (rounds != song.laterRounds.end() && rounds->tick == tick)
            roundsLeft = (rounds++)->count;
        const MeterStep nextRound{.tick = tick, .nextRound = true};
        std::uint32_t place = 0;
        for (; f < found.size() && found[f].step.tick == tick; ++f, ++place) {
            for (; roundsLeft > 0 && place < found[f].before; --roundsLeft, ++place)
                meter.steps.push_back(nextRound);
            meter.steps.push_back(found[f].step);
        }
        for (; roundsLeft > 0; --roundsLeft)
            meter.steps.push_back(nextRound);
    }
    return meter;
}

std::vector<std::string> positionTexts(const SongMeter& meter, std::span<const SongPoint> points) {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return points[a].tick != points[b].tick ? points[a].tick < points[b].tick
                                                : points[a].stepsBefore < points[b].stepsBefore;
    });

    // The walk's own state, stepped as the walk steps it: when time moves on
    // (a time signature that leaves the tick past its new bar line keeps it
    // there until then), to each time signature, whose lengths then count
    // from the bar line before it, and to each point asked for. Time moves on
    // from a tick only once all its steps are taken. The context is large; it
    // lives on the heap.
    const auto ctx = std::make_unique<core::CheckContext>();
    ctx->division = meter.division;
    const auto stepTo = [&](std::uint32_t tick) {
        if (tick == ctx->currentTick)
            return;
        core::advanceMeasures(*ctx, tick - ctx->currentTick, core::ticksPerMeasure(*ctx));
        ctx->currentTick = tick;
    };
    const std::vector<MeterStep>& steps = meter.steps;
    const auto take = [&](const MeterStep& s) {
        stepTo(s.tick);
        if (s.nextRound)
            core::advanceMeasures(*ctx, 0, core::ticksPerMeasure(*ctx));
        else
            core::setTimeSignature(*ctx, s.fields[0], s.fields[1], s.fields[2], s.fields[3]);
    };
    std::vector<std::string> texts(points.size());
    std::size_t next = 0;       // the first step not taken
    std::size_t tickFirst = 0;  // the first step of the tick of the last point
    for (std::size_t k = 0; k < order.size(); ++k) {
        const SongPoint& p = points[order[k]];
        for (; next < steps.size() && steps[next].tick < p.tick; ++next)
            take(steps[next]);
        if (k == 0 || points[order[k - 1]].tick != p.tick)
            tickFirst = next;
        for (;
             next < steps.size() && steps[next].tick == p.tick && next - tickFirst < p.stepsBefore;
             ++next)
            take(steps[next]);
        stepTo(p.tick);
        char text[core::kPositionTextMax];
        const std::size_t length =
            core::writePositionText(*ctx, ctx->currentMeasure, ctx->measureTick, text);
        texts[order[k]] = std::string(core::trimSpaces({text, length}));
    }
    return texts;
}

void placeChanges(const SongMeter& meter, std::span<EventChange> changes) {
    std::vector<SongPoint> points;
    points.reserve(changes.size() * 2);
    for (const EventChange& c : changes) {
        points.push_back(pointOf(meter, c.tick, c.stepsBefore, c.track));
        // The new place of a moved event is behind its track's events there.
        points.push_back(c.action == ChangeAction::Moved
                             ? pointOf(meter, c.newTick, kBehindItsTrack, c.track)
                             : points.back());
    }
    std::vector<std::string> texts = positionTexts(meter, points);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].position = std::move(texts[2 * i]);
        if (changes[i].action == ChangeAction::Moved)
            changes[i].newPosition = std::move(texts[2 * i + 1]);
    }
}

}  // namespace vormel::adjust
