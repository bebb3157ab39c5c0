// Times a catalogue run as a CI gate makes it: SONGS generated songs of EVENTS
// events each (16 tracks, the mix of song_generator.h) below one folder,
// checked by one command (`-r DIR --format json --quiet`) with -j 1 and with
// -j THREADS (default: every core). It prints the wall time of each (median
// of REPEATS), the speed-up and the speed-up per thread. Every song's run is
// single-threaded, so the speed-up is what checking songs side by side gives.
// With "outputs" last, each song also writes its three output files; the
// generated songs draw thousands of findings each, and then the disk's
// throughput, not the processors, sets the pace.
//   batch_bench [SONGS [EVENTS [THREADS [REPEATS [outputs]]]]]
//   (default 1000 songs, 20000 events, every core, 3 repeats)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "run/ordered_jobs.h"
#include "song_generator.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "batch_bench: %s\n", what);
    std::exit(1);
}

// Wall seconds of one whole command, its output kept in memory and dropped.
double timeCommand(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status =
        vormel::cli::runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status == 2)
        fail(("the command failed: " + err.str()).c_str());
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long songs = argc > 1 ? std::atol(argv[1]) : 1000;
    const long events = argc > 2 ? std::atol(argv[2]) : 20000;
    const long threads = argc > 3 ? std::atol(argv[3]) : vormel::run::hardwareThreads();
    const long repeats = argc > 4 ? std::atol(argv[4]) : 3;
    const bool outputs = argc > 5 && std::string(argv[5]) == "outputs";
    if (songs < 1 || songs > 100000 || events < 100 || events > 10000000 || threads < 1 ||
        threads > 1024 || repeats < 1 || repeats > 100) {
        std::fprintf(stderr, "usage: batch_bench [SONGS [EVENTS [THREADS [REPEATS]]]]\n");
        return 2;
    }
    char pattern[] = "/tmp/vormel-batch-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        fail("cannot create a temporary folder");
    const std::string dir = pattern;
    std::filesystem::create_directories(dir + "/songs");
    std::filesystem::create_directories(dir + "/out");
    for (long i = 0; i < songs; ++i) {
        const auto song = vormel::bench::generateLargeSong(static_cast<std::size_t>(events), 16,
                                                           static_cast<std::uint32_t>(i + 1));
        const std::string path = dir + "/songs/S" + std::to_string(100000 + i) + ".MID";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(song.data(), 1, song.size(), f) != song.size())
            fail("cannot write a song");
        std::fclose(f);
    }
    const auto command = [&](long jobs) {
        std::vector<std::string> args = {"vormel", "--no-config", "--set", "noAbortion=1",
                                         "--format", "json", "--quiet", "-o", dir + "/out",
                                         "-j", std::to_string(jobs), "-r", dir + "/songs"};
        if (outputs)
            args.insert(args.end(), {"--text", "--errors", "--info"});
        return args;
    };
    std::vector<double> one, many;
    for (long r = 0; r < repeats; ++r) {
        one.push_back(timeCommand(command(1)));
        many.push_back(timeCommand(command(threads)));
    }
    const double a = median(one), b = median(many);
    std::printf("%ld songs of %ld events%s\n", songs, events,
                outputs ? ", three output files each" : ", no output files");
    std::printf("-j 1:  %8.2f s\n-j %ld: %7.2f s\nspeed-up %.2f on %ld threads (%.2f per thread)\n",
                a, threads, b, a / b, threads, a / b / static_cast<double>(threads));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
