/*
 * Checks the message boxes and return values of voice loading, first for a directory with no voice
 * file, then for a missing file, then for a good one. The steps share one directory and one
 * observer, so their order matters.
 */
#include "run/voice_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/run_helpers.h"

namespace vormel {
namespace {

using Boxes = std::vector<std::string>;

TEST(VoiceLoading, TellsTheUserWhatFailed) {
    test::TempDir dir;
    auto tables = std::make_unique<voices::VoiceTables>();
    core::MemoryObserver observer;

    EXPECT_FALSE(run::loadStartupVoices(*tables, dir.path(), observer));
    EXPECT_EQ(observer.boxes, Boxes{"ERROR: Set a voice info file.  "});

    // Boxes pile up in the observer, so each step starts from an empty list.
    observer.boxes.clear();
    const std::string missing = dir.file("missing.vif");
    EXPECT_FALSE(run::loadVoiceFile(*tables, missing, observer));
    EXPECT_EQ(observer.boxes, Boxes{"ERROR: Can't open the file.  " + missing});

    observer.boxes.clear();
    test::writeFile(dir.file("b.vif"), "0\t1\t1\tMarker\t1\n");
    EXPECT_TRUE(run::loadStartupVoices(*tables, dir.path(), observer));
    EXPECT_TRUE(run::loadVoiceFile(*tables, dir.file("b.vif"), observer));
    EXPECT_TRUE(observer.boxes.empty());
}

}  // namespace
}  // namespace vormel
