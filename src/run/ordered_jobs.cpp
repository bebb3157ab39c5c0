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
    std::mutex mutex;
    std::condition_variable finishedOne;
    std::vector<char> finished(count, 0);
    std::size_t next = 0;  // the next song a worker takes
    const auto worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard lock(mutex);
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
    const std::size_t size = std::min<std::size_t>(threads, count);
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
    }
}

}  // namespace vormel::run
