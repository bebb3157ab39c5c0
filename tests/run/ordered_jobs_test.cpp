#include "run/ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace vormel::run {
namespace {

TEST(OrderedJobs, HandsEverySongOnOnceInOrder) {
    struct Case {
        const char* name;
        std::size_t count;
        unsigned threads;
    };
    const Case cases[] = {
        {"no song", 0, 4},
        {"one song, many threads", 1, 8},
        {"one thread", 5, 1},
        {"more threads than songs", 3, 8},
        {"many songs past the window", 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<int>> worked(c.count);
        std::vector<std::size_t> handed;
        bool doneBeforeWork = false;
        runInOrder(
            c.count, c.threads, [&](std::size_t i) { ++worked[i]; },
            [&](std::size_t i) {
                doneBeforeWork = doneBeforeWork || worked[i] != 1;
                handed.push_back(i);
            });
        std::vector<std::size_t> want(c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            want[i] = i;
        EXPECT_EQ(handed, want);
        EXPECT_FALSE(doneBeforeWork);
    }
}

// The first song holds on until the window is full; the others are quick, so
// without a bound they would run through the rest of the command meanwhile,
// each holding what it printed.
TEST(OrderedJobs, StartsNoSongPastTheWindowWhileAnEarlierOneRuns) {
    constexpr std::size_t kCount = 60;
    constexpr unsigned kThreads = 3;
    constexpr std::size_t kWindow = kWindowPerThread * kThreads;
    std::mutex mutex;
    std::condition_variable startedOne;
    std::size_t started = 0;
    std::atomic<std::size_t> handed{0};
    std::size_t furthestAhead = 0;  // songs started and not handed on
    runInOrder(
        kCount, kThreads,
        [&](std::size_t i) {
            std::unique_lock lock(mutex);
            furthestAhead = std::max(furthestAhead, i + 1 - handed.load());
            ++started;
            startedOne.notify_all();
            if (i == 0)
                startedOne.wait(lock, [&] { return started >= kWindow; });
        },
        [&](std::size_t i) { handed = i + 1; });
    EXPECT_EQ(started, kCount);
    EXPECT_EQ(furthestAhead, kWindow);
}

}  // namespace
}  // namespace vormel::run
