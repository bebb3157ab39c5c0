// A track read ahead of the walk, or apart from it, by the walk's rules: one
// event at a time from a bounded reader (the look-ahead answers, the
// initiation block's scans, the findings' event lengths), or a whole track
// chunk in order (the repair reader), with the point of the walk at which
// each event is met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/byte_reader.h"
#include "core/event_faults.h"
#include "core/smf_image.h"
#include "core/walk_failure.h"

namespace vormel::core {

// One event of a track read ahead of the walk, by the walk's rules.
struct TrackStep {
    std::uint32_t delta = 0;
    std::uint8_t status = 0;             // inserted under running status
    const std::uint8_t* body = nullptr;  // the event's bytes after its status byte
    std::uint32_t bodyLength = 0;        // data bytes; for SysEx and meta all up to the end
};

// The event at the reader, its delta read already: stepTrackEvent's rules
// and answers but for the delta, which out keeps as it was.
inline bool stepEventBody(ByteReader& reader, std::uint8_t& runningStatus, TrackStep& out) {
    ByteReader r = reader;
    std::uint8_t first = 0;
    if (!r.peek(first))
        return false;
    std::uint8_t status = runningStatus;
    if (first & 0x80) {
        status = first;
        r.skip(1);
    } else if (status == 0) {
        return false;
    }
    const std::uint8_t* const body = r.position();
    std::size_t bodyLength = 0;
    if (const int size = channelEventSize(status); size != 0) {
        bodyLength = static_cast<std::size_t>(size - 1);
    } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
        // SysEx: length field, data; meta: type, length field, data.
        ByteReader field = r;
        std::uint32_t dataLength = 0;
        if ((status == 0xFF && !field.skip(1)) || !field.readVarLen(dataLength))
            return false;
        bodyLength = static_cast<std::size_t>(field.position() - body) + dataLength;
    } else {
        return false;  // F4-F6, F8-FE do not belong in a song
    }
    if (bodyLength > r.remaining())
        return false;
    r.skip(bodyLength);
    out.status = status;
    out.body = body;
    out.bodyLength = static_cast<std::uint32_t>(bodyLength);
    if (channelEventSize(status) != 0)
        runningStatus = status;
    reader = r;
    return true;
}

// Reads the delta and the event behind it and moves the reader past both.
// Only a channel or system-common event sets the running status, as in the
// walk. False, with the reader and the running status as they were, at the
// end of the view, on a truncated event (a delta or a length field of more
// than four bytes, data past the end) and on a status byte that no song
// event may carry (F4-F6, F8-FE) or no running status. Inline: the
// look-ahead reads every event of a track through here.
inline bool stepTrackEvent(ByteReader& reader, std::uint8_t& runningStatus, TrackStep& out) {
    ByteReader r = reader;
    std::uint32_t delta = 0;
    if (!r.readVarLen(delta) || !stepEventBody(r, runningStatus, out))
        return false;
    out.delta = delta;
    reader = r;
    return true;
}

// One event of a track read whole by readTrackEvents.
struct TrackEvent {
    std::uint32_t tick = 0;
    std::uint32_t delta = 0;
    std::uint8_t status = 0;             // inserted under running status
    std::span<const std::uint8_t> body;  // the bytes after the status byte
    bool endOfTrack = false;
};

enum class TrackRead { Whole, Failed, Stopped };

// When the walk over all tracks meets a point of one track: while placing
// the tracks (their first deltas), or in a turn of a tick. The walk steps
// the tracks due at a tick in rounds, each in ascending track order; a track
// comes back for a later round of the same tick behind a zero delta written
// in more than one byte.
struct WalkTurn {
    bool placing = false;
    std::uint32_t tick = 0;
    std::uint32_t round = 0;
};

