/*
 * Judges control change, pitch bend and pressure events by value, by their distance in ticks from
 * neighbouring events and by repeats at one tick, and passes the event's line or its findings to
 * the reports. A control change first updates what is kept regardless of selection, then gets its
 * text, then the timing findings, and last the step a table picks for its controller number.
 * Events are linked through per-channel ticks and values in the run's context and results, so they
 * must arrive in song order.
 */
#include "checks/control_checks.h"

#include <array>

#include "checks/note_checks.h"
#include "checks/program_checks.h"
#include "core/look_ahead.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "core/song_clock.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using core::withinAfter;
using reports::EventText;
using settings::CheckBit;

namespace {

// What a controller number does after the timing findings.
enum class Action : std::uint8_t {
    // Must stay the zero value: the table starts value-initialised, so a number that
    // makeControllerTable does not name ends up here.
    Unknown,          // "unknown data"
    Line,             // the event's line only
    BankSelect,       // 0, 32
    DataEntry,        // 6
    DataIncrement,    // 96
    DataDecrement,    // 97
    Volume,           // 7
    Store,            // 10, 11, 91, 93, 94: kept for the information file
    Sustain,          // 64
    Sostenuto,        // 66
    OnOff,            // 65, 67
    Prohibited,       // 84, 120, 123
    ParameterNumber,  // 98-101
};

// Built at compile time. Numbers left out, such as 3 or 9, stay Unknown. Number 2 has to stay out
// as well, because checkControlChange looks up entry 2 for a data byte above 127.
constexpr std::array<Action, 128> makeControllerTable() {
    std::array<Action, 128> t{};
    for (int c : {0, 32})
        t[c] = Action::BankSelect;
    for (int c : {1, 5, 38, 71, 72, 73, 74, 121, 124, 125, 126, 127})
        t[c] = Action::Line;
    t[6] = Action::DataEntry;
    t[96] = Action::DataIncrement;
    t[97] = Action::DataDecrement;
    t[7] = Action::Volume;
    for (int c : {10, 11, 91, 93, 94})
        t[c] = Action::Store;
    t[64] = Action::Sustain;
    t[66] = Action::Sostenuto;
    for (int c : {65, 67})
        t[c] = Action::OnOff;
    for (int c : {84, 120, 123})
        t[c] = Action::Prohibited;
    for (int c : {98, 99, 100, 101})
        t[c] = Action::ParameterNumber;
    return t;
}

constexpr std::array<Action, 128> kControllerTable = makeControllerTable();

// The distance in ticks that the note-on, RPN, NRPN and pitch bend tests share as "too close". The
// sustain test uses core::pedalGapTicks instead.
std::uint32_t close(const CheckRun& run) {
    return core::closeTicks(run.image);
}

// With the defaults a finding neither counts as an error nor stands in for the event's text line,
// so the caller still has to write that line itself.
void report(CheckRun& run, const EventText& text, int number, bool countAsError = false,
            bool replacesTextLine = false) {
    core::reportMessage(run, text, number, countAsError, replacesTextLine);
}

// A finding of a message built from message `rule` and what follows it.
void reportBuilt(CheckRun& run, const EventText& text, const EventText& message, int rule) {
    core::reportMessage(run, text, message.view(), false, false, rule);
}

// Message texts are built in an EventText, not a string: no allocation per finding.
void reportNumbered(CheckRun& run, const EventText& text, int number, std::string_view suffix) {
    EventText message;
    message.appendPlain(core::messageText(number));
    message.append(suffix);
    reportBuilt(run, text, message, number);
}

// A warning that carries the event's line, or else the plain line.
void warnOrLine(CheckRun& run, const EventText& text, bool warn, int number) {
    // Just one branch runs, and the warning is sent as replacing the text line, so a caller must
    // not write the line again afterwards.
    if (warn)
        report(run, text, number, false, true);
    else
        reports::writeTextLine(run, text);
}

// Gives finding 31 when the controller comes shortly after the channel's last note-on or when a
// note-on follows closely. The tick and number of the last finding are remembered per channel, so
// the same controller repeated at that tick does not trigger the look-back half again.
void checkNearNoteOn(CheckRun& run, const EventText& text, int channel, std::uint8_t c) {
    CheckContext& ctx = run.ctx;
    // Stored before givenHere is worked out, because that test reads lastControlTick as the
    // current tick.
    ctx.lastControlTick[channel] = ctx.currentTick;
    const bool givenHere = ctx.controlNearNoteTick[channel] == ctx.lastControlTick[channel] &&
                           ctx.nearNoteControl[channel] == c;
    const bool afterNote =
        withinAfter(ctx.currentTick, ctx.lastNoteOnTick[channel], close(run)) && !givenHere;
    // The look-ahead is evaluated only when the look-back found nothing, and givenHere does not
    // hold it back.
    if (afterNote || core::noteOnFollowsWithin(run)) {
        report(run, text, 31);
        ctx.controlNearNoteTick[channel] = ctx.currentTick;
        ctx.nearNoteControl[channel] = c;
    }
}

// Keeps one tick per channel and controller. If controller 7 comes twice at tick 480, the first
// stores 480 and the second finds it there and is reported, with the 7 placed between messages 63
// and 64. A different controller at the same tick has its own slot and does not match.
void checkSameTick(CheckRun& run, const EventText& text, int channel, std::uint8_t c) {
    // The controller number indexes the array unchecked, so the caller must let through only
    // numbers below kControllerCount.
    std::int32_t& last = run.results.controlTickByNumber[channel][c];
    const auto now = static_cast<std::int32_t>(run.ctx.currentTick);
    if (last == now) {
        EventText message;
        message.appendPlain(core::messageText(63));
        reports::appendNumber(message, c);
        message.appendPlain(core::messageText(64));
        reportBuilt(run, text, message, 63);
    }
    last = now;
}

// Makes two separate tests: a press too soon after the channel's last note-off, and a value that
// is neither 0 nor 127. A value of 100 can give both findings; a value of 30 is no press but still
// gets warning 14.
void checkSustain(CheckRun& run, const EventText& text, int channel, std::uint8_t v) {
    CheckContext& ctx = run.ctx;
    // Has to come before givenHere, which compares the tick of the last finding with this one to
    // keep a repeated press at one tick from being reported twice.
    ctx.lastSustainTick[channel] = ctx.currentTick;
    const bool givenHere = ctx.sustainNearNoteOffTick[channel] == ctx.lastSustainTick[channel] &&
                           ctx.nearNoteOffControl[channel] == 64;
    // A press is 64-127; a data byte above 127 (a malformed event) presses nothing.
    const bool pressed = v >= 64 && v <= 127;
    if (pressed &&
        withinAfter(ctx.currentTick, ctx.lastNoteOffTick[channel], core::pedalGapTicks(ctx)) &&
        !givenHere) {
        // The text runs: message 35, the position of that note-off, two spaces, message 37, the
        // note number and the closing bracket.
        EventText message;
        message.appendPlain(core::messageText(35));
        message.append(core::positionSlotOf(ctx.lastNoteOffPosition[channel]).data());
        message.append("  ");
        message.appendPlain(core::messageText(37));
        reports::appendNumber(message, ctx.lastNoteOffNumber[channel]);
        message.append(')');
        reportBuilt(run, text, message, 35);
        ctx.sustainNearNoteOffTick[channel] = ctx.currentTick;
        ctx.nearNoteOffControl[channel] = 64;
    }
    // Finding 35 does not replace the event's line, so the line still goes out here, either plain
    // or with warning 14.
    warnOrLine(run, text, v != 0 && v != 127, 14);
}

// Points at the stored value that a data entry changes, chosen by the RPN bytes last received on
// the channel. Null means there is nothing to change: an MSB other than 0, or an LSB above 2,
// which includes the null RPN 127/127.
std::uint8_t* dataEntryTarget(CheckContext& ctx, int channel) {
    if (ctx.rpnMsb[channel] != 0)
        return nullptr;
    switch (ctx.rpnLsb[channel]) {
        case 0:
            return &ctx.pitchBendSensitivity[channel];
        case 1:
            return &ctx.fineTune[channel];
        case 2:
            return &ctx.coarseTune[channel];
        default:
            return nullptr;
    }
}

// Changes the value in place through the pointer. Increment and decrement wrap at eight bits: 255
// goes to 0, and 0 goes to 255.
void dataEntry(CheckRun& run, int channel, Action action, std::uint8_t v) {
    if (std::uint8_t* target = dataEntryTarget(run.ctx, channel)) {
        if (action == Action::DataEntry)
            *target = v;
        else if (action == Action::DataIncrement)
            ++*target;  // 8-bit, as the stored width
        else
            --*target;
    }
    // Cleared even when there is no target: any of controllers 6, 96 and 97 answers the waiting
    // number, whether or not its value is kept here.
    run.results.dataEntryState[channel] = 0;
}

// A number byte while both bytes of the previous number are in: that number
// never got its data entry.
void checkPendingDataEntry(CheckRun& run, const EventText& text, int channel) {
    // Bit 2 stands for an MSB received and bit 1 for an LSB, so 3 means a complete number. 101
    // then 100, both with value 0, give 2 and then 3; a further number byte before any data entry
    // gets finding 70.
    std::uint8_t& state = run.results.dataEntryState[channel];
    if (state == 3) {
        report(run, text, 70);
        // Starting again from 0 gives the finding once per number and lets the caller count the
        // new byte as the first of the next one.
        state = 0;
    }
}

// Takes controllers 98 to 101. The ControlChange setting governs only the distance findings 41 and
// 42; unknown numbers, a missing data entry and finding 78 are reported without it. The bytes and
// ticks are stored either way.
void parameterNumber(CheckRun& run, const EventText& text, int channel, std::uint8_t c,
                     std::uint8_t v) {
    CheckContext& ctx = run.ctx;
    std::uint8_t& state = run.results.dataEntryState[channel];
    const bool controlCheck = core::checkOn(run, CheckBit::ControlChange);
    const std::uint32_t now = ctx.currentTick;
    switch (c) {
        case 101:
        case 100: {
            const bool msb = c == 101;
            (msb ? ctx.rpnMsb : ctx.rpnLsb)[channel] = v;
            const bool known = msb ? (v == 0 || v == 127) : (v <= 2 || v == 127);
            if (!known)
                reportNumbered(run, text, 75, msb ? "<MSB>" : "<LSB>");
            // Must come before checkPendingDataEntry: the byte that completes 127/127 drops a
            // waiting number without finding 70.
            if (ctx.rpnMsb[channel] == 127 && ctx.rpnLsb[channel] == 127)
                state = 0;  // the null RPN closes the number
            // The distance is measured to the other half of the number, so an MSB is compared with
            // the last LSB and the reverse. Two MSBs in a row are not compared with each other.
            const std::uint32_t other =
                msb ? ctx.lastRpnLsbTick[channel] : ctx.lastRpnMsbTick[channel];
            if (controlCheck && withinAfter(now, other, close(run)))
                report(run, text, 42);
            (msb ? ctx.lastRpnMsbTick : ctx.lastRpnLsbTick)[channel] = now;
            checkPendingDataEntry(run, text, channel);
            // A 127 byte leaves the state alone, so the null RPN does not itself become a number
            // waiting for data entry.
            if (v != 127)
                state |= msb ? 2 : 1;
            break;
        }
        case 99:
        case 98: {
            const bool msb = c == 99;
            (msb ? run.nrpn.nrpnMsb : run.nrpn.nrpnLsb)[channel] = v;
            // Read after the store above, so an LSB is judged under the MSB in force on its
            // channel.
            const std::uint8_t nrpnMsb = run.nrpn.nrpnMsb[channel];
            const bool known = msb ? knownNrpnMsb(v) : knownNrpnLsb(nrpnMsb, v);
            if (!known)
                reportNumbered(run, text, 76, msb ? "<MSB>" : "<LSB>");
            const std::uint32_t other =
                msb ? ctx.lastNrpnLsbTick[channel] : ctx.lastNrpnMsbTick[channel];
            if (controlCheck && withinAfter(now, other, close(run)))
                report(run, text, 41);
            (msb ? ctx.lastNrpnMsbTick : ctx.lastNrpnLsbTick)[channel] = now;
            checkPendingDataEntry(run, text, channel);
            // The null NRPN does not close the number.
            state |= msb ? 2 : 1;
            // These four LSBs under MSB 1 get a finding of their own, whose text is built from the
            // number pair rather than from the event. It is tested at the LSB, so the MSB must
            // have come first.
            if (!msb && nrpnMsb == 1 && (v == 32 || v == 33 || v == 99 || v == 102)) {
                EventText nrpnText;
                reports::formatNrpnPair(nrpnText, run, nrpnMsb, v);
                report(run, nrpnText, 78);
            }
            break;
        }
        default:
            break;
    }
    // None of the findings above replaces the text line, so it is written here for all four
    // controllers.
    reports::writeTextLine(run, text);
}

// The cases must match the numbers that makeControllerTable marks as Store; one added only there
// would have its line written but its value silently dropped.
void storeController(CheckContext& ctx, int channel, std::uint8_t c, std::uint8_t v) {
    switch (c) {
        case 10:
            ctx.pan[channel] = v;
            break;
        case 11:
            ctx.expression[channel] = v;
            break;
        case 91:
            ctx.reverbSend[channel] = v;
            break;
        case 93:
            ctx.chorusSend[channel] = v;
            break;
        case 94:
            ctx.variationSend[channel] = v;
            break;
        default:
            break;
    }
}

}  // namespace

