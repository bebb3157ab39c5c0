/*
 * Turns the record of a stopped walk into one line of English. walkFailureText puts track, byte
 * and tick in front of the reason that walkFaultText picks by fault kind. Each reason reads just
 * the fields that belong to its fault, so those must be filled in beforehand.
 */
#include "core/walk_failure.h"

#include <cstdio>

namespace vormel::core {

namespace {

std::string hexByte(std::uint8_t b) {
    // Two hex digits and the closing null, enough for any byte: 0x0A gives "0A".
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// " the end of its track chunk at byte N", or of the file when the chunk
// claims bytes the file does not hold.
std::string endText(const WalkFailure& f) {
    return std::string(f.endOfFile ? "the end of the file" : "the end of its track chunk") +
           " at byte " + std::to_string(f.endOffset);
}

const char* eventKind(std::uint8_t status) {
    // Asked for length faults alone, whose status is F0, F7 or FF, so what is not FF is SysEx.
    return status == 0xFF ? "meta event" : "SysEx";
}

}  // namespace

std::string walkFaultText(const WalkFailure& f) {
    switch (f.fault) {
        case WalkFault::None:
            // Leaves the switch for the general sentence at the end, which also serves a value
            // outside the enumeration. With no default label, compilers can warn about an
            // enumerator without a case.
            break;
        case WalkFault::StatusByte:
            return "status byte " + hexByte(f.byte) + " inside a track";
        case WalkFault::NoRunningStatus:
            return "data byte " + hexByte(f.byte) + " with no running status";
        case WalkFault::EventPastEnd:
            return "event runs past " + endText(f);
        case WalkFault::DataPastEnd:
            return std::string(eventKind(f.status)) + " length " + std::to_string(f.length) +
                   " runs past " + endText(f);
        case WalkFault::LengthTooLong:
            return std::string(eventKind(f.status)) + " length field longer than 4 bytes";
        case WalkFault::DeltaTooLong:
            return "delta time longer than 4 bytes";
        case WalkFault::DeltaPastEnd:
            return "delta time runs past " + endText(f);
        case WalkFault::NoEventAfterDelta:
            return "no event after the delta time: " +
                   std::string(f.endOfFile ? "the file" : "its track chunk") + " ends at byte " +
                   std::to_string(f.endOffset);
        case WalkFault::TickOverflow:
            return "delta time takes the tick past 4294967295";
    }
    return "event cannot be read";
}

std::string walkFailureText(const WalkFailure& f) {
    return "track " + std::to_string(f.track) + ", byte " + std::to_string(f.offset) + ", tick " +
           std::to_string(f.tick) + ": " + walkFaultText(f);
}

}  // namespace vormel::core