// Whether the walk meets a (of track trackA) before b (of track trackB).
inline bool walkMeetsFirst(const WalkTurn& a, int trackA, const WalkTurn& b, int trackB) {
    if (a.placing != b.placing)
        return a.placing;
    if (!a.placing && (a.tick != b.tick || a.round != b.round))
        return a.tick != b.tick ? a.tick < b.tick : a.round < b.round;
    return trackA < trackB;
}

// Reads the events of one track chunk of the image in order, by the walk's
// rules, handing each to visit (which answers false to stop the read). The
// track ends after its End of Track, whatever the length byte says and
// whatever follows it in the chunk, or where its bytes end behind an event.
// On Failed, failure holds why and where, with image offsets, and turn when
// the walk would meet it.
template <typename Visit>
TrackRead readTrackEvents(std::span<const std::uint8_t> image, const TrackChunk& chunk, int track,
                          Visit&& visit, WalkFailure& failure, WalkTurn& turn) {
    const std::uint8_t* const base = image.data();
    ByteReader reader(base + chunk.start, base + chunk.end);
    std::uint8_t running = 0;
    std::uint32_t tick = 0;
    // The walk reads the first delta while placing the tracks, and each
    // later one in the turn of the event before it.
    turn = WalkTurn{.placing = true};
    TrackStep step;
    const auto fail = [&](WalkFault fault, std::uint32_t at, std::uint32_t atTick) {
        failure = WalkFailure{.fault = fault, .track = track, .offset = at, .tick = atTick};
        failure.endOffset = chunk.end;
        failure.endOfFile = chunk.cutShort;
        return TrackRead::Failed;
    };
    while (!reader.atEnd()) {
        const auto at = static_cast<std::uint32_t>(reader.position() - base);
        ByteReader deltaReader = reader;
        std::uint32_t delta = 0;
        if (!deltaReader.readVarLen(delta))
            return fail(describeDeltaFault(image, at, chunk.end), at, tick);
        // Ticks are 32-bit, and the walk stops on the delta that passes them.
        if (delta > UINT32_MAX - tick)
            return fail(WalkFault::TickOverflow, at, tick);
        // The event's own turn: a new tick starts the first round; a zero
        // delta of one byte keeps the track in this turn, a longer one puts
        // it in the next round.
        if (turn.placing)
            turn = WalkTurn{.tick = delta};
        else if (delta != 0)
            turn = WalkTurn{.tick = tick + delta};
        else if (base[at] != 0x00)
            ++turn.round;
        if (!stepEventBody(deltaReader, running, step)) {
            const auto eventStart = static_cast<std::uint32_t>(deltaReader.position() - base);
            fail(WalkFault::None, eventStart, tick + delta);
            describeEventFault(image, eventStart, chunk.end, running, failure);
            return TrackRead::Failed;
        }
        reader = deltaReader;
        tick += delta;
        TrackEvent event{tick, delta, step.status, {step.body, step.bodyLength}};
        event.endOfTrack = step.status == 0xFF && step.bodyLength > 0 && step.body[0] == 0x2F;
        if (!visit(event))
            return TrackRead::Stopped;
        if (event.endOfTrack)
            break;
    }
    return TrackRead::Whole;
}

struct ScannedEvent {
    std::uint32_t delta = 0;
    std::uint32_t length = 0;    // the event's bytes with its status byte
    std::uint32_t consumed = 0;  // image bytes: delta and the event's own bytes
    std::uint8_t status = 0;
};

// Look-ahead: stepTrackEvent, copying the event (status first, inserted
// under running status) into buffer, cut to its size.
// False at the end of the view, on a truncated event and on a status byte
// that no song event may carry (F4-F6, F8-FE) or no running status.
bool scanEvent(ByteReader& reader, std::uint8_t& runningStatus, std::span<std::uint8_t> buffer,
               ScannedEvent& out);

// The three bytes FF 2F 00, with length their count.
inline bool isEndOfTrack(std::span<const std::uint8_t> bytes, std::uint32_t length) {
    return length == 3 && bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0x2F &&
           bytes[2] == 0x00;
}

}  // namespace vormel::core
