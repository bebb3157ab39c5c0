/*
 * Checks how a stored preference record is turned into the settings of a run. The first test fixes
 * the result for the default record, the second changes stored values and follows the derived
 * ones, and the last covers an overlong output folder.
 */
#include "settings/check_settings.h"

#include <gtest/gtest.h>

using namespace vormel::settings;

namespace vormel {
namespace {

TEST(CheckSettings, DefaultsGiveTheDocumentedRunSettings) {
    const RunSettings s = buildRunSettings(defaultPreferenceRecord("/cfg/"));
    EXPECT_EQ(s.runMode, RunMode::All);
    // 17 check bits, all on but 7, 9 and 15: 0x17D7F.
    EXPECT_EQ(s.checkMask, 0x1FFFFu & ~((1u << 7) | (1u << 9) | (1u << 15)));
    EXPECT_EQ(s.measureRangeOn, 0);
    EXPECT_EQ(s.trackSelectOn, 0);
    EXPECT_EQ(s.onDisplay, 1);
    EXPECT_EQ(s.outputMidiText + s.outputErrorFile + s.outputInfoFile, 0);
    EXPECT_EQ(s.outputFolder, "/cfg/");
    EXPECT_EQ(s.dataTrafficPercent, 80);
    EXPECT_EQ(s.dataTrafficTicks, 100);
    EXPECT_EQ(s.polyphonyLimit, 32);
    EXPECT_EQ(s.lowVelocity, 10);
    // The error limit of 50, plus 128 because noAbortion is on by default.
    EXPECT_EQ(s.errorControl, 128 + 50);
    EXPECT_EQ(s.shortDuration, 10);
    EXPECT_EQ(s.tempoLow, 32);
    EXPECT_EQ(s.tempoHigh, 240);
}

TEST(CheckSettings, DerivationsFollowTheStoredValues) {
    PreferenceRecord r = defaultPreferenceRecord("/");
    r.eventMode = 0;
    r.allMeasures = 0;
    r.measureFrom = 5;
    // A range that runs backwards still switches the measure range on.
    r.measureTo = 3;
    r.errorLimit = 99;
    r.noAbortion = 0;
    r.shortDuration = 480;
    RunSettings s = buildRunSettings(r);
    EXPECT_EQ(s.runMode, RunMode::AdjustOnly);
    EXPECT_EQ(s.measureRangeOn, 1);
    EXPECT_EQ(s.errorControl, 99);
    EXPECT_EQ(s.shortDuration, 480);
    r.noAbortion = 1;
    r.eventMode = 2;
    s = buildRunSettings(r);
    // 99 + 128: the limit is kept beneath the added flag.
    EXPECT_EQ(s.errorControl, 227);
    EXPECT_EQ(s.runMode, RunMode::Custom);
}

TEST(CheckSettings, OutputFolderIsCutToTheField) {
    PreferenceRecord r = defaultPreferenceRecord(std::string(300, 'a'));
    // 300 characters come back as 255.
    EXPECT_EQ(outputFolderOf(r).size(), 255u);
}

}  // namespace
}  // namespace vormel
