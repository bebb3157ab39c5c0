// Times songs of many tracks through the check run (mode All, the three
// output files on) and the repair reader and writer (read, merge, split,
// write). Both walks keep the tracks in a heap, so a run costs
// events x log(tracks): doubling the events doubles the time (2.00), and
// doubling the tracks of the same events adds only a little. A walk that
// looked at every track for every event would double there too.
// The times are user CPU time, medians of the repeats.
//   track_count_bench [EVENTS [REPEATS]]     (default 400000 events, 3 repeats)
#include <unistd.h>

#include <sys/resource.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adjust/smf_file.h"
#include "core/check_run.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"
#include "song_generator.h"

namespace {

using vormel::bench::detail::putByte;
using vormel::bench::detail::putVarLen;
using Song = std::vector<std::uint8_t>;

void putBigEndian(Song& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        putByte(out, value >> shift);
}

// A format-1 song of `tracks` tracks sharing `events` note events: each
// track plays its notes on its own channel, staggered so that the tracks'
// events interleave in time.
Song manyTracks(std::size_t events, std::size_t tracks) {
    Song song;
    for (const char c : {'M', 'T', 'h', 'd'})
        putByte(song, static_cast<std::uint8_t>(c));
    putBigEndian(song, 6, 4);
    putBigEndian(song, 1, 2);
    putBigEndian(song, static_cast<std::uint32_t>(tracks), 2);
    putBigEndian(song, 480, 2);
    const std::size_t perTrack = events / tracks;
    Song track;
    for (std::size_t t = 0; t < tracks; ++t) {
        track.clear();
        const auto channel = static_cast<std::uint8_t>(t % 16);
        putVarLen(track, static_cast<std::uint32_t>(t % 60));
        for (std::size_t i = 0; i + 1 < perTrack; i += 2) {
            const auto key = static_cast<std::uint8_t>(36 + (i + t) % 48);
            for (std::uint8_t b : {std::uint8_t(0x90 | channel), key, std::uint8_t(100)})
                putByte(track, b);
            putVarLen(track, 60);
            for (std::uint8_t b : {std::uint8_t(0x80 | channel), key, std::uint8_t(64)})
                putByte(track, b);
            putVarLen(track, 60);
        }
        for (const std::uint8_t b : {std::uint8_t(0xFF), std::uint8_t(0x2F), std::uint8_t(0x00)})
            putByte(track, b);
        for (const char c : {'M', 'T', 'r', 'k'})
            putByte(song, static_cast<std::uint8_t>(c));
        putBigEndian(song, static_cast<std::uint32_t>(track.size()), 4);
        song.insert(song.end(), track.begin(), track.end());
    }
    return song;
}

double userSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

double medianOf(int repeats, const std::function<void()>& work) {
    std::vector<double> seconds;
    for (int r = 0; r < repeats; ++r) {
        const double start = userSeconds();
        work();
        seconds.push_back(userSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void fail(const char* what) {
    std::fprintf(stderr, "track_count_bench: %s\n", what);
    std::exit(1);
}

double timeCheck(const Song& song, const std::string& dir, int repeats) {
    const std::string path = dir + "/SONG.MID";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(song.data(), 1, song.size(), file) != song.size())
        fail("cannot write the song");
    std::fclose(file);
    vormel::settings::RunSettings settings =
        vormel::settings::buildRunSettings(vormel::settings::defaultPreferenceRecord(dir + "/"));
    settings.runMode = vormel::settings::RunMode::All;
    settings.outputMidiText = settings.outputErrorFile = settings.outputInfoFile = 1;
    settings.errorControl = 0x80;  // no error limit: the whole song is walked
    return medianOf(repeats, [&] {
        vormel::core::MemoryObserver observer;
        auto run = vormel::core::makeCheckRun(settings, observer);
        const auto outcome = vormel::run::openSong(*run, path);
        if (outcome.status != vormel::run::RunStatus::Checked || outcome.aborted)
            fail("the run did not check the whole song");
    });
}

double timeRepair(const Song& song, int repeats) {
    return medianOf(repeats, [&] {
        vormel::adjust::SmfSong read;
        if (vormel::adjust::readSongBytes(song, read) != vormel::adjust::ReadResult::Ok ||
            !vormel::adjust::songBytes(read))
            fail("the repair reader refused the song");
    });
}

}  // namespace

int main(int argc, char** argv) {
    const long events = argc > 1 ? std::atol(argv[1]) : 400000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (events < 10000 || events > 50000000 || repeats < 1 || repeats > 100) {
        std::fprintf(stderr,
                     "usage: track_count_bench [EVENTS (10000-50000000) [REPEATS (1-100)]]\n");
        return 2;
    }
    char pattern[] = "/tmp/vormel-tracks-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        fail("cannot create a temporary folder");
    const std::string dir = pattern;
    const auto n = static_cast<std::size_t>(events);
    struct Pair {
        const char* name;
        Song a, b;
    };
    const Pair pairs[] = {
        {"N events on 400 tracks, then 2N", manyTracks(n, 400), manyTracks(2 * n, 400)},
        {"N events on 400 tracks, then 800", manyTracks(n, 400), manyTracks(n, 800)},
        {"32767 empty tracks, then 65535", manyTracks(0, 32767), manyTracks(0, 65535)},
    };
    std::printf("%-36s %-7s %12s %12s %7s\n", "songs (user CPU time)", "walk", "first", "second",
                "ratio");
    for (const Pair& p : pairs) {
        const double checkA = timeCheck(p.a, dir, repeats), checkB = timeCheck(p.b, dir, repeats);
        std::printf("%-36s %-7s %9.1f ms %9.1f ms %7.2f\n", p.name, "check", checkA * 1e3,
                    checkB * 1e3, checkB / checkA);
        const double repairA = timeRepair(p.a, repeats), repairB = timeRepair(p.b, repeats);
        std::printf("%-36s %-7s %9.1f ms %9.1f ms %7.2f\n", "", "repair", repairA * 1e3,
                    repairB * 1e3, repairB / repairA);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
