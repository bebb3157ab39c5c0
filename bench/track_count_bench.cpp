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
#include "adversarial_songs.h"
#include "core/check_run.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"

namespace {

using vormel::bench::manyTracks;
using vormel::bench::Song;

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
