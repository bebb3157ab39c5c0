// Generates large, valid format-1 songs for timing the check run: a deterministic mix of the
// event kinds real songs carry, written straight into one byte vector so that millions of
// events take a fraction of a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// GCC 12 sees the generator's first insert into its freshly reserved vector as an overflow
// (a false positive of its inlined memcpy bounds); the warnings are silenced here only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

namespace vormel::bench {

namespace detail {

// xorshift32: small, fast and the same on every platform, so a seed names one song.
struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

inline void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
    if (value >= (1u << 21))
        out.push_back(static_cast<std::uint8_t>(0x80 | (value >> 21)));
    if (value >= (1u << 14))
        out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> 14) & 0x7F)));
    if (value >= (1u << 7))
        out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> 7) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

inline void putByte(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
}

// One track: its channel, the running status and the keys now sounding (at most 8, released
// oldest first, so look-ahead scans for a note-off stay short).
struct TrackWriter {
    std::vector<std::uint8_t>& out;
    Random& random;
    std::uint8_t channel;
    bool conductor;
    std::uint8_t runningStatus = 0;
    std::uint8_t sounding[8] = {};
    unsigned soundingCount = 0;

    // Half the deltas are 0; most others fit one byte, some take two, a few three.
    std::uint32_t nextDelta() {
        const std::uint32_t r = random.below(1000);
        if (r < 500)
            return 0;
        if (r < 850)
            return 1 + random.below(60);
        if (r < 980)
            return 61 + random.below(400);
        if (r < 999)
            return 461 + random.below(3000);
        return 16384 + random.below(4000);
    }

    // Status byte only when it differs from the last one: running status throughout.
    void channelEvent(std::uint8_t kind, std::uint32_t data1, std::uint32_t data2, bool twoData) {
        const std::uint8_t status = static_cast<std::uint8_t>(kind | channel);
        if (status != runningStatus)
            putByte(out, status);
        runningStatus = status;
        putByte(out, data1 & 0x7F);
        if (twoData)
            putByte(out, data2 & 0x7F);
    }

    bool isSounding(std::uint8_t key) const {
        for (unsigned i = 0; i < soundingCount; ++i)
            if (sounding[i] == key)
                return true;
        return false;
    }

    void noteEvent() {
        const bool release = soundingCount == 8 || (soundingCount > 0 && random.below(2) == 0);
        if (release) {
            const std::uint8_t key = sounding[0];
            for (unsigned i = 1; i < soundingCount; ++i)
                sounding[i - 1] = sounding[i];
            --soundingCount;
            // Mostly note-on with velocity 0, which keeps the running status going.
            if (random.below(4) == 0)
                channelEvent(0x80, key, 64, true);
            else
                channelEvent(0x90, key, 0, true);
            return;
        }
        // A key that is already sounding moves up, so no key is struck twice.
        std::uint8_t key = static_cast<std::uint8_t>(36 + random.below(60));
        while (isSounding(key))
            key = static_cast<std::uint8_t>(key == 95 ? 36 : key + 1);
        sounding[soundingCount++] = key;
        channelEvent(0x90, key, 20 + random.below(108), true);
    }

    // Short: a two-byte multi-part parameter change of this track's part. Long (a two-byte
    // length): a non-commercial message of bodyLength bytes.
    void sysex(bool isLong) {
        putByte(out, 0xF0);
        if (isLong) {
            const std::uint32_t bodyLength = 130 + random.below(200);
            putVarLen(out, bodyLength);
            putByte(out, 0x7D);
            for (std::uint32_t i = 1; i + 1 < bodyLength; ++i)
                putByte(out, (i * 7u) & 0x7F);
        } else {
            const std::uint8_t body[] = {0x43, 0x10, 0x4C, 0x08, channel, 0x09, 0x04, 0x00};
            putVarLen(out, sizeof body + 1);
            out.insert(out.end(), body, body + sizeof body);
        }
        putByte(out, 0xF7);
        runningStatus = 0;  // readers differ on whether system events cancel it; always resend
    }

    void meta(std::uint8_t type, const std::uint8_t* data, std::uint32_t length) {
        putByte(out, 0xFF);
        putByte(out, type);
        putVarLen(out, length);
        out.insert(out.end(), data, data + length);
        runningStatus = 0;
    }

    void event() {
        putVarLen(out, nextDelta());
        const std::uint32_t r = random.below(1000);
        if (r < 600) {
            noteEvent();
        } else if (r < 800) {
            static constexpr std::uint8_t kControllers[] = {1, 7, 10, 11, 64, 71, 74, 91, 93};
            channelEvent(0xB0, kControllers[random.below(sizeof kControllers)], random.below(128),
                         true);
        } else if (r < 920) {
            channelEvent(0xE0, random.below(128), random.below(128), true);
        } else if (r < 960) {
            channelEvent(0xC0, random.below(128), 0, false);
        } else if (r < 975) {
            channelEvent(0xD0, random.below(128), 0, false);
        } else if (r < 985) {
            sysex(random.below(20) == 0);
        } else if (conductor && r < 990) {
            const std::uint32_t tempo = 300000 + random.below(400000);
            const std::uint8_t data[] = {static_cast<std::uint8_t>(tempo >> 16),
                                         static_cast<std::uint8_t>(tempo >> 8),
                                         static_cast<std::uint8_t>(tempo)};
            meta(0x51, data, 3);
        } else {
            static constexpr std::uint8_t kText[] = "bench marker text";
            meta(0x01, kText, 1 + random.below(sizeof kText - 1));
        }
    }
};

}  // namespace detail

// eventCount events (End of Track not counted) spread evenly over `tracks` tracks; track i
// uses channel i % 16, and only track 0 carries tempo changes.
inline std::vector<std::uint8_t> generateLargeSong(std::size_t eventCount, unsigned tracks = 16,
                                                   std::uint32_t seed = 1) {
    if (tracks == 0)
        tracks = 1;
    if (tracks > 0xFFFF)
        tracks = 0xFFFF;
    std::vector<std::uint8_t> out;
    out.reserve(14 + tracks * 12u + eventCount * 4u);
    const std::uint8_t header[] = {'M',
                                   'T',
                                   'h',
                                   'd',
                                   0,
                                   0,
                                   0,
                                   6,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(tracks >> 8),
                                   static_cast<std::uint8_t>(tracks),
                                   0x01,
                                   0xE0};
    out.insert(out.end(), header, header + sizeof header);

    detail::Random random{seed == 0 ? 0x9E3779B9u : seed};  // xorshift must not start at 0
    for (unsigned t = 0; t < tracks; ++t) {
        const std::size_t count = eventCount / tracks + (t < eventCount % tracks ? 1 : 0);
        out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const std::size_t start = out.size();
        detail::TrackWriter writer{out, random, static_cast<std::uint8_t>(t % 16), t == 0};
        for (std::size_t i = 0; i < count; ++i)
            writer.event();
        out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
        const std::size_t length = out.size() - start;
        for (int b = 0; b < 4; ++b)
            out[start - 4 + static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(length >> (24 - 8 * b));
    }
    return out;
}

}  // namespace vormel::bench

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
