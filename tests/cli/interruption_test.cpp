// A command line ended by a signal, as the built program: the songs being
// checked stop, their temporaries go, and no output is replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "song_generator.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using test::CliBench;
using test::CliProcess;
using test::CliResult;

// Long enough that a run is still walking well after its outputs were opened.
constexpr std::size_t kLongSongEvents = 1000000;

// The names in the folder that are none of known: the runs' temporaries.
std::vector<std::string> strayNames(const CliBench& bench, const std::vector<std::string>& known) {
    std::vector<std::string> stray;
    for (const std::string& name : bench.work.names())
        if (std::find(known.begin(), known.end(), name) == known.end())
            stray.push_back(name);
    return stray;
}

std::size_t countNaming(const std::vector<std::string>& names, const std::string& part) {
    return static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(),
                      [&](const std::string& n) { return n.find(part) != std::string::npos; }));
}

// A short song, two long ones and a short one: the signal comes while the
// long songs are being checked (both, on two threads; the first, on one).
// The first song finished before it and keeps its outputs; the others keep
// their earlier ones, and the last one never starts.
TEST(CliInterruption, ASignalRemovesTheTemporariesAndReplacesNoOutputOfTheSongsBeingChecked) {
    struct Case {
        int signal;
        const char* name;
        int exitCode;  // 128 + the signal's number, as a shell reports it
        const char* jobs;
        std::vector<std::string> checking;  // the songs being checked when it comes
    };
    const Case cases[] = {
        {SIGINT, "SIGINT", 130, "2", {"B.", "C."}},
        {SIGTERM, "SIGTERM", 143, "2", {"B.", "C."}},
        {SIGHUP, "SIGHUP", 129, "2", {"B.", "C."}},
        {SIGINT, "SIGINT", 130, "1", {"B."}},
    };
    const std::vector<std::uint8_t> longSong = bench::generateLargeSong(kLongSongEvents, 16, 7);
    const std::vector<std::string> earlier = {"B$.MID", "B.ERR", "B.INF", "B.TXT", "C$.MID",
                                              "C.ERR",  "C.INF", "C.TXT", "D.ERR", "D.TXT"};
    std::vector<std::string> known = {"A.ERR", "A.INF", "A.MID", "A.TXT",
                                      "B.MID", "C.MID", "D.MID"};
    known.insert(known.end(), earlier.begin(), earlier.end());
    std::sort(known.begin(), known.end());

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", -j " + c.jobs);
        const CliBench bench;
        bench.song("A.MID", test::cleanSong());
        bench.song("B.MID", longSong);
        bench.song("C.MID", longSong);
        bench.song("D.MID", test::cleanSong());
        for (const std::string& name : earlier)
            test::writeFile(bench.work.file(name), "earlier " + name);

        CliProcess program(bench,
                           {"--no-config", "--quiet", "-j", c.jobs, "--text", "--errors", "--info",
                            "--adjust", "all", "A.MID", "B.MID", "C.MID", "D.MID"});
        // Until each song being checked has its three outputs open.
        const auto allOpen = [&] {
            const std::vector<std::string> stray = strayNames(bench, known);
            return std::all_of(c.checking.begin(), c.checking.end(), [&](const std::string& song) {
                return countNaming(stray, song) >= 3;
            });
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!allOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        // Stopped, the program cannot finish between the look and the signal,
        // which it takes the moment it goes on.
        ASSERT_TRUE(program.stop());
        ASSERT_TRUE(allOpen()) << "the long songs were not being checked";
        ASSERT_TRUE(program.signal(c.signal));
        ASSERT_TRUE(program.resume());
        const std::optional<CliResult> r = program.wait(std::chrono::seconds(60));
        ASSERT_TRUE(r.has_value()) << "the program did not end";

        EXPECT_EQ(r->exitCode, c.exitCode);
        EXPECT_EQ(r->err, "vormel: interrupted by " + std::string(c.name) +
                              "; no output of the songs being checked was replaced\n");
        // The first song's line alone.
        EXPECT_TRUE(r->out.starts_with("A.MID: ")) << r->out;
        EXPECT_EQ(std::count(r->out.begin(), r->out.end(), '\n'), 1) << r->out;
        EXPECT_EQ(bench.work.names(), known);
        for (const std::string& name : earlier)
            EXPECT_EQ(test::readFile(bench.work.file(name)), "earlier " + name) << name;
    }
}

}  // namespace
}  // namespace vormel
