// Song files for the adjust tests, spelled byte by byte: each event is given
// with its delta as it is written, so a case can show running status, long
// deltas or a broken chunk exactly. File tests use TempDir of run_helpers.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_helpers.h"
#include "support/smf_builder.h"

namespace vormel::test {

class TrackData {
public:
    // delta in its shortest form, then the event bytes as given.
    TrackData& ev(std::uint32_t delta, std::initializer_list<std::uint8_t> event) {
        appendVarLen(bytes, delta);
        bytes.insert(bytes.end(), event);
        return *this;
    }
    TrackData& ev(std::uint32_t delta, const Bytes& event) {
        appendVarLen(bytes, delta);
        bytes.insert(bytes.end(), event.begin(), event.end());
        return *this;
    }
    TrackData& raw(std::initializer_list<std::uint8_t> any) {
        bytes.insert(bytes.end(), any);
        return *this;
    }
    TrackData& end(std::uint32_t delta = 0) { return ev(delta, {0xFF, 0x2F, 0x00}); }

    Bytes bytes;
};

inline Bytes header(std::uint16_t format, std::uint16_t trackCount, std::uint16_t division) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBigEndian(out, format, 2);
    appendBigEndian(out, trackCount, 2);
    appendBigEndian(out, division, 2);
    return out;
}

inline Bytes chunk(const TrackData& track) {
    Bytes out = {'M', 'T', 'r', 'k'};
    appendBigEndian(out, static_cast<std::uint32_t>(track.bytes.size()), 4);
    out.insert(out.end(), track.bytes.begin(), track.bytes.end());
    return out;
}

inline Bytes smf(std::uint16_t format, std::uint16_t division,
                 const std::vector<TrackData>& tracks) {
    Bytes out = header(format, static_cast<std::uint16_t>(tracks.size()), division);
    for (const TrackData& t : tracks) {
        const Bytes c = chunk(t);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

inline Bytes format0(const TrackData& track, std::uint16_t division = 480) {
    return smf(0, division, {track});
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// writeFile and readFile of run_helpers.h for song bytes; a file that cannot
// be read gives no bytes.
inline void writeFileBytes(const std::string& path, const Bytes& bytes) {
    writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline Bytes readFileBytes(const std::string& path) {
    const std::optional<std::string> text = readFile(path);
    return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

}  // namespace vormel::test
