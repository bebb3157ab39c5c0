// Why and where a walk over the tracks stopped at bytes it cannot read: the
// first failure of a run, kept for the front ends' one-line reason beside
// "File data error.".
#pragma once

#include <cstdint>
#include <string>

namespace vormel::core {

enum class WalkFault : std::uint8_t {
    None,
    StatusByte,         // F4-F6 or F8-FE where an event starts
    NoRunningStatus,    // a data byte where an event starts, with no status before it
    EventPastEnd,       // the event's own bytes (status, data, length field) are cut off
    DataPastEnd,        // a SysEx or meta event whose length runs past the end
    LengthTooLong,      // a SysEx or meta length field of more than 4 bytes
    DeltaTooLong,       // a delta time of more than 4 bytes
    DeltaPastEnd,       // a delta time cut off by the end
    NoEventAfterDelta,  // the track's bytes end right after a delta time
    TickOverflow,       // a delta time that takes the tick past 32 bits
};

// Filled once, at the first failure; the walk stops there. Offsets are in
// the file (junk before the header counted), so that a hex viewer finds them.
struct WalkFailure {
    WalkFault fault = WalkFault::None;
    int track = 0;                // from 0
    std::uint32_t offset = 0;     // first byte of the event (or delta, or chunk header)
    std::uint32_t tick = 0;       // the event's tick; for a delta, the tick it starts from
    std::uint8_t byte = 0;        // the offending status or data byte
    std::uint8_t status = 0;      // F0, F7 or FF for a length fault
    std::uint32_t length = 0;     // the data length a SysEx or meta event announces
    std::uint32_t endOffset = 0;  // where the track chunk (or the file) ends
    bool endOfFile = false;       // the end met is the file's, inside a chunk that claims more
};

// "status byte F4 inside a track" and the like: the fault alone.
std::string walkFaultText(const WalkFailure& failure);

// "track 1, byte 63, tick 481: status byte F4 inside a track".
std::string walkFailureText(const WalkFailure& failure);

}  // namespace vormel::core
