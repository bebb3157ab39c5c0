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

#include "adversarial_songs.h"
#include "core/check_run.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"

namespace {

using namespace vormel::bench;  // the songs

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