// 27 lies between the two ranges and is unknown; 127 is accepted as the null number's byte.
bool knownNrpnMsb(std::uint8_t msb) {
    return msb == 1 || (msb >= 20 && msb <= 26) || (msb >= 28 && msb <= 31) || msb == 127;
}

// An LSB of 127 passes under any MSB. Otherwise MSB 1 has a fixed list and the two MSB ranges take
// 13 to 91, so 20/13 is known while 1/13 and 27/60 are not.
bool knownNrpnLsb(std::uint8_t msb, std::uint8_t lsb) {
    if (lsb == 127)
        return true;
    if (msb == 1) {
        for (int known : {8, 9, 10, 32, 33, 99, 100, 102})
            if (lsb == known)
                return true;
        return false;
    }
    // The same MSB ranges stand in knownNrpnMsb, and the two must be changed together.
    if ((msb >= 20 && msb <= 26) || (msb >= 28 && msb <= 31))
        return lsb >= 13 && lsb <= 91;
    return false;
}

void checkControlChange(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    core::Results& r = run.results;
    const int channel = ctx.eventStatus & 0x0F;
    const std::uint8_t c = ctx.eventData1;
    const std::uint8_t v = ctx.eventData2;
    // The arrays below are indexed by controller number, and a malformed event can carry a data
    // byte beyond their size.
    if (c < core::kControllerCount) {
        // A control change of an assigned controller confirms the option-address
        // warnings pending for it: their lines stay in the error report file.
        r.prohibitedAssign[channel][c] = 0;
        r.pendingErrorLine[channel][c] = 0;
        r.prohibitedAssign2[channel][c] = 0;
        r.pendingErrorLine2[channel][c] = 0;
    }
    // The bank bytes are kept whatever the selection: a later program change
    // is named by them.
    if (c == 0)
        ctx.bankMsb[channel] = v;
    if (c == 32)
        ctx.bankLsb[channel] = v;
    // Everything past this point, including the stored volume, pan, pedal and RPN values, is
    // updated for selected events only.
    if (!core::eventSelected(run))
        return;
    // A data byte above 127 names no controller; it is judged as an unknown one.
    const std::uint8_t number = c < core::kControllerCount ? c : 2;
    // Formatted before the checks because the findings quote this text.
    reports::formatControlChange(text, run);
    const bool controlCheck = core::checkOn(run, CheckBit::ControlChange);
    if (controlCheck)
        checkNearNoteOn(run, text, channel, c);
    if (core::checkOn(run, CheckBit::MultipleControlEvent) && c < core::kControllerCount)
        checkSameTick(run, text, channel, c);

    // There is no default case: the enumerators are all listed, and a new one needs its own
    // branch, or its events would pass without a line.
    switch (const Action action = kControllerTable[number]) {
        case Action::BankSelect:
            if (controlCheck)
                checkBankSelect(run, text, channel, c);
            reports::writeTextLine(run, text);
            break;
        case Action::Line:
            reports::writeTextLine(run, text);
            break;
        case Action::DataEntry:
        case Action::DataIncrement:
        case Action::DataDecrement:
            dataEntry(run, channel, action, v);
            reports::writeTextLine(run, text);
            break;
        case Action::Volume:
            ctx.volume[channel] = v;
            // After the first note, volume changes are better made with expression.
            warnOrLine(run, text, ctx.firstNoteSeen != 0 && controlCheck, 34);
            break;
        case Action::Store:
            storeController(ctx, channel, c, v);
            reports::writeTextLine(run, text);
            break;
        case Action::Sustain:
            // The pedal's state is updated whether or not the check is on.
            updatePedal(run, channel, 64, v);
            if (controlCheck)
                checkSustain(run, text, channel, v);
            else
                reports::writeTextLine(run, text);
            break;
        case Action::Sostenuto:
        case Action::OnOff:
            // Controllers 65 to 67 share the test for values other than 0 and 127, but of these
            // only sostenuto has a pedal state to update.
            if (action == Action::Sostenuto)
                updatePedal(run, channel, 66, v);
            warnOrLine(run, text, controlCheck && v != 0 && v != 127, 14);
            break;
        case Action::Prohibited:
        case Action::Unknown:
            if (controlCheck)
                report(run, text, action == Action::Prohibited ? 43 : 36, true);
            else
                reports::writeTextLine(run, text);
            break;
        case Action::ParameterNumber:
            parameterNumber(run, text, channel, c, v);
            break;
    }
}

