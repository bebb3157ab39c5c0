// The time-ordered walk over all tracks of the image, the readers with which
// the dispatcher and the checks take an event's bytes from the current track,
// the look-ahead scanner, and the tempo and time-signature arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/byte_reader.h"
#include "core/check_run.h"
#include "core/smf_image.h"
#include "core/walk_failure.h"

namespace vormel::core {

// Handles the events of ctx.currentTrack at ctx.currentTick: the event at the
// cursor and each further one behind a single-byte zero delta. It moves only
// that track's cursor (the merge knows a tick's tracks before the first step).
using TrackDispatch = WalkResult (*)(CheckRun& run, void* user);

// Called once the tracks are placed, with the position text of tick 0 set,
// before the first event.
using TracksLocated = void (*)(CheckRun& run, void* user);

// Walks the song, calling dispatch for each track whose next event falls on
// the current tick, in ascending track order.
WalkResult mergeTracks(CheckRun& run, TrackDispatch dispatch, void* user,
                       TracksLocated located = nullptr);

// Places a cursor on the first event of each announced track that the file
// holds, marks it active and reads its first delta; sets trackCount to
// those tracks and fileTrackCount to all track chunks of the file.
WalkResult locateTracks(CheckRun& run);

enum class DeltaResult { Ok, TrackEnded, DataError };

// Adds the delta at the track's cursor to its next-event tick. A track whose
// bytes end where a delta should start has ended without End of Track: it is
// made inactive, as if the marker had been there.
DeltaResult readDelta(CheckRun& run, int track);

// Records why the event of the current track that starts at image offset
// eventStart cannot be read, by the readers' rules; called once a reader has
// failed on it (the readers themselves keep no record, so that reading stays
// cheap). Only the run's first failure is kept.
void recordEventFailure(CheckRun& run, std::uint32_t eventStart);

// What keeps the event at image offset eventStart, of a track whose bytes
// end at trackEnd, from being read by the readers' rules: sets f.fault and,
// as the fault has them, f.byte, f.status and f.length.
void describeEventFault(std::span<const std::uint8_t> image, std::uint32_t eventStart,
                        std::uint32_t trackEnd, std::uint8_t runningStatus, WalkFailure& f);

// What keeps the delta time at deltaStart from being read; None when it reads.
WalkFault describeDeltaFault(std::span<const std::uint8_t> image, std::uint32_t deltaStart,
                             std::uint32_t trackEnd);

// The readers below run several times for every event of the song, so they
// are defined here, where the walk's callers can inline them.

// The current track's bytes from its cursor to its end.
inline ByteReader trackReader(const CheckRun& run) {
    const std::uint8_t* base = run.image.bytes.data();
    const TrackCursor& track = run.ctx.track();
    return ByteReader(base + track.pos, base + track.end);
}

inline bool peekTrackByte(const CheckRun& run, std::uint8_t& out) {
    return trackReader(run).peek(out);
}

// Moves the current track's cursor past what reader (made by trackReader) has read.
inline void setTrackCursor(CheckRun& run, const ByteReader& reader) {
    run.ctx.track().pos += static_cast<std::uint32_t>(reader.offset());
}

inline bool skipTrackBytes(CheckRun& run, std::uint32_t count) {
    ByteReader reader = trackReader(run);
    if (!reader.skip(count))
        return false;
    setTrackCursor(run, reader);
    return true;
}

// One channel (or system-common) event of n bytes counting the status; with
// running status when the first byte is a data byte. False when the track
// has no status to run on or ends inside the event.
inline bool readChannelEvent(CheckRun& run, int n) {
    CheckContext& ctx = run.ctx;
    ByteReader reader = trackReader(run);
    std::uint8_t first = 0;
    if (!reader.peek(first))
        return false;
    if (first & 0x80) {
        reader.skip(1);
        ctx.track().runningStatus = first;
        ctx.eventStatus = first;
    } else {
        // Running status with no status before it cannot be read.
        if (ctx.track().runningStatus == 0)
            return false;
        ctx.eventStatus = ctx.track().runningStatus;
    }
    if (!reader.readByte(ctx.eventData1))
        return false;
    if (n == 3 && !reader.readByte(ctx.eventData2))
        return false;
    setTrackCursor(run, reader);
    return true;
}

// The next n (2 to 4) bytes into eventStatus..eventData3.
bool readRawBytes(CheckRun& run, int n);

// Length of a SysEx or meta event's data given its first length byte b1,
// with the cursor on the byte after b1; advancing by the result skips the
// rest of the event (the further length bytes included). Lengths written in
// three or four bytes are read in full. Nullopt when the length field is
// malformed or the data would run past the track.
std::optional<std::uint32_t> readDataLength(const CheckRun& run, std::uint8_t b1);

// Number of length bytes after the first in a field that begins with b1.
std::uint32_t extraLengthBytes(const CheckRun& run, std::uint8_t b1);

// The data of the current SysEx or meta event, after its whole length field
// (b1 and the bytes after it), with the cursor on the byte after b1; bounded
// by the track's end, not by the event's length.
inline ByteReader eventDataReader(const CheckRun& run, std::uint8_t b1) {
    ByteReader reader = trackReader(run);
    reader.skip(extraLengthBytes(run, b1));
    return reader;
}

// One whole event of the current track as the dispatcher reads it: a
// channel or system-common event with running status expanded, or a SysEx or
// meta event with status, length field and data as they stand in the image.
struct EventBytes {
    std::array<std::uint8_t, 3> channel{};  // a channel event, status first
    const std::uint8_t* image = nullptr;    // a SysEx or meta event in the image
    std::size_t count = 0;
    bool endOfTrack = false;

