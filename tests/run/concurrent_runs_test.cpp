// Several check runs at once on several threads share only their read-only
// settings: each must give exactly what it gives alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/run_helpers.h"

using namespace vormel::core;
using namespace vormel::run;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::SmfBuilder;
using test::TempDir;

// A song of its own for each run, so that state leaking between runs shows.
test::Bytes songNumber(int n) {
    SmfBuilder song;
    song.track().tempo(500000 + 1000 * n).timeSignature(3 + n % 3, 2, 24, 8).track();
    for (int i = 0; i < 400; ++i) {
        const int note = 40 + (i * 7 + n) % 40;
        song.delta(i % 5).noteOn(n % 16, note).control(n % 16, 7, (i + n) % 128);
        song.delta(60 + n).noteOff(n % 16, note);
    }
    return song.bytes();
}

TEST(ConcurrentRuns, EachRunGivesWhatItGivesAlone) {
    constexpr int kRuns = 6;
    RunSettings settings = test::defaultSettings();
    settings.outputMidiText = 1;
    settings.outputErrorFile = 1;

    std::vector<std::string> alone(kRuns), together(kRuns);
    for (int n = 0; n < kRuns; ++n) {
        const TempDir dir;
        alone[n] = test::runSong(songNumber(n), settings, dir).midiText().value_or("");
    }
    std::vector<std::thread> threads;
    for (int n = 0; n < kRuns; ++n) {
        threads.emplace_back([&, n] {
            const TempDir dir;
            together[n] = test::runSong(songNumber(n), settings, dir).midiText().value_or("");
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int n = 0; n < kRuns; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GT(alone[n].size(), 10000u);
        EXPECT_EQ(together[n], alone[n]);
    }
}

}  // namespace
}  // namespace vormel
