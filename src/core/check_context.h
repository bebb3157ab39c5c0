// The mutable state of one check run: the Check context read and written by
// the merge, the dispatcher and every check, and its companion blocks
// (note-off table, NRPN numbers, Results record) that share its reset.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/song_position.h"
#include "settings/check_settings.h"

namespace vormel::core {

// A header counts its tracks in two bytes.
constexpr int kMaxTracks = 65535;
constexpr int kPartCount = 18;       // per-part arrays; channel messages use 0..15
constexpr int kVoicePartCount = 20;  // 16, 17: unreachable parts; 18, 19: the A/D parts
constexpr int kNoteSlots = 96;
constexpr int kControllerCount = 128;
constexpr int kEffectTypeCount = 37;
constexpr int kVoiceHistoryEntries = 20;
constexpr int kEffectHistoryEntries = 20;
constexpr int kTempoHistoryEntries = 100;
constexpr int kEffectNameSize = 20;

constexpr std::uint32_t kNoLastTick = 0xEFFFFFFF;   // a last-event tick that has not happened
constexpr std::uint32_t kNoFirstTick = 0xFFFFFFFF;  // a first-occurrence tick not yet seen

void setPositionSlot(PositionSlot& slot, const char* text);

// The same for a text of known length: one copy, no scan for its end.
inline void setPositionSlot(PositionSlot& slot, std::string_view text) {
    const std::size_t n = std::min(text.size(), slot.size() - 1);
    std::memcpy(slot.data(), text.data(), n);
    slot[n] = '\0';
}

// A set of the kNoteSlots slots of a part: slot s is bit s % 64 of word s / 64.
using SlotSet = std::array<std::uint64_t, 2>;
static_assert(kNoteSlots <= 128, "two words hold every slot");

struct NoteSlot {
    std::uint8_t number = 255;  // 255 marks a free slot
    std::uint8_t velocity = 255;
};

struct EffectType {
    std::uint8_t msb = 0;
    std::uint8_t lsb = 0;
};

struct EffectTypeRow {
    std::uint8_t lsb;
    std::uint8_t msb;
    std::uint8_t mask;  // 1 reverb, 2 chorus, 4 variation
    const char* name;
};

extern const std::array<EffectTypeRow, kEffectTypeCount> effectTypeTable;

// One voice-history entry of the information file.
struct VoiceHistoryEntry {
    PositionSlot position{};
    std::uint8_t bankMsb = 0, bankLsb = 0, programNumber = 0;
    std::uint8_t volume = 0, expression = 0, pan = 0;
    std::uint8_t reverbSend = 0, chorusSend = 0, variationSend = 0;
    std::uint8_t pitchBendSensitivity = 0, fineTune = 0, coarseTune = 0;
};

struct EffectSnapshot {
    PositionSlot position{};
    std::array<std::array<char, kEffectNameSize + 1>, 3> names{};
};

struct TempoHistoryEntry {
    PositionSlot position{};
    std::array<std::uint8_t, 4> timeSignatureBytes{};
    std::uint16_t tempoBpm = 0;
};

// One track's place in the walk. Offsets are in the image.
struct TrackCursor {
    std::uint32_t nextTick = 0;
    std::uint32_t pos = 0;
    // End of the track's bytes: its chunk end, or the image end when the
    // chunk length points past it. No read of a track passes it.
    std::uint32_t end = 0;
    std::uint32_t start = 0;  // the track's first delta, for the look-ahead
    std::uint8_t runningStatus = 0;
    bool active = false;
};

struct CheckContext {
    std::uint32_t noteOnTick[kPartCount][kNoteSlots]{};
    NoteSlot noteSlot[kPartCount][kNoteSlots]{};
    std::uint8_t noteElements[kPartCount][kNoteSlots]{};
    std::uint8_t timeSignatureBytes[4]{};
    std::uint16_t currentTrack = 0;
    // The event the dispatcher is checking: where it starts in the image (its
    // status byte, or its first data byte under running status) and its
    // status, running status expanded. Findings are told by them.
    std::uint32_t eventOffset = 0;
    std::uint8_t eventStatusByte = 0;
    // 32 bits wide rather than 16: notes that a full row cannot track stay
    // counted, and a song of many unreleased notes must not wrap the count.
    std::int32_t polyphonyNow = 0;
    std::uint8_t gmOnTimingReported = 0;
    std::uint8_t rqOnTimingReported = 0;
    std::uint8_t rqOnLineWritten = 0;
    std::uint8_t trafficReported = 0;
    std::uint8_t trafficRing[256]{};
    // One bit per slot of trafficRing, set while the slot is not 0: retiring
    // a stretch of ticks visits only the slots that counted something.
    std::array<std::uint64_t, 4> trafficFilled{};
    std::uint8_t trafficHead = 0;
    std::uint8_t trafficTail = 0;
    // Tracks the walk reads: those the header announces that the file holds.
    std::uint16_t trackCount = 0;
    std::uint16_t headerTrackCount = 0;  // as the header announces them
    std::uint32_t fileTrackCount = 0;    // track chunks the file holds
    std::uint8_t eventStatus = 0;
    std::uint8_t eventData1 = 0;
    std::uint8_t eventData2 = 0;
    std::uint8_t eventData3 = 0;
    std::uint8_t inMeasureRange = 0;
    std::uint8_t inChannelSelection = 0;
    std::uint8_t timeSignatureSeen = 0;
    std::uint8_t firstNoteSeen = 0;
    std::int32_t polyphonyMax = 0;
    // Per part: slots at or above slotBound are free, and no slot at or
    // above slotHighWater was ever used, so the 96-slot scans stop there.
    std::uint8_t slotBound[kPartCount]{};
    std::uint8_t slotHighWater[kPartCount]{};
    std::int32_t slotElements[kPartCount]{};    // the sum of noteElements over the part's slots
    std::uint32_t slotFreedTick[kPartCount]{};  // the latest tick a note left one of its slots
    // The same slots by what they hold, so that a note finds its own without
    // a pass over the row, which a channel of many held notes would make long:
    // per part and key byte the slots of its sounding notes, and the free
    // slots (those whose number is 255, as a note of key byte 255 leaves its slot).
    SlotSet keySlots[kPartCount][256]{};
    SlotSet freeSlots[kPartCount]{};
    std::uint8_t nearNoteControl[kPartCount]{};
    std::uint8_t nearNoteOffControl[kPartCount]{};
    std::uint8_t bankMsb[kVoicePartCount]{};
    std::uint8_t bankLsb[kVoicePartCount]{};
    std::uint8_t programNumber[kVoicePartCount]{};
    std::uint8_t volume[kVoicePartCount]{};
    std::uint8_t expression[kVoicePartCount]{};
    std::uint8_t pan[kVoicePartCount]{};
    std::uint8_t pitchBendSensitivity[kVoicePartCount]{};
    std::uint8_t fineTune[kVoicePartCount]{};
    std::uint8_t coarseTune[kVoicePartCount]{};
    std::uint8_t sfxKitNotes[3][128]{};
    std::uint8_t effectTypeLimit[128][3]{};
    std::uint8_t effectTypeIndex[128][3]{};
    std::uint8_t voiceHistoryCount[kVoicePartCount]{};
    std::uint8_t effectHistoryCount = 0;
    std::uint8_t tempoHistoryCount = 0;
    EffectType reverbType;
    EffectType chorusType;
    EffectType variationType;
    std::uint8_t reverbSend[kVoicePartCount]{};
    std::uint8_t chorusSend[kVoicePartCount]{};
    std::uint8_t variationSend[kVoicePartCount]{};
    std::uint8_t rpnMsb[kPartCount]{};
    std::uint8_t rpnLsb[kPartCount]{};
    std::uint8_t bankMsbCount[kPartCount]{};
    std::uint8_t bankLsbCount[kPartCount]{};
    std::uint8_t programCount[kPartCount]{};
    std::uint8_t beatMultiplier = 1;
    std::uint8_t lastBendEvent[kPartCount][3]{};
    std::uint8_t nearNoteBend[kPartCount]{};
    std::uint8_t lastNoteOffNumber[kPartCount]{};
    std::uint16_t tempoBpm = 0;
    std::uint16_t division = 0;
    // 32 bits wide rather than 16: measures longer than 65535 ticks and songs
    // of more than 65535 measures keep exact positions instead of wrapping.
    std::uint32_t currentMeasure = 1;
    std::uint32_t measureTick = 0;
    std::uint16_t trafficSum = 0;
    std::uint16_t ticksPer100ms = 0;
    std::uint8_t metaSeen = 0;  // bit 0 GM On, 1 RQ On, 2 tempo, 3 time signature
    std::uint16_t trafficMax = 0;
    std::array<char, 100> fileName{};
    std::array<char, 100> songTitle{};
    std::array<char, 100> copyright{};  // the text of the copyright meta, as songTitle
    PositionSlot polyphonyMaxPosition{};
    PositionSlot trafficMaxPosition{};
    // The current tick's position: its numbers, set as time moves on, and
    // their text, made the first time one is read at the tick
    // (positionText()).
    PositionMark positionMark;
    // positionMark is the current tick's (made again when a time signature
    // arrives within the tick).
    bool positionTextCurrent = false;
    struct PositionCache {
        PositionSlot text{};
        std::uint8_t length = 0;  // characters of text before its NUL
        bool made = true;         // text is positionMark's
        // What the head " M:B:" of text was made of, and its length (0: none
        // known): most ticks fall in the beat of the tick before, and then
        // only the tick is written again.
        struct Head {
            std::uint32_t measure = 0, beat = 0;
            std::uint16_t perBeat = 0;
            std::uint8_t length = 0;
        } head;
    };
    mutable PositionCache positionCache;  // reading the text fills it
    PositionMark lastBendPosition[kPartCount]{};  // quoted with its tab
    PositionMark lastNoteOffPosition[kPartCount]{};
    std::uint32_t runCheckMask = 0;
    std::uint32_t currentTick = 0;
    std::uint32_t lastChannelEventTick = 0;
    std::uint32_t gmOnTick = kNoFirstTick;
    std::uint32_t rqOnTick = kNoFirstTick;
    // The RQ System On whose MIDI text line has gone out, so that it goes out once.
    std::uint32_t rqOnLineTick = kNoFirstTick;
    std::uint32_t firstTempoTick = kNoFirstTick;
    std::uint32_t sequencerSpecificTick = kNoFirstTick;
    std::uint32_t ujHeaderTick = kNoFirstTick;
    std::uint32_t ujLyricTick = kNoFirstTick;
    std::uint32_t copyrightTick = kNoFirstTick;
    std::uint32_t songNameTick = kNoFirstTick;
    std::uint32_t keySignatureTick = kNoFirstTick;
    std::uint32_t timeSignatureTick = kNoFirstTick;
    std::uint32_t lastControlTick[kPartCount]{};
    std::uint32_t lastSustainTick[kPartCount]{};
    std::uint32_t controlNearNoteTick[kPartCount]{};
    std::uint32_t sustainNearNoteOffTick[kPartCount]{};
    std::uint32_t lastNoteOnTick[kPartCount]{};
    std::uint32_t lastNoteOffTick[kPartCount]{};
    std::uint32_t lastBankMsbTick[kPartCount]{};
    std::uint32_t lastBankLsbTick[kPartCount]{};
    std::uint32_t lastProgramTick[kPartCount]{};
    std::uint32_t lastRpnMsbTick[kPartCount]{};
    std::uint32_t lastRpnLsbTick[kPartCount]{};
    std::uint32_t lastNrpnMsbTick[kPartCount]{};
    std::uint32_t lastNrpnLsbTick[kPartCount]{};
    std::uint32_t lastBendTick[kPartCount]{};
    std::uint32_t bendNearNoteTick[kPartCount]{};
    double beatsPerMeasure = 4.0;
    double beatQuarters = 1.0;
    VoiceHistoryEntry voiceHistory[kVoicePartCount][kVoiceHistoryEntries]{};
    EffectSnapshot effectHistory[kEffectHistoryEntries]{};
    TempoHistoryEntry tempoHistory[kTempoHistoryEntries]{};

