#include "checks/note_checks.h"

#include <algorithm>
#include <bit>

#include "checks/init_block_checks.h"
#include "core/decimal_digits.h"
#include "core/event_readers.h"
#include "core/look_ahead.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "core/song_clock.h"
#include "reports/midi_text.h"
#include "voices/voice_info.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using core::kNoteSlots;
using core::pedalGapTicks;
using core::SlotSet;
using core::withinAfter;
using reports::EventText;
using settings::CheckBit;

namespace {

// Marks a free slot, and an entry of the note-off table that no note left.
constexpr std::uint8_t kFreeSlot = 255;

bool withinAfterSigned(std::uint32_t a, std::int32_t b, std::uint32_t n) {
    return b != -1 && withinAfter(a, static_cast<std::uint32_t>(b), n);
}

int voiceCount(const CheckRun& run, int msb, int lsb, int program) {
    return run.voices == nullptr ? 0 : voices::voiceElementCount(*run.voices, msb, lsb, program);
}

void addSlot(SlotSet& set, int s) {
    set[static_cast<std::size_t>(s >> 6)] |= std::uint64_t{1} << (s & 63);
}

void removeSlot(SlotSet& set, int s) {
    set[static_cast<std::size_t>(s >> 6)] &= ~(std::uint64_t{1} << (s & 63));
}

// The lowest slot of the set, or -1.
int firstSlot(const SlotSet& set) {
    if (set[0] != 0)
        return std::countr_zero(set[0]);
    return set[1] != 0 ? 64 + std::countr_zero(set[1]) : -1;
}

// One more than the highest slot outside the free set (0 when all are
// free). A slot is outside it exactly while it holds a note of a key other
// than 255, which is where the number in its noteSlot is not kFreeSlot.
int slotsBelowLastTaken(const SlotSet& free) {
    constexpr std::uint64_t kHighSlots = (std::uint64_t{1} << (kNoteSlots - 64)) - 1;
    if (const std::uint64_t taken = ~free[1] & kHighSlots; taken != 0)
        return 128 - std::countl_zero(taken);
    return 64 - std::countl_zero(~free[0]);
}

// Calls visit(s) for each slot of the set in ascending order until it answers true.
template <typename Visit>
void visitSlots(const SlotSet& set, Visit&& visit) {
    for (std::size_t word = 0; word < set.size(); ++word)
        for (std::uint64_t bits = set[word]; bits != 0; bits &= bits - 1)
            if (visit(static_cast<int>(word * 64) + std::countr_zero(bits)))
                return;
}

// The sounding slot of the note with the earliest note-on (the lowest slot
// on a tie), or -1.
int oldestSlotOf(const CheckContext& ctx, int channel, std::uint8_t note) {
    // A broken file can put 255 in the key byte; it must not pass for a free slot.
    if (note == kFreeSlot)
        return -1;
    int found = -1;
    visitSlots(ctx.keySlots[channel][note], [&](int s) {
        if (found < 0 || ctx.noteOnTick[channel][s] < ctx.noteOnTick[channel][found])
            found = s;
        return false;
    });
    return found;
}

// A count, its sign and at most ten digits, into a character buffer with
// room for it; a count below ten is its digit (most parts sound fewer than
// ten elements).
char* writeCount(char* out, std::int64_t value) {
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    if (value < 10) {
        *out++ = static_cast<char>('0' + value);
        return out;
    }
    return core::writeDecimal(
        out, static_cast<std::uint32_t>(std::min<std::int64_t>(value, UINT32_MAX)));
}

// The same appended to a message text. Message texts are built in an
// EventText, not a string: a song can draw millions of findings, and none
// should cost an allocation.
void appendCount(EventText& text, std::int64_t value) {
    char digits[12];
    text.appendPlain(digits, static_cast<std::size_t>(writeCount(digits, value) - digits));
}

// A finding of rule on the event of text, counted as unread when nothing
// reads its texts: its message need not be built. True when it was.
bool reportedUnread(CheckRun& run, const EventText& text, int rule) {
    if (!text.deferred() || core::findingTextsRead(run, false))
        return false;
    core::reportUnread(run, core::messageText(rule), rule, false);
    return true;
}

// Message 4 quoting the note-on of a slot. A note struck again and again
// reports at each strike: unread, its quote of the earlier note is not made.
void reportMultipleNote(CheckRun& run, const EventText& text, int channel, int slot) {
    if (reportedUnread(run, text, 4))
        return;
    EventText message;
    message.appendPlain(core::messageText(4));
    message.append(core::positionSlotOf(run.results.noteOnPosition[channel][slot]).data());
    message.append("  ");
    reports::appendNumber(message, static_cast<std::uint32_t>(channel) + 1);
    message.append("Ch  ");
    message.appendPlain(core::messageText(37));
    reports::appendNumber(message, run.ctx.eventData1);
    message.appendPlain(core::messageText(24));
    core::reportMessage(run, text, message.view(), false, false, 4);
}

void checkMultipleNoteOn(CheckRun& run, const EventText& text, int channel) {
    const CheckContext& ctx = run.ctx;
    const std::uint8_t note = ctx.eventData1;
    const int slot = oldestSlotOf(ctx, channel, note);
    if (slot >= 0)
        reportMultipleNote(run, text, channel, slot);
    // A note ended and struck again at one tick is legal but worth a look.
    if (run.settings.reportInAllCases == 0 && run.settings.runMode != settings::RunMode::All)
        return;
    if (note == kFreeSlot)
        return;  // not a key: it would match every empty note-off entry
    if (ctx.slotFreedTick[channel] != ctx.currentTick)
        return;  // no note of the channel ended at this tick
    // The lowest slot that this key left at this tick.
    visitSlots(run.noteOff.freedAtTick[channel], [&](int s) {
        if (run.noteOff.noteOffNumber[channel][s] != note)
            return false;
        reportMultipleNote(run, text, channel, s);
        return true;
    });
}

// A chord written at delta 0 in one track reports once, at its last note.
bool lastOfChord(const CheckRun& run) {
    std::uint8_t next = 0;
    return !core::peekTrackByte(run, next) || next != 0;
}

void countPolyphony(CheckRun& run, const EventText& text, int channel, int& elements) {
    CheckContext& ctx = run.ctx;
    const settings::RunSettings& s = run.settings;
    std::int64_t held = 0;
    if (s.validSustainOn != 0)
        for (int p = 0; p < core::kPartCount; ++p)
            held += run.results.sustainedElements[p];
    if (voiceCount(run, 0, 0, 1) == 0)
        elements = 1;  // no voice list: every note is one element
    ctx.polyphonyNow += elements;
    const std::int64_t sounding = held + ctx.polyphonyNow;
    if (sounding >= ctx.polyphonyMax) {
        ctx.polyphonyMax = static_cast<std::int32_t>(sounding);
        ctx.polyphonyMaxPosition = core::positionText(ctx);
    }
    if (!core::checkOn(run, CheckBit::Polyphony) || sounding <= s.polyphonyLimit ||
        !lastOfChord(run))
        return;
    // Most notes of a crowded song are over the limit: with nothing to read
    // the message, it is not built.
    if (reportedUnread(run, text, 5))
        return;
    EventText message;
    message.appendPlain(core::messageText(5));
    appendCount(message, sounding);
    message.appendPlain(core::messageText(6));
    // The sixteen counts in a local buffer, appended in one copy: a crowded
    // song reports at many of its notes.
    char counts[16 * 12 + 4];
    char* p = counts;
    *p++ = ' ';
    *p++ = ' ';
    *p++ = '(';
    for (int c = 0; c < 16; ++c) {
        std::int64_t count = ctx.slotElements[c];
        if (s.validSustainOn != 0)
            count += run.results.sustainedElements[c];
        if (c == channel)
            count += elements;
        if (c > 0)
            *p++ = ' ';
        p = writeCount(p, count);
    }
    *p++ = ')';
    message.appendPlain(counts, static_cast<std::size_t>(p - counts));
    core::reportMessage(run, text, message.view(), false, false, 5);
}

void storeSoundingNote(CheckRun& run, int channel, int elements) {
    CheckContext& ctx = run.ctx;
    // The first free slot; none in a full row, where the note stays counted
    // in polyphonyNow but is not tracked.
    const int s = firstSlot(ctx.freeSlots[channel]);
    if (s < 0)
        return;
    ctx.noteSlot[channel][s] = {ctx.eventData1, ctx.eventData2};
    if (ctx.eventData1 != kFreeSlot) {
        removeSlot(ctx.freeSlots[channel], s);
        addSlot(ctx.keySlots[channel][ctx.eventData1], s);
    }
    ctx.noteOnTick[channel][s] = ctx.currentTick;
    ctx.noteElements[channel][s] = static_cast<std::uint8_t>(elements);
    ctx.slotElements[channel] += ctx.noteElements[channel][s];
    run.results.noteOnPosition[channel][s] = core::currentPosition(ctx);
    const auto bound = static_cast<std::uint8_t>(s + 1);
    ctx.slotBound[channel] = std::max(ctx.slotBound[channel], bound);
    ctx.slotHighWater[channel] = std::max(ctx.slotHighWater[channel], bound);
}

// The pedal event of a note-off finding: position, "Ctrl", channel, "Ch\t#",
// the controller, its value.
void formatPedalEvent(EventText& out, const core::PositionSlot& position, int channel,
                      std::string_view controller, std::uint8_t value) {
    out.clear();
    out.append(position.data());
    reports::appendCommandName(out, 6);
    reports::appendNumber(out, static_cast<std::uint32_t>(channel) + 1);
    reports::appendCommandName(out, 7);
    out.append(controller);
    out.append('\t');
    reports::appendNumber(out, value);
}

void checkPedalBeforeNoteOff(CheckRun& run, int channel) {
    const CheckContext& ctx = run.ctx;
    const core::Results& r = run.results;
    // Asked at every note-off; most follow no pedal closely.
    const std::uint32_t gap = pedalGapTicks(ctx);
    if (!withinAfterSigned(ctx.currentTick, r.sustainOnTick[channel], gap) &&
        !withinAfterSigned(ctx.currentTick, r.sostenutoOnTick[channel], gap))
        return;
    struct Pedal {
        std::int32_t onTick;
        const core::PositionSlot& position;
        const char* controller;
        std::uint8_t value;
        int message;
    };
    const Pedal pedals[] = {
        {r.sustainOnTick[channel], r.sustainPosition[channel], "64", r.sustainValue[channel], 35},
        {r.sostenutoOnTick[channel], r.sostenutoPosition[channel], "66", r.sostenutoValue[channel],
         77},
    };
    for (const Pedal& pedal : pedals) {
        if (!withinAfterSigned(ctx.currentTick, pedal.onTick, gap))
            continue;
        EventText pedalText;
        formatPedalEvent(pedalText, pedal.position, channel, pedal.controller, pedal.value);
        EventText message;
        message.appendPlain(core::messageText(pedal.message));
        message.append(core::positionText(ctx).data());
        message.append(' ');
        message.appendPlain(core::messageText(37));
        reports::appendNumber(message, ctx.eventData1);
        message.append(')');
        core::reportMessage(run, pedalText.view(), message.view(), false, false, pedal.message);
    }
}

// The earlier pitch bend that a note-on follows too closely, quoted with its
// own line: a pitch bend under the check writes no line of its own.
void reportBendBeforeNoteOn(CheckRun& run, int channel) {
    CheckContext& ctx = run.ctx;
    if (!withinAfter(ctx.currentTick, ctx.lastBendTick[channel], core::closeTicks(run.image)) ||
        ctx.bendNearNoteTick[channel] == ctx.lastBendTick[channel])
        return;
    ctx.bendNearNoteTick[channel] = ctx.lastBendTick[channel];
    if (!core::findingTextsRead(run, true)) {
        core::reportUnread(run, core::messageText(33), 33, false);
        return;
    }
    EventText bend;
    bend.append(core::positionSlotWithTabOf(ctx.lastBendPosition[channel]).data());
    reports::appendCommandName(bend, 9);
    reports::appendNumber(bend, static_cast<std::uint32_t>(channel) + 1);
    bend.append("Ch\t");
    reports::appendNumber(bend, ctx.lastBendEvent[channel][1]);
    bend.append('\t');
    reports::appendNumber(bend, ctx.lastBendEvent[channel][2]);
    core::reportMessage(run, bend.view(), 33, false, true);
}

}  // namespace

