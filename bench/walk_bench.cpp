// Times the check run's hot path on generated format-1 songs of 1 and 4 million events:
// loading (the song read back from a temporary file and its header checked), the merged walk
// with a step that only reads each event the way the event listing does, and the real check
// walk with its dispatcher. The time per event of the two sizes shows whether the walk grows
// linearly with the song.
//   walk_bench [REPEATS]     (default 5; each figure is the median of the repeats)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/check_context.h"
#include "core/event_readers.h"
#include "core/reporting.h"
#include "core/smf_image.h"
#include "core/track_merge.h"
#include "run/dispatcher.h"
#include "settings/check_settings.h"
#include "song_generator.h"

namespace {

using namespace vormel::core;
using namespace vormel::settings;
using Clock = std::chrono::steady_clock;

constexpr unsigned kTracks = 16;
constexpr std::uint32_t kSeed = 1;

// What the read-only step saw; printed so that the walk cannot be optimised away and so that
// both walks can be seen to cover the whole song.
struct ReadTally {
    std::uint64_t events = 0;
    std::uint64_t checksum = 0;
};

// Reads every event of the current track at the current tick with the shared reader, as the
// event listing does, and only adds its bytes to a checksum.
WalkResult readTrackEvents(CheckRun& run, void* user) {
    ReadTally& tally = *static_cast<ReadTally*>(user);
    do {
        EventBytes event;
        if (!readEventBytes(run, event))
            return WalkResult::DataError;
        tally.checksum += event.data()[0] + event.count;
        ++tally.events;
        if (event.endOfTrack) {
            run.ctx.track().active = false;
            return WalkResult::Success;
        }
    } while (continueAtSameTick(run));
    return WalkResult::Success;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool allTracksEnded(const CheckContext& ctx) {
    for (int t = 0; t < ctx.trackCount; ++t)
        if (ctx.tracks[t].active)
            return false;
    return true;
}

struct SizeFigures {
    std::size_t events = 0;
    std::size_t bytes = 0;
    double loadSeconds = 0;
    double mergeSeconds = 0;
    double walkSeconds = 0;
};

// A fresh run on the file: loaded, header checked and reset as the run driver does. The load
// and header check are timed into loadSeconds.
std::unique_ptr<CheckRun> loadRun(const RunSettings& settings, RunObserver& observer,
                                  const std::string& path, double& loadSeconds) {
    auto run = makeCheckRun(settings, observer);
    const Clock::time_point start = Clock::now();
    if (loadSmfImage(path, run->image) != LoadStatus::Ok)
        return nullptr;
    if (parseHeader(run->image, run->ctx, run->results) != HeaderStatus::Valid)
        return nullptr;
    loadSeconds = secondsSince(start);
    run->files.inputPath = path;
    startReporting(*run);
    resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    return run;
}

bool measure(std::size_t eventCount, int repeats, const RunSettings& settings,
             const std::string& path, SizeFigures& out) {
    const std::vector<std::uint8_t> song =
        vormel::bench::generateLargeSong(eventCount, kTracks, kSeed);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(song.data(), 1, song.size(), file) == song.size();
    if (std::fclose(file) != 0 || !written)
        return false;
    out.events = eventCount;
    out.bytes = song.size();

    std::vector<double> load, merge, walk;
    ReadTally tally;
    int findings = 0;
    for (int r = 0; r < repeats; ++r) {
        MemoryObserver observer;
        double loadSeconds = 0;
        auto run = loadRun(settings, observer, path, loadSeconds);
        if (!run)
            return false;
        load.push_back(loadSeconds);
        tally = ReadTally{};
        const Clock::time_point start = Clock::now();
        const WalkResult result = mergeTracks(*run, readTrackEvents, &tally);
        merge.push_back(secondsSince(start));
        // End of Track of every track is an event of the walk but not of the count.
        if (result != WalkResult::Success || !allTracksEnded(run->ctx) ||
            tally.events != eventCount + kTracks) {
            std::fprintf(stderr, "walk_bench: the read-only walk did not cover the song\n");
            return false;
        }
    }
    for (int r = 0; r < repeats; ++r) {
        MemoryObserver observer;
        double loadSeconds = 0;
        auto run = loadRun(settings, observer, path, loadSeconds);
        if (!run)
            return false;
        const Clock::time_point start = Clock::now();
        const WalkResult result = vormel::run::walkSong(*run);
        walk.push_back(secondsSince(start));
        if (result != WalkResult::Success || run->report.abortRequested ||
            !allTracksEnded(run->ctx)) {
            std::fprintf(stderr, "walk_bench: the check walk stopped before the song's end\n");
            return false;
        }
        findings = run->report.errorsFound;
    }
    out.loadSeconds = median(load);
    out.mergeSeconds = median(merge);
    out.walkSeconds = median(walk);
    std::printf("%9zu events, %9zu bytes: checksum %llu, %d findings counted as errors\n",
                eventCount, song.size(), static_cast<unsigned long long>(tally.checksum), findings);
    return true;
}

double nsPerEvent(double seconds, std::size_t events) {
    return seconds * 1e9 / static_cast<double>(events);
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    if (argc > 1) {
        repeats = std::atoi(argv[1]);
        if (repeats < 1 || repeats > 100) {
            std::fprintf(stderr, "usage: walk_bench [REPEATS (1-100)]\n");
            return 2;
        }
    }

    // Default settings, except that nothing may end the walk early: the error limit never
    // aborts (noAbortion) and findings do not go to the display, whose 100-line limit would
    // stop counting them.
    PreferenceRecord record = defaultPreferenceRecord("./");
    record.noAbortion = 1;
    record.onDisplay = 0;
    const RunSettings settings = buildRunSettings(record);

    const char* tmp = std::getenv("TMPDIR");
    std::string path =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/walk_bench_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::fprintf(stderr, "walk_bench: cannot create a temporary file\n");
        return 1;
    }
    close(fd);

    const std::size_t sizes[] = {1000000, 4000000};
    SizeFigures figures[2];
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i)
        ok = measure(sizes[i], repeats, settings, path, figures[i]);
    std::remove(path.c_str());
    if (!ok) {
        std::fprintf(stderr, "walk_bench: the measurement failed\n");
        return 1;
    }

    std::printf(
        "\nmedian of %d runs, %u tracks     load ms   merge ms  ns/event    walk ms  "
        "ns/event\n",
        repeats, kTracks);
    for (const SizeFigures& f : figures)
        std::printf("%9zu events             %10.1f %10.1f %9.1f %10.1f %9.1f\n", f.events,
                    f.loadSeconds * 1e3, f.mergeSeconds * 1e3, nsPerEvent(f.mergeSeconds, f.events),
                    f.walkSeconds * 1e3, nsPerEvent(f.walkSeconds, f.events));
    const auto growth = [&](double SizeFigures::*field) {
        return nsPerEvent(figures[1].*field, figures[1].events) /
               nsPerEvent(figures[0].*field, figures[0].events);
    };
    std::printf(
        "time per event, 4M over 1M:  load %.2f   merge %.2f   walk %.2f  (1.00 = linear)\n",
        growth(&SizeFigures::loadSeconds), growth(&SizeFigures::mergeSeconds),
        growth(&SizeFigures::walkSeconds));
    return 0;
}