    const std::uint8_t* data() const { return image != nullptr ? image : channel.data(); }
};

// Reads the event at the cursor and moves past it. False when it cannot be
// read: a status no song may carry, no running status, or a cut-off event.
inline bool readEventBytes(CheckRun& run, EventBytes& out) {
    CheckContext& ctx = run.ctx;
    const ByteReader at = trackReader(run);
    std::uint8_t first = 0;
    if (!at.peek(first))
        return false;
    const std::uint8_t status = (first & 0x80) ? first : ctx.track().runningStatus;
    out = EventBytes{};
    if (const int n = channelEventSize(status); n != 0) {
        if (!readChannelEvent(run, n))
            return false;
        out.channel = {ctx.eventStatus, ctx.eventData1, ctx.eventData2};
        out.count = static_cast<std::size_t>(n);
        return true;
    }
    if (status != 0xF0 && status != 0xF7 && status != 0xFF)
        return false;  // F4-F6, F8-FE, or a data byte with no status before it
    const int head = status == 0xFF ? 3 : 2;
    if (!readRawBytes(run, head))
        return false;
    const auto length = readDataLength(run, status == 0xFF ? ctx.eventData2 : ctx.eventData1);
    if (!length || !skipTrackBytes(run, *length))
        return false;
    out.image = at.position();
    out.count = static_cast<std::size_t>(head) + *length;
    out.endOfTrack = status == 0xFF && ctx.eventData1 == 0x2F;
    return true;
}

// After an event: true, with the delta skipped, when the track's next event
// follows at this tick behind a single-byte zero delta; false otherwise (the
// merge then reads the delta, or retires the track at its end).
inline bool continueAtSameTick(CheckRun& run) {
    std::uint8_t next = 0;
    if (!peekTrackByte(run, next) || next != 0)
        return false;
    skipTrackBytes(run, 1);
    return true;
}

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

bool isEndOfTrack(std::span<const std::uint8_t> bytes, std::uint32_t length);

// Tempo state from a set-tempo event's microseconds per quarter note.
void setTempo(CheckContext& ctx, std::uint32_t microsecondsPerQuarter);

// Time-signature state; the new lengths apply from the current bar line on,
// and positionText becomes the current tick's position under them.
void setTimeSignature(CheckContext& ctx, std::uint8_t nn, std::uint8_t dd, std::uint8_t cc,
                      std::uint8_t bb);

// Milliseconds from tick t0 to the current tick at the current tempo; 0
// before the first tempo (no tempo, no duration).
double durationMs(const CheckContext& ctx, std::uint32_t t0);

// Moves currentMeasure and measureTick on by delta ticks in measures of
// perMeasure ticks (none when 0); true when a bar line is passed. One step
// of many ticks lands where as many steps of one would.
bool advanceMeasures(CheckContext& ctx, std::uint32_t delta, std::uint32_t perMeasure);

// Writes " M:B:T" padded with spaces to 11 characters (no tab) and returns the
// number of characters written; out holds at least kPositionTextMax bytes.
constexpr std::size_t kPositionTextMax = 40;
std::size_t writePositionText(const CheckContext& ctx, std::uint32_t measure,
                              std::uint32_t tickInMeasure, char* out);

}  // namespace vormel::core