bool noteInRange(const CheckContext& ctx, int channel, std::uint8_t note) {
    switch (ctx.bankMsb[channel]) {
        case 0:
        case 64:
            return note >= 21 && note <= 108;
        case 127:
            return note >= 13 && note <= 84;
        case 126: {
            // Programs above 2 name no SFX kit: like kit 2, no note of
            // theirs is in range, so a wrong kit number does not go unseen.
            const int kit = ctx.programNumber[channel];
            return kit <= 2 && note < 128 && ctx.sfxKitNotes[kit][note] != 0;
        }
        default:
            return true;
    }
}

int lookUpElementCount(const CheckRun& run, int channel) {
    const CheckContext& ctx = run.ctx;
    const int msb = ctx.bankMsb[channel];
    const int program = ctx.programNumber[channel] + 1;
    int count = voiceCount(run, msb, ctx.bankLsb[channel], program);
    if (count != 0)
        return count;
    switch (msb) {
        case 0:
        case 64:
            return voiceCount(run, msb, 0, program);
        case 126:
        case 127:
            return voiceCount(run, msb, 0, 1);
        default:
            count = voiceCount(run, msb, 0, program);
            return count != 0 ? count : 1;
    }
}

void checkNoteOn(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    const int channel = ctx.eventStatus & 0x0F;
    if (!ctx.firstNoteSeen && core::checkOn(run, CheckBit::RqInitialization))
        checkFirstNoteSpacing(run, text);
    int elements = lookUpElementCount(run, channel);
    const bool selected = core::eventSelected(run);
    if (selected) {
        ctx.lastNoteOnTick[channel] = ctx.currentTick;
        if (core::checkOn(run, CheckBit::PitchBend))
            reportBendBeforeNoteOn(run, channel);
        if (core::checkOn(run, CheckBit::MultipleNoteOn))
            checkMultipleNoteOn(run, text, channel);
        if (core::checkOn(run, CheckBit::Polyphony) || core::checkOn(run, CheckBit::InfoGathering))
            countPolyphony(run, text, channel, elements);
        if (core::checkOn(run, CheckBit::LowVelocity) &&
            ctx.eventData2 <= run.settings.lowVelocity) {
            EventText message;
            message.appendPlain(core::messageText(21));
            message.append('(');
            reports::appendNumber(message, ctx.eventData2);
            message.append(')');
            core::reportMessage(run, text, message.view(), false, false, 21);
        }
        if (core::checkOn(run, CheckBit::NoteRangeOn) && !noteInRange(ctx, channel, ctx.eventData1))
            core::reportMessage(run, text, 25, false, false);
    } else {
        ctx.polyphonyNow += elements;
    }
    storeSoundingNote(run, channel, elements);
    if (selected)
        reports::writeTextLine(run, text);
}

