// libFuzzer target: the adjust reader and writer. Any bytes that read as a
// song are merged, split, written and read again; the second read must give
// the events of the first, in the same merged order, or the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "adjust/event_store.h"
#include "adjust/smf_file.h"

namespace {

using namespace vormel::adjust;

struct EventCopy {
    std::uint32_t tick;
    std::uint32_t trackNumber;
    std::uint8_t status;
    std::vector<std::uint8_t> data;

    bool operator==(const EventCopy&) const = default;
};

// Every track's events in track order: merged, track 0 holds them all; a
// format-0 song may hold several tracks of its own.
std::vector<EventCopy> mergedEvents(const SmfSong& song) {
    std::vector<EventCopy> out;
    for (const SmfTrack& track : song.tracks) {
        for (const SmfEvent& e : track.events.all()) {
            const auto data = eventData(e);
            out.push_back({e.tick, e.trackNumber, statusByte(e), {data.begin(), data.end()}});
        }
    }
    return out;
}

// Prints both event lists before aborting, so that a report shows the difference.
[[noreturn]] void mismatch(const char* what, const std::vector<EventCopy>& expected,
                           const std::vector<EventCopy>& got) {
    std::fprintf(stderr, "adjust round trip: %s\n", what);
    for (const auto* list : {&expected, &got}) {
        std::fprintf(stderr, list == &expected ? "first read:\n" : "second read:\n");
        for (const EventCopy& e : *list) {
            std::fprintf(stderr, "  %u t%u %02X", e.tick, e.trackNumber, e.status);
            for (std::uint8_t b : e.data)
                std::fprintf(stderr, " %02X", b);
            std::fprintf(stderr, "\n");
        }
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = std::make_unique<SmfSong>();
    if (readSongBytes(std::span(data, size), *first) != ReadResult::Ok)
        return 0;
    const std::vector<EventCopy> expected = mergedEvents(*first);
    // A format-1 song is read merged: a merge after a split must give the
    // merged order back. A format-0 song is kept as its one track.
    if (first->fileFormat != 0) {
        if (!splitTracks(*first) || !mergeSongTracks(*first))
            return 0;
        if (const auto again = mergedEvents(*first); again != expected)
            mismatch("split and merge changed the events", expected, again);
    }
    WriteFailure failure{};
    const auto bytes = songBytes(*first, failure);
    if (!bytes)
        return 0;  // a gap beyond four delta bytes cannot be written, by design
    auto second = std::make_unique<SmfSong>();
    if (readSongBytes(*bytes, *second) != ReadResult::Ok)
        mismatch("the written song cannot be read again", expected, {});
    if (const auto got = mergedEvents(*second); got != expected)
        mismatch("the written song reads as other events", expected, got);
    return 0;
}
