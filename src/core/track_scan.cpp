/*
 * Reads one event through stepTrackEvent and copies its bytes to the caller, moving the caller's
 * reader and running status only on success.
 */
#include "core/track_scan.h"

#include <algorithm>

namespace vormel::core {

bool scanEvent(ByteReader& reader, std::uint8_t& runningStatus, std::span<std::uint8_t> buffer,
               ScannedEvent& out) {
    ByteReader r = reader;
    std::uint8_t running = runningStatus;
    TrackStep step;
    if (!stepTrackEvent(r, running, step))
        return false;
    if (!buffer.empty()) {
        buffer[0] = step.status;
        // A longer event is cut here, but out.length stays whole: 10 bytes into a buffer of 4 copy
        // 4 and report 10.
        const std::size_t copy = std::min<std::size_t>(step.bodyLength, buffer.size() - 1);
        for (std::size_t i = 0; i < copy; ++i)
            buffer[i + 1] = step.body[i];
    }
    out.delta = step.delta;
    out.length = step.bodyLength + 1;
    out.consumed = static_cast<std::uint32_t>(r.position() - reader.position());
    out.status = step.status;
    runningStatus = running;
    reader = r;
    return true;
}

}  // namespace vormel::core
