#include "run/ordered_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vormel::run {

unsigned hardwareThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void runInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& done,
                const std::function<void(std::size_t)>& waiting) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            done(i);
        }
        return;
    }
    const std::size_t size = std::min<std::size_t>(threads, count);
    // Songs done but not yet handed on hold what they print: without a bound a
    // slow song would let the others run ahead and hold the rest of the command.
    const std::size_t window = kWindowPerThread * size;
    std::mutex mutex;
    std::condition_variable finishedOne, room;
    std::vector<char> finished(count, 0);
    std::size_t next = 0;    // the next song a worker takes
    std::size_t handed = 0;  // the songs done(i) has finished with
    const auto worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return next == count || next < handed + window; });
                if (next == count)
                    return;
                i = next++;
            }
            work(i);
            {
                const std::lock_guard lock(mutex);
                finished[i] = 1;
            }
            finishedOne.notify_one();
        }
    };
    std::vector<std::jthread> pool;
    pool.reserve(size);
    for (std::size_t t = 0; t < size; ++t)
        pool.emplace_back(worker);
    for (std::size_t i = 0; i < count; ++i) {
        for (;;) {
            std::unique_lock lock(mutex);
            if (finishedOne.wait_for(lock, std::chrono::milliseconds(100),
                                     [&] { return finished[i] != 0; }))
                break;
            lock.unlock();
            if (waiting)
                waiting(i);
        }
        done(i);
        {
            const std::lock_guard lock(mutex);
            handed = i + 1;
        }
        // All: a worker waiting for room must also wake to see that no song is left.
        room.notify_all();
    }
}

}  // namespace vormel::run