void checkNoteOnTiming(CheckRun& run, EventText& text) {
    const CheckContext& ctx = run.ctx;
    const int channel = ctx.eventStatus & 0x0F;
    if (run.nrpn.lastMasterVolumeTick >= 0 &&
        static_cast<std::uint32_t>(run.nrpn.lastMasterVolumeTick) == ctx.currentTick)
        core::reportMessage(run, text, 72, false, false);
    else if (run.results.lastSystemTick >= 0 &&
             static_cast<std::uint32_t>(run.results.lastSystemTick) == ctx.currentTick)
        core::reportMessage(run, text, 66, false, false);
    if (core::checkOn(run, CheckBit::ShortDuration) &&
        run.settings.shortDurationTracks[static_cast<std::size_t>(channel)] != 0 &&
        core::noteEndsWithinShortDuration(run))
        core::reportMessage(run, text, 68, false, false);
}

void checkNoteOff(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    core::Results& r = run.results;
    const int channel = ctx.eventStatus & 0x0F;
    const std::uint8_t note = ctx.eventData1;
    const int slot = oldestSlotOf(ctx, channel, note);
    if (slot < 0) {
        // No sounding note of that number: nothing to end, nothing to judge.
        ctx.lastNoteOffNumber[channel] = note;
        return;
    }
    const int elements = ctx.noteElements[channel][slot];
    if (core::checkOn(run, CheckBit::Polyphony) || core::checkOn(run, CheckBit::InfoGathering))
        ctx.polyphonyNow -= elements;
    if (core::eventSelected(run)) {
        if (core::checkOn(run, CheckBit::ControlChange)) {
            checkPedalBeforeNoteOff(run, channel);
            ctx.lastNoteOffTick[channel] = ctx.currentTick;
        }
        reports::formatNoteEvent(text, run);
        const bool outOfRange =
            core::checkOn(run, CheckBit::NoteRangeOff) && !noteInRange(ctx, channel, note);
        if (outOfRange) {
            core::reportMessage(run, text, 25, false, false);
        } else if ((ctx.eventStatus & 0xF0) == 0x90 || ctx.eventData2 == 64) {
            reports::writeTextLine(run, text);
        } else if (run.settings.dispChannelNumber == 0) {
            core::reportMessage(run, text, 80, false, false);
        } else if (r.noteOffVelocityReported[channel] == 0) {
            EventText message;
            message.appendPlain(core::messageText(80));
            message.append(" (ch=");
            reports::appendNumber(message, static_cast<std::uint32_t>(channel) + 1);
            message.append(')');
            core::reportMessage(run, text, message.view(), false, false, 80);
            r.noteOffVelocityReported[channel] = 1;
        }
    }
    if (r.sustainOn[channel] != 0 || r.sostenutoOn[channel] != 0)
        r.sustainedElements[channel] += static_cast<std::uint32_t>(elements);
    ctx.lastNoteOffNumber[channel] = note;
    run.noteOff.noteOffTick[channel][slot] = ctx.currentTick;
    // The set starts again with the first note to end at a tick.
    SlotSet& freed = run.noteOff.freedAtTick[channel];
    if (ctx.slotFreedTick[channel] != ctx.currentTick)
        freed = SlotSet{};
    ctx.slotFreedTick[channel] = ctx.currentTick;
    addSlot(freed, slot);
    run.noteOff.noteOffNumber[channel][slot] = note;
    ctx.noteSlot[channel][slot] = {kFreeSlot, kFreeSlot};
    removeSlot(ctx.keySlots[channel][note], slot);
    addSlot(ctx.freeSlots[channel], slot);
    ctx.slotElements[channel] -= ctx.noteElements[channel][slot];
    ctx.noteElements[channel][slot] = 0;
    ctx.slotBound[channel] = static_cast<std::uint8_t>(slotsBelowLastTaken(ctx.freeSlots[channel]));
}