    // Not named among the fields above but read by the same checks.
    bool fadeOutPending = false;

    // One cursor per track: a song may hold up to 65535 of them, so they
    // grow with the song rather than sit in a fixed array.
    std::vector<TrackCursor> tracks;
    TrackCursor& track() { return tracks[currentTrack]; }
    const TrackCursor& track() const { return tracks[currentTrack]; }
};

struct NoteOffTable {
    std::uint32_t noteOffTick[kPartCount][kNoteSlots]{};
    std::uint8_t noteOffNumber[kPartCount][kNoteSlots]{};
    // Per part the slots that a note left at its slotFreedTick: a note-on
    // asks which key left a slot at its own tick, and no other tick. (A set
    // per key byte would be 64 KiB touched at random by every note-off.)
    SlotSet freedAtTick[kPartCount]{};
};

struct NrpnArrays {
    std::uint8_t nrpnMsb[kPartCount]{};
    std::uint8_t nrpnLsb[kPartCount]{};
    std::int32_t lastMasterVolumeTick = -1;
};

struct Results {
    std::int16_t smfFormat = 0;
    std::int32_t bendTickByPart[kPartCount]{};
    std::int32_t controlTickByNumber[kPartCount][kControllerCount]{};
    std::uint8_t sustainOn[kPartCount]{};
    // Wider than a byte: a pedal held through hundreds of notes must not wrap.
    std::uint32_t sustainedElements[kPartCount]{};
    std::uint8_t dataEntryState[kPartCount]{};
    std::int32_t lastSystemTick = -1;
    std::int32_t errorLineCount = 2;
    std::uint8_t prohibitedAssign[kPartCount][kControllerCount]{};
    std::int32_t pendingErrorLine[kPartCount][kControllerCount]{};
    std::uint8_t prohibitedAssign2[kPartCount][kControllerCount]{};
    std::int32_t pendingErrorLine2[kPartCount][kControllerCount]{};
    PositionMark noteOnPosition[kPartCount][kNoteSlots]{};
    std::uint8_t sostenutoOn[kPartCount]{};
    std::int32_t sostenutoOnTick[kPartCount]{};
    PositionSlot sostenutoPosition[kPartCount]{};
    std::uint8_t sostenutoValue[kPartCount]{};
    std::int32_t sustainOnTick[kPartCount]{};
    PositionSlot sustainPosition[kPartCount]{};
    std::uint8_t sustainValue[kPartCount]{};
    std::uint8_t noteOffVelocityReported[kPartCount]{};
};

// A is within N ticks after B: 0 <= A - B < N on 32-bit values. The reset
// value 0xEFFFFFFF of a tick that has not happened lies far beyond any song's
// ticks.
inline bool withinAfter(std::uint32_t a, std::uint32_t b, std::uint32_t n) {
    return a - b < n;
}

// Five 480ths of a quarter note: the pedal's gap from a note-off.
inline std::uint32_t pedalGapTicks(const CheckContext& ctx) {
    return ctx.division / 96u;
}

// Counts an event in the newest slot of the data-traffic window. A slot
// holds at most 255 events. The window's sum only ever changes with its
// slots, so that retiring a slot takes out exactly what it added; the 256th
// and later events of one tick are not counted, and such a tick is over any
// threshold a byte can hold anyway.
inline void countTrafficEvent(CheckContext& ctx) {
    std::uint8_t& slot = ctx.trafficRing[ctx.trafficHead];
    if (slot == 255)
        return;
    if (slot == 0)
        ctx.trafficFilled[ctx.trafficHead / 64] |= std::uint64_t{1} << (ctx.trafficHead % 64);
    ++slot;
    ++ctx.trafficSum;
}

// Ticks per beat and per measure under the time signature in force.
std::uint16_t ticksPerBeat(const CheckContext& ctx);
std::uint32_t ticksPerMeasure(const CheckContext& ctx);

// Only the initiation-block or UJ checks are in force: they concern nothing
// after the first note, so the walk ends there.
inline bool initBlockChecksOnly(std::uint32_t runCheckMask) {
    return runCheckMask == 4 || runCheckMask == 512 || runCheckMask == 516;
}

// Resets the context and its companions for a new run; trackCount and
// division survive. Returns nothing: the effective check mask is left in
// ctx.runCheckMask. Clearing the write-failure flag is the caller's part
// (it lives in the reporting state).
void resetCheckContext(CheckContext& ctx, NoteOffTable& noteOff, NrpnArrays& nrpn, Results& results,
                       const settings::RunSettings& run);

}  // namespace vormel::core
