// The memory of a long command through the built program: what a song
// printed is let go once it is out, so that a command over many songs takes
// no more memory than one over a few.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_peak.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using bench::ChildPeak;
using bench::runChild;
using test::CliBench;
using test::SmfBuilder;

// Volume controllers all at one tick: an error for each after the first, so
// some 400 KB of JSON.
test::Bytes noisySong() {
    SmfBuilder b;
    for (int i = 0; i < 1600; ++i)
        b.control(0, 7, i % 128);
    return b.bytes();
}

// count copies of song in folder below the bench's working folder.
void fillFolder(const CliBench& bench, const std::string& folder, int count,
                const test::Bytes& song) {
    std::filesystem::create_directories(bench.work.file(folder));
    for (int i = 0; i < count; ++i)
        bench.song(folder + "/S" + std::to_string(1000 + i) + ".MID", song);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(CommandMemory, StaysFlatFromTwentySongsToTwoHundred) {
    // The sanitizer's allocator holds freed blocks back on purpose, and its
    // unoptimised program takes a minute over these songs.
    if (kSanitized)
        GTEST_SKIP() << "peak memory is measured in an optimised build";
    const CliBench bench;
    const test::Bytes song = noisySong();
    fillFolder(bench, "few", 20, song);
    fillFolder(bench, "many", 200, song);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + bench.config.path()};
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const auto measure = [&](const std::string& folder) {
            const ChildPeak peak = runChild(VORMEL_CLI_PATH,
                                            {"--no-config", "--set", "noAbortion=1", "--format",
                                             "json", "-j", jobs, "-r", folder},
                                            bench.work.path(), env);
            EXPECT_EQ(peak.exitCode, 1);
            return peak;
        };
        const ChildPeak few = measure("few");
        const ChildPeak many = measure("many");
        ASSERT_GT(many.outBytes, 200u * 300'000u);
        // Output kept per song would add 180 songs' JSON, some 70 MB; the
        // margin leaves room for the allocator's own choices.
        EXPECT_LT(many.maxResidentKiB, few.maxResidentKiB + 16 * 1024)
            << few.maxResidentKiB << " KiB over 20 songs";
    }
}

}  // namespace
}  // namespace vormel
