// Times whole check runs (mode All, the three output files on) on songs made to defeat
// look-ahead scans of the rest of a track, at N and 2N events: note-ons that are never
// released, bank selects that no program change follows, a controller on the tick of
// every note-on, and master-volume parameter changes that no fade scan stops at. A run that
// rescanned the track per question would grow with the square of the song; the ratio of the two
// times shows the growth (2.00 is linear). The times are the run's user CPU time, with the outputs
// of the run before removed: the output of the larger songs runs to hundreds of megabytes, and the
// kernel's work on the page cache (writing back, freeing a replaced file) would otherwise move the
// figures with the machine's memory.
//   lookahead_bench [EVENTS [REPEATS]]     (default 400000 events, 3 repeats; median)
#include <unistd.h>

#include <sys/resource.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/check_run.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"
#include "song_generator.h"

namespace {

using vormel::bench::detail::putByte;
using vormel::bench::detail::putVarLen;
using Song = std::vector<std::uint8_t>;

// Byte by byte: GCC 12 takes a range insert into a growing vector for an overflow.
void append(Song& out, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        out.push_back(b);
}

void putBigEndian(Song& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        putByte(out, value >> shift);
}

// A format-0 song at division 480 of one track: a time signature, then what body writes.
Song oneTrackSong(const std::function<void(Song&)>& body) {
    Song track;
    append(track, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    body(track);
    append(track, {0x00, 0xFF, 0x2F, 0x00});
    Song song;
    append(song, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});
    putBigEndian(song, 480, 2);
    append(song, {'M', 'T', 'r', 'k'});
    putBigEndian(song, static_cast<std::uint32_t>(track.size()), 4);
    for (std::uint8_t b : track)
        song.push_back(b);
    return song;
}

// Note-ons across the keys of one channel, never released.
Song unreleasedNotes(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        for (std::size_t i = 0; i < events; ++i) {
            putVarLen(t, 10);
            append(t, {0x90, static_cast<std::uint8_t>(24 + i % 80), 100});
        }
    });
}

// Bank selects with no program change after them, and one note at the end.
Song unansweredBankSelects(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        for (std::size_t i = 0; i < events; ++i) {
            putVarLen(t, 10);
            append(t, {0xB0, static_cast<std::uint8_t>(i % 2 ? 32 : 0), 0});
        }
        append(t, {0x0A, 0x90, 60, 100, 0x60, 0x80, 60, 64});
    });
}

// Pairs of a controller and a note-on at one tick, the note released 100 ticks later.
Song controllerOnEveryNote(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        for (std::size_t i = 0; i + 3 <= events; i += 3) {
            const std::uint8_t key = static_cast<std::uint8_t>(36 + i % 48);
            append(t, {0x0A, 0xB0, 10, 64, 0x00, 0x90, key, 100, 0x64, 0x80, key, 64});
        }
    });
}

double userSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// RQ master-volume parameter changes with a two-byte length field: each is
// checked as a master volume and asks whether a fade-out follows, but the
// fades count only those of a one-byte length, so a scan of the rest of the
// track would read to its end.
Song masterVolumeParameters(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        append(t, {0x00, 0x90, 60, 100});
        for (std::size_t i = 0; i < events; ++i) {
            putVarLen(t, 10);
            append(t, {0xF0, 0x80, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 100, 0xF7});
        }
    });
}

// Median user CPU seconds of a whole check run of the song, written to dir, with every output on.
double timeRun(const Song& song, const std::string& dir, int repeats) {
    const std::string path = dir + "/SONG.MID";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(song.data(), 1, song.size(), file) != song.size()) {
        std::fprintf(stderr, "lookahead_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
    vormel::settings::PreferenceRecord record =
        vormel::settings::defaultPreferenceRecord(dir + "/");
    vormel::settings::RunSettings settings = vormel::settings::buildRunSettings(record);
    settings.runMode = vormel::settings::RunMode::All;
    settings.outputMidiText = settings.outputErrorFile = settings.outputInfoFile = 1;
    settings.errorControl = 0x80;  // no error limit: the whole song is walked
    std::vector<double> seconds;
    for (int r = 0; r < repeats; ++r) {
        vormel::core::MemoryObserver observer;
        auto run = vormel::core::makeCheckRun(settings, observer);
        for (const char* output : {"/SONG.TXT", "/SONG.ERR", "/SONG.INF"})
            std::remove((dir + output).c_str());
        const double start = userSeconds();
        const vormel::run::RunOutcome outcome = vormel::run::openSong(*run, path);
        seconds.push_back(userSeconds() - start);
        if (outcome.status != vormel::run::RunStatus::Checked || outcome.aborted) {
            std::fprintf(stderr, "lookahead_bench: the run did not check the whole song\n");
            std::exit(1);
        }
    }
    return median(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const long events = argc > 1 ? std::atol(argv[1]) : 400000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (events < 1000 || events > 50000000 || repeats < 1 || repeats > 100) {
        std::fprintf(stderr, "usage: lookahead_bench [EVENTS (1000-50000000) [REPEATS (1-100)]]\n");
        return 2;
    }
    char pattern[] = "/tmp/vormel-lookahead-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "lookahead_bench: cannot create a temporary folder\n");
        return 1;
    }
    const std::string dir = pattern;
    struct Kind {
        const char* name;
        Song (*make)(std::size_t);
    };
    const Kind kinds[] = {
        {"note-ons never released", unreleasedNotes},
        {"bank selects, no program change", unansweredBankSelects},
        {"controller on every note-on tick", controllerOnEveryNote},
        {"master-volume parameter changes", masterVolumeParameters},
    };
    const auto n = static_cast<std::size_t>(events);
    std::printf("%-34s %12s %12s %8s\n", "song (user CPU time of a run)", "N events", "2N events",
                "2N / N");
    for (const Kind& k : kinds) {
        const double single = timeRun(k.make(n), dir, repeats);
        const double twice = timeRun(k.make(2 * n), dir, repeats);
        std::printf("%-34s %10.1f ms %10.1f ms %8.2f\n", k.name, single * 1e3, twice * 1e3,
                    twice / single);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
