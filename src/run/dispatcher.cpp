/*
 * Takes the song's events one by one and sends each to the checks, reports and timeline that
 * concern it. mergeTracks calls dispatchTrackEvents, which settles the status of the current
 * track's next event, lets routeEvent read and check it, and goes on while continueAtSameTick
 * allows. The event's bytes, tick and selection flags travel in the shared CheckContext, so a
 * handler must read the event before calling a check that uses its bytes. The Step that comes back
 * tells the loop whether to go on, leave, or record a data error.
 */
#include "run/dispatcher.h"

#include <algorithm>
#include <cstring>

#include "checks/control_checks.h"
#include "checks/init_block_checks.h"
#include "checks/meta_checks.h"
#include "checks/note_checks.h"
#include "checks/program_checks.h"
#include "checks/sysex_checks.h"
#include "checks/uj_checks.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "core/song_timeline.h"
#include "core/track_merge.h"
#include "reports/event_text.h"
#include "reports/info_file.h"
#include "reports/midi_text.h"

namespace vormel::run {

using namespace core;  // the run is built of the core's records and readers

using reports::EventText;
using reports::TextMetaKind;
using settings::CheckBit;

namespace {

// Stop leaves the loop at once, while EndOfTrack first lets the event reach the timeline and the
// abort check. Both end in Success; DataError records where the event began.
enum class Step { Next, EndOfTrack, Stop, DataError };

// Called before the event's bytes are read, so the track cursor still stands at the event's start.
// Either of the two check bits is enough, but the event must also lie in the measure range and the
// channel selection.
void trafficHook(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    if ((checkOn(run, CheckBit::DataTraffic) || checkOn(run, CheckBit::InfoGathering)) &&
        ctx.inMeasureRange && ctx.inChannelSelection)
        checks::countTraffic(run);
}

// The first `fixed` data bytes of a meta event of `length` bytes; missing
// bytes read as 0. A tempo, time or key signature whose length differs from
// its fixed size is read this way and then skipped by its real length, so
// the rest of the track stays in step.
void readFixedMetaData(const CheckRun& run, std::uint32_t length, std::uint32_t fixed,
                       std::uint8_t out[4]) {
    std::memset(out, 0, 4);
    ByteReader data = eventDataReader(run, run.ctx.eventData2);
    // The inner min keeps the subtraction from wrapping below zero: length 1 with extra 2 gives 0.
    // With no extra, length 5 for a fixed size of 3 reads 3 bytes, and length 2 reads 2 and leaves
    // the third at 0.
    const std::uint32_t extra = extraLengthBytes(run, run.ctx.eventData2);
    // readDataLength has placed the whole event inside the track.
    const std::uint32_t available = std::min(length - std::min(length, extra), fixed);
    data.readBytes(out, available);
}

// Reads FF, the type and the first length byte, then handles the data by type. The cases must
// leave the track cursor where readDataLength put it, because the closing skip counts the whole
// length from there.
Step routeMeta(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    if (!readRawBytes(run, 3))
        return Step::DataError;
    const auto length = readDataLength(run, ctx.eventData2);
    if (!length)
        return Step::DataError;
    const std::uint32_t n = *length;
    // With the UjMessage check on, these events are handled outside the measure range too.
    const bool ujOrRange = checkOn(run, CheckBit::UjMessage) || ctx.inMeasureRange;
    std::uint8_t data[4];

    switch (ctx.eventData1) {
        case 0x01:
            if (!ctx.firstNoteSeen && ujOrRange)
                checks::checkUjText(run, text, n);
            // An empty text is reported wherever it stands, even after the first note or outside
            // the range.
            if (n == 0)
                checks::reportEmptyText(run, text);
            break;
        case 0x02:
        case 0x03:
            if (!ctx.firstNoteSeen && ujOrRange) {
                // The flag picks both the tick to stamp and the kind of text. A repeated event
                // before the first note overwrites the earlier tick.
                const bool copyright = ctx.eventData1 == 0x02;
                (copyright ? ctx.copyrightTick : ctx.songNameTick) = ctx.currentTick;
                reports::formatTextMeta(
                    text, run, n, copyright ? TextMetaKind::Copyright : TextMetaKind::SongName);
                reports::writeTextLine(run, text);
            }
            break;
        case 0x2F:
            // Cleared before the skip, so the track is inactive even when the skip fails.
            ctx.track().active = false;
            if (!skipTrackBytes(run, n))
                return Step::DataError;
            return Step::EndOfTrack;
        case 0x51:
            readFixedMetaData(run, n, 3, data);
            checks::checkTempo(run, text, data);
            // recordTempo copies from the context, so it follows checkTempo, which is given the
            // new bytes.
            reports::recordTempo(run);
            break;
        case 0x58:
            readFixedMetaData(run, n, 4, data);
            // The signature's bytes replace the event's own in the context. From here on the
            // length survives only in n, and the event's status only in the caller's variable.
            ctx.eventStatus = data[0];
            ctx.eventData1 = data[1];
            ctx.eventData2 = data[2];
            ctx.eventData3 = data[3];
            // The tick is stamped only while this bit is clear; the key signature's tick below is
            // overwritten each time.
            if ((ctx.metaSeen & 8) == 0)
                ctx.timeSignatureTick = ctx.currentTick;
            checks::applyTimeSignature(run, text);
            reports::recordTempo(run);
            // routeNoteOn reads this at the first note to decide on message 86.
            ctx.timeSignatureSeen = 1;
            break;
        case 0x59:
            readFixedMetaData(run, n, 2, data);
            ctx.eventStatus = data[0];
            ctx.eventData1 = data[1];
            ctx.keySignatureTick = ctx.currentTick;
            if (ujOrRange) {
                reports::formatKeySignature(text, run);
                reports::writeTextLine(run, text);
            }
            break;
        case 0x7F:
            // The check stands first in the condition so that it runs for every such event;
            // ujOrRange decides only whether the line is written.
            if (checks::checkSequencerSpecific(run, text, n) && ujOrRange)
                reports::writeTextLine(run, text);
            break;
        default:
            break;
    }
    return skipTrackBytes(run, n) ? Step::Next : Step::DataError;
}

Step routeNoteOn(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    trafficHook(run);
    if (!readChannelEvent(run, 3))
        return Step::DataError;
    // A note-on with velocity 0 is a note-off in MIDI. It still counts as the first note below.
    const bool sounding = ctx.eventData2 != 0;
    if (sounding) {
        reports::formatNoteEvent(text, run);
        checks::checkNoteOn(run, text);
    } else {
        checks::checkNoteOff(run, text);
    }
    if (!ctx.firstNoteSeen) {
        // Runs while firstNoteSeen is still 0; the flag is set after it, so this block is entered
        // once.
        checks::checkInitBlockEnd(run);
        ctx.firstNoteSeen = 1;
        if (!ctx.timeSignatureSeen) {
            // Message 86 quotes the note itself, whatever a check built since.
            reports::formatNoteEvent(text, run);
            reportMessage(run, text.view(), 86, false, false);
        }
        // With nothing but init block checks to run, the events after the first note are of no
        // use, so the walk of this track stops here.
        if (initBlockChecksOnly(ctx.runCheckMask))
            return Step::Stop;
    }
    if (ctx.inMeasureRange && sounding && ctx.inChannelSelection)
        checks::checkNoteOnTiming(run, text);
    return Step::Next;
}

Step routeEvent(CheckRun& run, EventText& text, std::uint8_t status) {
    CheckContext& ctx = run.ctx;
    // Channel messages lose their channel and system ones stay whole: 0x93 becomes 0x90, while
    // 0xF7 stays 0xF7.
    const std::uint8_t kind = status < 0xF0 ? static_cast<std::uint8_t>(status & 0xF0) : status;
    switch (kind) {
        case 0x80:
            // The size counts the status byte: 3 for two data bytes, and 2 for program change and
            // channel pressure, which have one.
            if (!readChannelEvent(run, 3))
                return Step::DataError;
            checks::checkNoteOff(run, text);
            return Step::Next;
        case 0x90:
            return routeNoteOn(run, text);
        case 0xA0:
            if (!readChannelEvent(run, 3))
                return Step::DataError;
            checks::checkPolyPressure(run, text);
            return Step::Next;
        case 0xB0:
            trafficHook(run);
            if (!readChannelEvent(run, 3))
                return Step::DataError;
            checks::checkControlChange(run, text);
            return Step::Next;
        case 0xC0:
            trafficHook(run);
            if (!readChannelEvent(run, 2))
                return Step::DataError;
            // Stored before the check and the snapshot, as recordVoiceSnapshot takes the program
            // number from the context.
            ctx.programNumber[ctx.eventStatus & 0x0F] = ctx.eventData1;
            checks::checkProgramChange(run, text);
            if (checkOn(run, CheckBit::InfoGathering))
                reports::recordVoiceSnapshot(run, ctx.eventStatus & 0x0F);
            return Step::Next;
        case 0xD0:
            if (!readChannelEvent(run, 2))
                return Step::DataError;
            checks::checkChannelPressure(run, text);
            return Step::Next;
        case 0xE0:
            trafficHook(run);
            if (!readChannelEvent(run, 3))
                return Step::DataError;
            checks::checkPitchBend(run, text);
            return Step::Next;
        case 0xF0:
        case 0xF7: {
            trafficHook(run);
            if (!readRawBytes(run, 2))
                return Step::DataError;
            // There is no type byte as in a meta event, so the length starts in eventData1, not
            // eventData2.
            const auto length = readDataLength(run, ctx.eventData1);
            if (!length)
                return Step::DataError;
            // Noted before the general check below, which can then already see this event's tick.
            if (checks::isMasterVolume(run, text, *length))
                run.nrpn.lastMasterVolumeTick = static_cast<std::int32_t>(ctx.currentTick);
            checks::checkSystemExclusive(run, text, *length);
            return skipTrackBytes(run, *length) ? Step::Next : Step::DataError;
        }
        case 0xF1:
        case 0xF3:
        case 0xF2: {
            // Song position (F2) carries two data bytes, F1 and F3 one.
            const int size = kind == 0xF2 ? 3 : 2;
            if (!readChannelEvent(run, size))
                return Step::DataError;
            if (ctx.inMeasureRange) {
                reports::formatSystemCommon(text, run, size);
                reports::writeTextLine(run, text);
            }
            return Step::Next;
        }
        case 0xFF:
            trafficHook(run);
            return routeMeta(run, text);
        default:
            // F4-F6 and F8-FE, and a data byte with no running status before it.
            return Step::DataError;
    }
}

}  // namespace

WalkResult dispatchTrackEvents(CheckRun& run) {
    CheckContext& ctx = run.ctx;
    const settings::RunSettings& s = run.settings;
    EventText& text = run.eventText;
    ctx.trafficReported = 0;
    for (;;) {
        // Kept so that a failed read can say where its event began: the
        // readers may have moved the cursor into it.
        const std::uint32_t eventStart = ctx.track().pos;
        std::uint8_t first = 0;
        // The byte is only looked at, so that the readers in routeEvent start at the event's first
        // byte.
        if (!peekTrackByte(run, first)) {
            recordEventFailure(run, eventStart);
            return WalkResult::DataError;
        }
        // Running status: after 90 3C 40, an event starting with 3E has its high bit clear and
        // takes the track's status 90 again.
        const std::uint8_t status = (first & 0x80) ? first : ctx.track().runningStatus;
        ctx.eventOffset = eventStart;
        ctx.eventStatusByte = status;
        const int channel = status & 0x0F;
        // With selection on, bit n of the mask admits channel n: a mask of 5 admits channels 0 and
        // 2, counted from 0.
        ctx.inChannelSelection = (s.trackSelectOn == 0 || (s.trackMask >> channel) & 1) ? 1 : 0;
        if (!ctx.firstNoteSeen && checkOn(run, CheckBit::RqInitialization) && status != 0xFF)
            checks::checkInitBlockEvent(run);
        if (status >= 0xF0 && status <= 0xFE)
            run.results.lastSystemTick = static_cast<std::int32_t>(ctx.currentTick);

        const Step step = routeEvent(run, text, status);
        if (step == Step::DataError) {
            recordEventFailure(run, eventStart);
            return WalkResult::DataError;
        }
        // Leaves before the timeline, so the note that ended the init block checks is not recorded
        // there.
        if (step == Step::Stop)
            return WalkResult::Success;
        // The status is passed along because a time or key signature has overwritten eventStatus
        // in the context.
        if (run.timeline != nullptr)
            recordTimelineEvent(*run.timeline, ctx, status);

        if (checkAbort(run))
            return WalkResult::Success;
        // Only metas are left out, so a system exclusive event moves this tick too.
        if (status != 0xFF)
            ctx.lastChannelEventTick = ctx.currentTick;
        if (step == Step::EndOfTrack)
            return WalkResult::Success;
        if (!continueAtSameTick(run))
            return WalkResult::Success;
    }
}

namespace {

// Handed to mergeTracks as a callback; it reports nothing when the announced and the found track
// counts agree.
void reportTrackCount(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    const auto mismatch = trackCountMismatchText(ctx.headerTrackCount, ctx.fileTrackCount);
    if (!mismatch)
        return;
    // Tracks that are announced but missing, or present but never announced,
    // go unchecked: that counts as an error.
    constexpr std::uint32_t kTrackCountLength = 2;
    // The field's offset counts from the start of the SMF data, so that start is added to get its
    // place in the image.
    reportStructure(run, "<WARNING>  " + *mismatch, "tracks",
                    run.image.smfOffset + kTrackCountFieldOffset, kTrackCountLength, true);
}

}  // namespace

// The timeline is optional. When there is one, it is started before the first event and finished
// after the merge, also when the walk ended in a data error.
WalkResult walkSong(CheckRun& run) {
    if (run.timeline != nullptr)
        startTimeline(*run.timeline, run);
    // The lambdas capture nothing: the run arrives as their argument, and the unused context
    // pointer is null.
    const WalkResult result = mergeTracks(
        run, [](CheckRun& r, void*) { return dispatchTrackEvents(r); }, nullptr,
        [](CheckRun& r, void*) { reportTrackCount(r); });
    if (run.timeline != nullptr)
        finishTimeline(*run.timeline, run);
    return result;
}

}  // namespace vormel::run