// Gives finding 33 for a bend soon after the channel's last note-on, unless that finding was
// already given at this tick for the same first data byte.
void checkPitchBend(CheckRun& run, EventText& text) {
    CheckContext& ctx = run.ctx;
    if (!core::eventSelected(run))
        return;
    const int channel = ctx.eventStatus & 0x0F;
    reports::formatPitchBend(text, run);
    if (core::checkOn(run, CheckBit::PitchBend)) {
        // Stored first, since the condition below compares the tick of the last finding with it.
        ctx.lastBendTick[channel] = ctx.currentTick;
        if (withinAfter(ctx.currentTick, ctx.lastNoteOnTick[channel], close(run)) &&
            (ctx.bendNearNoteTick[channel] != ctx.lastBendTick[channel] ||
             ctx.eventData1 != ctx.nearNoteBend[channel])) {
            report(run, text, 33, false, true);
            ctx.bendNearNoteTick[channel] = ctx.currentTick;
            ctx.nearNoteBend[channel] = ctx.eventData1;
        }
        // Without the finding the line waits: a note-on that follows too
        // closely writes it with its own finding.
        ctx.lastBendEvent[channel][0] = ctx.eventStatus;
        ctx.lastBendEvent[channel][1] = ctx.eventData1;
        ctx.lastBendEvent[channel][2] = ctx.eventData2;
    } else {
        // With the check off nothing is left waiting for a later note-on, so the line goes out at
        // once.
        reports::writeTextLine(run, text);
    }
    // Independent of the PitchBend setting: the tick of the last bend is kept per channel, and a
    // second bend at that tick gets finding 65 whatever its value.
    if (core::checkOn(run, CheckBit::MultipleControlEvent)) {
        std::int32_t& last = run.results.bendTickByPart[channel];
        const auto now = static_cast<std::int32_t>(ctx.currentTick);
        if (last == now)
            report(run, text, 65);
        last = now;
    }
}

// Looks at neither value nor timing: with the PressureData check on, every selected event is
// reported as an error.
void checkPolyPressure(CheckRun& run, EventText& text) {
    if (!core::eventSelected(run))
        return;
    reports::formatPolyPressure(text, run);
    if (core::checkOn(run, CheckBit::PressureData))
        report(run, text, 15, true);
    else
        reports::writeTextLine(run, text);
}

// Works as checkPolyPressure does, under the same setting, but with message 44.
void checkChannelPressure(CheckRun& run, EventText& text) {
    if (!core::eventSelected(run))
        return;
    reports::formatChannelPressure(text, run);
    if (core::checkOn(run, CheckBit::PressureData))
        report(run, text, 44, true);
    else
        reports::writeTextLine(run, text);
}

}  // namespace vormel::checks
