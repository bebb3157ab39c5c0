// Runs the songs of one command on several threads and hands each finished
// song to the caller in the order the songs were given, so that what a
// command prints is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vormel::run {

// How many songs per thread may be started ahead of the first one not yet
// handed on: two, so that while one slow song runs the other threads still
// have songs to go on with, and memory holds that window only.
constexpr std::size_t kWindowPerThread = 2;

// Calls work(i) for every i below count on up to `threads` threads (at least
// one), and done(i) on the calling thread for each i in ascending order, as
// soon as work(i) and every done before it have finished. work must touch
// only what belongs to its own i, and must not throw. While the calling
// thread waits, it calls waiting(i), with i the song it waits for, about ten
// times a second (never, with one thread: it does the work itself). No
// work(j) starts before done(i) has returned for every i at or below
// j - kWindowPerThread * threads, so that at most that many songs are held
// at once however slow one of them is.
void runInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& done,
                const std::function<void(std::size_t)>& waiting = {});

// The threads of the machine, at least 1.
unsigned hardwareThreads();

}  // namespace vormel::run
