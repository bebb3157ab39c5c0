// Writes a generated song to a file, for timing whole commands on it:
//   make_large_song OUTPUT [EVENTS [TRACKS [SEED]]]
// EVENTS defaults to 4000000, TRACKS to 16 and SEED to 1; the same arguments always give the
// same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "song_generator.h"

namespace {

std::optional<unsigned long long> parseCount(const char* text) {
    if (text == nullptr || *text == '\0' || *text == '-')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

int usage() {
    std::fprintf(stderr, "usage: make_large_song OUTPUT [EVENTS [TRACKS [SEED]]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5)
        return usage();
    unsigned long long events = 4000000, tracks = 16, seed = 1;
    const auto take = [&](int i, unsigned long long& field, unsigned long long max) {
        if (argc <= i)
            return true;
        const auto value = parseCount(argv[i]);
        if (!value || *value > max)
            return false;
        field = *value;
        return true;
    };
    // Beyond about 500 million events the song no longer fits 32-bit offsets.
    if (!take(2, events, 500000000ull) || !take(3, tracks, 0xFFFF) || tracks == 0 ||
        !take(4, seed, 0xFFFFFFFF))
        return usage();

    const std::vector<std::uint8_t> song = vormel::bench::generateLargeSong(
        static_cast<std::size_t>(events), static_cast<unsigned>(tracks),
        static_cast<std::uint32_t>(seed));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_large_song: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(song.data(), 1, song.size(), out) == song.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_large_song: %s: write failed\n", argv[1]);
        return 1;
    }
    std::printf("%s: %llu events on %llu tracks, %zu bytes\n", argv[1], events, tracks,
                song.size());
    return 0;
}
