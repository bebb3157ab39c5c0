/*
 * Builds the starting state of a check run and supplies tables and arithmetic that the rest of the
 * run reads. The reset puts the context and its companion blocks into an empty-song state, then
 * works out the effective check mask from the run settings and derives the effect and drum-note
 * lookups from constant data. The two tick functions read the division and time-signature fields
 * when called, so their results follow whatever those fields hold at that moment.
 */
#include "core/check_context.h"

#include <algorithm>
#include <cstring>

namespace vormel::core {

using settings::bitOf;
using settings::CheckBit;

// Rows give lsb before msb, the reverse of EffectType. The mask adds up the blocks that accept the
// type: 5 is reverb and variation, 6 chorus and variation, 7 all three. A row's place here is the
// number stored in effectTypeIndex, so moving rows changes those numbers.
const std::array<EffectTypeRow, kEffectTypeCount> effectTypeTable = {{
    {0, 0, 7, "NO EFFECT"},
    {0, 1, 5, "HALL1"},
    {0, 2, 5, "ROOM1"},
    {0, 3, 5, "STAGE1"},
    {0, 4, 5, "PLATE"},
    {0, 5, 4, "DELAY L,C,R"},
    {0, 6, 4, "DELAY L,R"},
    {0, 7, 4, "ECHO"},
    {0, 8, 4, "CROSS DELAY"},
    {0, 9, 4, "ER1"},
    {0, 10, 4, "GATE"},
    {0, 11, 4, "REVERSE"},
    {0, 64, 4, "THRU"},
    {0, 65, 6, "CHORUS1"},
    {0, 66, 6, "CELESTE1"},
    {0, 67, 6, "FLANGER 1"},
    {0, 68, 4, "SYMPHONIC"},
    {0, 69, 4, "ROTARY SPEAKER"},
    {0, 70, 4, "TREMOLO"},
    {0, 71, 4, "AUTO PAN"},
    {0, 72, 4, "PHASER"},
    {0, 73, 4, "DISTORTION"},
    {0, 74, 4, "OVER DRIVE"},
    {0, 75, 4, "AMP SIMULATOR"},
    {0, 76, 4, "3BAND EQ(MONO)"},
    {0, 77, 4, "2BAND EQ(STEREO)"},
    {0, 78, 4, "AUTO WAH(LFO)"},
    {1, 1, 5, "HALL2"},
    {1, 2, 5, "ROOM2"},
    {1, 3, 5, "STAGE2"},
    {1, 9, 4, "ER2"},
    {1, 65, 6, "CHORUS2"},
    {1, 66, 6, "CELESTE2"},
    {1, 67, 6, "FLANGER 2"},
    {2, 2, 5, "ROOM3"},
    {2, 65, 6, "CHORUS3"},
    {2, 66, 6, "CELESTE3"},
}};

void setPositionSlot(PositionSlot& slot, const char* text) {
    // A longer position text is cut to the slot.
    std::size_t n = 0;
    // Stopping one short of the size keeps the last byte for the NUL.
    while (n + 1 < slot.size() && text[n] != '\0') {
        slot[n] = text[n];
        ++n;
    }
    slot[n] = '\0';
}

// With multiplier 1, division 480 and beatQuarters 0.5 a beat is 240 ticks. A fraction is dropped,
// so division 100 with beatQuarters 0.125 gives 12, not 12.5.
std::uint16_t ticksPerBeat(const CheckContext& ctx) {
    const double v = ctx.beatMultiplier * static_cast<double>(ctx.division) * ctx.beatQuarters;
    // Truncated to 16 bits as the stored width says; values are never negative.
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFF);
}

// Multiplies before truncating, so it can exceed ticksPerBeat times the beats: division 100,
// beatQuarters 0.125 and 8 beats give 100 here, against 12 * 8 = 96.
std::uint32_t ticksPerMeasure(const CheckContext& ctx) {
    const double v = ctx.beatMultiplier * static_cast<double>(ctx.division) * ctx.beatsPerMeasure *
                     ctx.beatQuarters;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFF);
}

namespace {

// 49 (kit, note) pairs of the SFX drum kits.
void fillSfxKitNotes(CheckContext& ctx) {
    // Both ends of the range are included.
    auto mark = [&](int kit, int from, int to) {
        for (int n = from; n <= to; ++n)
            ctx.sfxKitNotes[kit][n] = 1;
    };
    mark(0, 36, 41);
    mark(0, 52, 52);
    mark(0, 68, 73);
    mark(0, 84, 91);
    mark(1, 36, 42);
    mark(1, 52, 62);
    mark(1, 68, 73);
    mark(1, 84, 87);
}

}  // namespace

