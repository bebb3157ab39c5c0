// System-exclusive rules: GM and RQ System On, the universal master volume
// and the RQ parameter changes with their address map, and the state the
// information file prints (effect types and history, the A/D parts).
#pragma once

#include <cstdint>

#include "core/byte_reader.h"
#include "core/check_run.h"
#include "reports/event_text.h"

namespace vormel::checks {

// Pattern tests on the body of the current SysEx (the bytes after its
// length field, at the track cursor); a body shorter than the pattern, cut by
// the end of the track, does not match.
bool isGmSystemOn(const core::CheckRun& run);
bool isRqSystemOn(const core::CheckRun& run);

// True for a well-formed universal master volume; reports "Format Error"
// for one with a bad ending.
bool isMasterVolume(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// Every F0 or F7 event, with its decoded data length.
void checkSystemExclusive(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// What the address map says of one parameter change; the values are those
// the reporting acts on.
enum class ParameterResult : std::uint8_t {
    UndefinedAddress = 0,
    Accepted = 1,
    BadEffectType = 2,
    PartTooHigh = 3,
    ReplaceableByControl = 4,
    BadDrumSetup = 5,
    EffectTypeOk = 6,
    OptionAddress = 7,
    ReplaceableByProgram = 8,
};

struct ParameterAddress {
    std::uint8_t high = 0, mid = 0, low = 0;  // AH, AM, AL
};

struct ParameterOutcome {
    ParameterResult result = ParameterResult::UndefinedAddress;
    int command = 0;     // command word naming the block; 0 when no block is known
    int effectRow = -1;  // effectTypeTable row of a new effect type, for EffectTypeOk
};

// Block masks of the effect types.
constexpr int kReverbBlock = 1, kChorusBlock = 2, kVariationBlock = 4;

// The RQ parameter change of a non-universal SysEx: the address map's
// finding and the event's line. Runs only in the measure range.
void checkParameterChange(core::CheckRun& run, reports::EventText& text, std::uint32_t length);

// The address-block rule of the address, data the bytes from the first data
// byte on (bounded by the track). Keeps the state the address sets: effect
// types and history, the A/D parts, the master-volume fades (which report
// through text, so text is not kept).
ParameterOutcome checkParameterBlock(core::CheckRun& run, reports::EventText& text,
                                     ParameterAddress address, core::ByteReader data,
                                     std::uint32_t length);

// EffectTypeOk when the block (kReverbBlock...) has the type, else BadEffectType.
ParameterResult checkEffectType(const core::CheckContext& ctx, int blockBit, std::uint8_t msb,
                                std::uint8_t lsb);

// True when dataCount is not the size the address takes; ext is the
// optional extension in force.
bool checkDataSize(ParameterAddress address, std::uint32_t dataCount, bool ext);

// Appends the current effect types, at the current position, to the effect
// history; nothing once it is full. text is used to build the position.
void addEffectSnapshot(core::CheckRun& run, reports::EventText& text);

// The fade scans over the rest of the current track from the end of the
// current event (length as for checkSystemExclusive).
bool scanFadeOut(core::CheckRun& run, std::uint32_t length, std::uint8_t startVolume);
bool scanFadeIn(core::CheckRun& run, std::uint32_t length);

}  // namespace vormel::checks