void updatePedal(CheckRun& run, int channel, int controller, std::uint8_t value) {
    core::Results& r = run.results;
    const bool sustain = controller == 64;
    std::uint8_t& on = sustain ? r.sustainOn[channel] : r.sostenutoOn[channel];
    if (value < 64) {
        on = 0;
        if (r.sustainOn[channel] == 0 && r.sostenutoOn[channel] == 0)
            r.sustainedElements[channel] = 0;
        return;
    }
    core::PositionSlot& position =
        sustain ? r.sustainPosition[channel] : r.sostenutoPosition[channel];
    EventText withTab;
    withTab.append(core::positionText(run.ctx).data());
    withTab.append('\t');
    core::setPositionSlot(position, withTab.c_str());
    on = 1;
    (sustain ? r.sustainOnTick[channel] : r.sostenutoOnTick[channel]) =
        static_cast<std::int32_t>(run.ctx.currentTick);
    (sustain ? r.sustainValue[channel] : r.sostenutoValue[channel]) = value;
}

void reportMaximumPolyphony(CheckRun& run) {
    const std::string_view opening = core::messageText(23);
    EventText line;
    line.append('\t');
    line.append(opening.substr(0, opening.size() - 1));
    appendCount(line, run.ctx.polyphonyMax);
    line.appendPlain(core::messageText(24));
    core::reportMessage(run, line.view(), "", false, true, 0);
}

}  // namespace vormel::checks