void resetCheckContext(CheckContext& ctx, NoteOffTable& noteOff, NrpnArrays& nrpn, Results& results,
                       const settings::RunSettings& run) {
    for (int p = 0; p < kPartCount; ++p) {
        for (int s = 0; s < kNoteSlots; ++s) {
            ctx.noteOnTick[p][s] = 0;
            // Number 255 marks the slot free and has to agree with the bits set in freeSlots
            // below.
            ctx.noteSlot[p][s] = NoteSlot{255, 255};
            ctx.noteElements[p][s] = 0;
            results.noteOnPosition[p][s] = PositionMark{};
            noteOff.noteOffTick[p][s] = 0;
            noteOff.noteOffNumber[p][s] = 255;
        }
        // kNoLastTick keeps withinAfter false for unseen events: at tick 100 the wrapped
        // difference is 268435557. With 0xFFFFFFFF it would be 101, which a window of a few
        // hundred ticks would accept.
        for (std::uint32_t* a :
             {ctx.lastControlTick, ctx.lastSustainTick, ctx.controlNearNoteTick,
              ctx.sustainNearNoteOffTick, ctx.lastNoteOnTick, ctx.lastNoteOffTick,
              ctx.lastBankMsbTick, ctx.lastBankLsbTick, ctx.lastProgramTick, ctx.lastRpnMsbTick,
              ctx.lastRpnLsbTick, ctx.lastNrpnMsbTick, ctx.lastNrpnLsbTick, ctx.lastBendTick,
              ctx.bendNearNoteTick})
            a[p] = kNoLastTick;
        ctx.slotBound[p] = ctx.slotHighWater[p] = 0;
        for (int key = 0; key < 256; ++key)
            ctx.keySlots[p][key] = SlotSet{};
        noteOff.freedAtTick[p] = SlotSet{};
        // All 64 bits of the first word and the low 32 of the second stand for slots 0 to 95. The
        // upper 32 bits stay clear so that no slot past the row is offered as free.
        ctx.freeSlots[p] = {~std::uint64_t{0}, (std::uint64_t{1} << (kNoteSlots - 64)) - 1};
        ctx.slotElements[p] = 0;
        ctx.slotFreedTick[p] = kNoLastTick;
        ctx.nearNoteControl[p] = 255;
        ctx.nearNoteOffControl[p] = 255;
        // 127/127 is the MIDI null parameter number: nothing is selected yet.
        ctx.rpnMsb[p] = ctx.rpnLsb[p] = 127;
        nrpn.nrpnMsb[p] = nrpn.nrpnLsb[p] = 127;
        ctx.bankMsbCount[p] = ctx.bankLsbCount[p] = ctx.programCount[p] = 0;
    }

    // A separate loop, because the voice arrays have 20 entries and the part arrays 18.
    for (int j = 0; j < kVoicePartCount; ++j) {
        ctx.programNumber[j] = 0;
        ctx.bankMsb[j] = 0;
        ctx.bankLsb[j] = 0;
        ctx.volume[j] = 100;
        ctx.expression[j] = 127;
        ctx.pan[j] = 64;
        ctx.pitchBendSensitivity[j] = 2;
        ctx.fineTune[j] = 64;
        ctx.coarseTune[j] = 64;
        ctx.voiceHistoryCount[j] = 0;
        ctx.reverbSend[j] = 36;
        ctx.chorusSend[j] = 0;
        ctx.variationSend[j] = 0;
    }
    // Index 9 is MIDI channel 10, the usual drum channel. This must follow the loop above, which
    // sets every bank to 0.
    ctx.bankMsb[9] = 127;
    ctx.bankLsb[9] = 0;
    for (int j : {16, 17}) {
        ctx.volume[j] = 0;
        ctx.reverbSend[j] = 0;
    }

    ctx.tracks.clear();  // locateTracks places them
    // The ring, its filled bits and trafficSum are cleared together: countTrafficEvent sets a bit
    // only when a slot leaves 0, and the sum must match the slots.
    std::memset(ctx.trafficRing, 0, sizeof ctx.trafficRing);
    ctx.trafficFilled = {};

    ctx.beatsPerMeasure = 4.0;
    ctx.timeSignatureBytes[0] = 4;
    // The denominator is stored as a power of two, as in the MIDI meta event: 2 means quarter
    // notes, so this is 4/4.
    ctx.timeSignatureBytes[1] = 2;
    ctx.timeSignatureSeen = 0;
    ctx.polyphonyNow = 0;
    ctx.gmOnTimingReported = ctx.rqOnTimingReported = ctx.rqOnLineWritten = 0;
    ctx.trafficReported = 0;
    ctx.trafficHead = run.dataTrafficTicks;
    ctx.trafficTail = 0;
    ctx.inMeasureRange = 0;
    ctx.inChannelSelection = 0;
    ctx.firstNoteSeen = 0;
    ctx.polyphonyMax = 0;
    ctx.effectHistoryCount = 0;
    ctx.tempoHistoryCount = 0;
    // Here msb comes first: HALL1, CHORUS1 and DELAY L,C,R in the table above.
    ctx.reverbType = {1, 0};
    ctx.chorusType = {65, 0};
    ctx.variationType = {5, 0};
    ctx.beatMultiplier = 1;
    ctx.tempoBpm = 0;
    ctx.currentMeasure = 1;
    ctx.measureTick = 0;
    ctx.trafficSum = 0;
    ctx.ticksPer100ms = 0;
    ctx.metaSeen = 0;
    ctx.trafficMax = 0;
    ctx.songTitle = {};
    ctx.copyright = {};
    ctx.polyphonyMaxPosition = {};
    // No position until the walk marks its first tick: a text read before
    // then (a walk that fails while placing its tracks) is empty, not the
    // last song's.
    ctx.positionMark = {};
    ctx.positionTextCurrent = false;
    // A fresh cache counts as made with empty text, and its head length of 0 stops the last song's
    // measure and beat from being reused.
    ctx.positionCache = {};
    ctx.trafficMaxPosition = {};

    ctx.runCheckMask = 0;
    ctx.currentTick = 0;
    ctx.lastChannelEventTick = 0;

    // Tick 0 is a valid first occurrence, so 0 cannot stand for "not seen".
    ctx.gmOnTick = ctx.rqOnTick = ctx.firstTempoTick = ctx.sequencerSpecificTick = kNoFirstTick;
    ctx.ujHeaderTick = ctx.ujLyricTick = ctx.copyrightTick = ctx.songNameTick = kNoFirstTick;
    ctx.keySignatureTick = ctx.timeSignatureTick = ctx.rqOnLineTick = kNoFirstTick;
    ctx.beatQuarters = 1.0;

    // The run's own mask counts only outside All mode. The two adjustments after it apply in both
    // modes, so RunningStatus is dropped and InfoGathering follows outputInfoFile whatever the
    // mask asked for.
    ctx.runCheckMask = run.runMode == settings::RunMode::All ? 0xFFFFFFFFu : run.checkMask;
    ctx.runCheckMask &= ~bitOf(CheckBit::RunningStatus);
    if (run.outputInfoFile != 0)
        ctx.runCheckMask |= bitOf(CheckBit::InfoGathering);
    else
        ctx.runCheckMask &= ~bitOf(CheckBit::InfoGathering);

    std::memset(ctx.sfxKitNotes, 0, sizeof ctx.sfxKitNotes);
    // A limit of 0 marks an msb/lsb pair with no row. The index alone cannot tell, since 0 is also
    // the index of NO EFFECT.
    std::memset(ctx.effectTypeLimit, 0, sizeof ctx.effectTypeLimit);
    std::memset(ctx.effectTypeIndex, 0, sizeof ctx.effectTypeIndex);
    fillSfxKitNotes(ctx);
    for (int k = 0; k < kEffectTypeCount; ++k) {
        const EffectTypeRow& row = effectTypeTable[k];
        // CHORUS2, for example, sets effectTypeLimit[65][1] to 6 and effectTypeIndex[65][1] to 31.
        ctx.effectTypeLimit[row.msb][row.lsb] = row.mask;
        ctx.effectTypeIndex[row.msb][row.lsb] = static_cast<std::uint8_t>(k);
    }

    for (int p = 0; p < kPartCount; ++p) {
        // These ticks are signed, so -1 means "none yet" and stays distinct from tick 0.
        results.bendTickByPart[p] = -1;
        for (int c = 0; c < kControllerCount; ++c) {
            results.controlTickByNumber[p][c] = -1;
            results.prohibitedAssign[p][c] = 0;
            results.pendingErrorLine[p][c] = 0;
            results.prohibitedAssign2[p][c] = 0;
            results.pendingErrorLine2[p][c] = 0;
        }
        results.sustainOn[p] = results.dataEntryState[p] = 0;
        results.sustainedElements[p] = 0;
        results.sostenutoOn[p] = 0;
        results.sostenutoOnTick[p] = -1;
        results.sostenutoPosition[p] = {};
        results.sostenutoValue[p] = 0;
        results.sustainOnTick[p] = -1;
        results.sustainPosition[p] = {};
        results.sustainValue[p] = 0;
        results.noteOffVelocityReported[p] = 0;
    }
    results.lastSystemTick = -1;
    results.errorLineCount = 2;
    nrpn.lastMasterVolumeTick = -1;
    ctx.fadeOutPending = false;
}

}  // namespace vormel::core
