/*
 * Tests setPreferenceField, which writes a FIELD=VALUE text into a PreferenceRecord, and the list
 * of field names. The setter answers std::nullopt on success and a message otherwise, so the two
 * tables check that answer together with the record. Good texts must change the field they name;
 * bad ones must leave the record byte for byte as it was. The last test feeds the listed names
 * back to the setter, so that the two cannot drift apart.
 */
#include "settings/settings_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vormel::settings;

namespace vormel {
namespace {

TEST(SettingsFields, GoodAssignmentsSetTheNamedField) {
    struct Case {
        std::string assignment;
        std::function<bool(const PreferenceRecord&)> holds;
    };
    // The folder cases show that the text is split at its first equals sign, so /a=b/ survives
    // whole, and that a closing slash is added when missing: 254 letters read back as 255
    // characters. An empty folder stays empty and gets no slash.
    const Case cases[] = {
        {"eventMode=2", [](const PreferenceRecord& r) { return r.eventMode == 2; }},
        {"measureFrom=-32768", [](const PreferenceRecord& r) { return r.measureFrom == -32768; }},
        {"reportInAllCases=32767",
         [](const PreferenceRecord& r) { return r.reportInAllCases == 32767; }},
        {"trackSwitches[15]=0",
         [](const PreferenceRecord& r) {
             // Element 14 must still hold its default 1, which shows that writing element 15 did
             // not spill into its neighbour.
             return r.trackSwitches[15] == 0 && r.trackSwitches[14] == 1;
         }},
        {"checkSwitches[0]=0",
         [](const PreferenceRecord& r) {
             return r.checkSwitches[0] == 0 && r.checkSwitches[1] == 1;
         }},
        {"shortDurationTracks=0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,-7",
         [](const PreferenceRecord& r) {
             // Checks both ends of the list: the values go in by position, and the sixteenth, -7,
             // lands in element 15 with its sign kept.
             return r.shortDurationTracks[0] == 0 && r.shortDurationTracks[1] == 1 &&
                    r.shortDurationTracks[15] == -7;
         }},
        {"outputFolder=/tmp/out",
         [](const PreferenceRecord& r) { return outputFolderOf(r) == "/tmp/out/"; }},
        {"outputFolder=/a=b/",
         [](const PreferenceRecord& r) { return outputFolderOf(r) == "/a=b/"; }},
        {"outputFolder=", [](const PreferenceRecord& r) { return outputFolderOf(r).empty(); }},
        {"outputFolder=" + std::string(254, 'a'),
         [](const PreferenceRecord& r) { return outputFolderOf(r).size() == 255; }},
        // The ends of the dialogs' ranges.
        {"polyphonyLimit=0", [](const PreferenceRecord& r) { return r.polyphonyLimit == 0; }},
        {"polyphonyLimit=256", [](const PreferenceRecord& r) { return r.polyphonyLimit == 256; }},
        {"dataTrafficPercent=0",
         [](const PreferenceRecord& r) { return r.dataTrafficPercent == 0; }},
        {"errorLimit=99", [](const PreferenceRecord& r) { return r.errorLimit == 99; }},
        {"shortDuration=480", [](const PreferenceRecord& r) { return r.shortDuration == 480; }},
        {"tempoLow=32", [](const PreferenceRecord& r) { return r.tempoLow == 32; }},
        {"tempoHigh=240", [](const PreferenceRecord& r) { return r.tempoHigh == 240; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        PreferenceRecord r = defaultPreferenceRecord("/cfg/");
        EXPECT_EQ(setPreferenceField(r, c.assignment), std::nullopt);
        EXPECT_TRUE(c.holds(r));
    }
}

TEST(SettingsFields, BadAssignmentsAreUsageErrorsThatChangeNothing) {
    struct Case {
        // A std::string because one case has a NUL inside: the 13 characters of outputFolder= plus
        // a, NUL and b make the length 16. A plain C string would end at the NUL and turn the case
        // into a good assignment.
        std::string assignment;
        const char* want;
    };
    // The messages show which check comes first. An unknown name wins over a bad index, as in
    // polyphony[x]=3, and the 16-bit limits win over the dialog range: 32768 does not fit, while
    // 257 fits but lies outside 0..256. In the list ending in 99999 fifteen good values come
    // first, so a setter that stored values before checking them all would be caught.
    const Case cases[] = {
        {"polyphonyLimit", "expected FIELD=VALUE: \"polyphonyLimit\""},
        {"polyphony=3", "unknown field \"polyphony\""},
        {"PolyphonyLimit=3", "unknown field \"PolyphonyLimit\""},
        {"=3", "unknown field \"\""},
        {"polyphony[x]=3", "unknown field \"polyphony\""},
        {"polyphonyLimit=32768",
         "value \"32768\" does not fit \"polyphonyLimit\" (a whole number -32768..32767)"},
        {"polyphonyLimit=-32769",
         "value \"-32769\" does not fit \"polyphonyLimit\" (a whole number -32768..32767)"},
        {"polyphonyLimit=",
         "value \"\" does not fit \"polyphonyLimit\" (a whole number -32768..32767)"},
        {"polyphonyLimit=12x",
         "value \"12x\" does not fit \"polyphonyLimit\" (a whole number -32768..32767)"},
        {"polyphonyLimit= 12",
         "value \" 12\" does not fit \"polyphonyLimit\" (a whole number -32768..32767)"},
        {"polyphonyLimit=1,2", "\"polyphonyLimit\" takes one value"},
        {"polyphonyLimit[0]=1",
         "bad index in \"polyphonyLimit[0]\": \"polyphonyLimit\" is not an array"},
        {"trackSwitches[16]=1", "bad index in \"trackSwitches[16]\": 0..15"},
        {"trackSwitches[-1]=1", "bad index in \"trackSwitches[-1]\""},
        {"trackSwitches[]=1", "bad index in \"trackSwitches[]\""},
        {"trackSwitches[1=1", "bad index in \"trackSwitches[1\""},
        {"trackSwitches[1]x=1", "bad index in \"trackSwitches[1]x\""},
        {"trackSwitches[1]=1,0", "\"trackSwitches[1]\" takes one value"},
        {"trackSwitches=1,0,1", "\"trackSwitches\" takes 16 values, got 3"},
        {"trackSwitches=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,99999",
         "value \"99999\" does not fit \"trackSwitches\" (a whole number -32768..32767)"},
        {"checkSwitches=1,,1",
         "value \"\" does not fit \"checkSwitches\" (a whole number -32768..32767)"},
        {"outputFolder[0]=x", "bad index in \"outputFolder[0]\": \"outputFolder\" is not an array"},
        {"outputFolder=" + std::string(255, 'a'),
         "value of \"outputFolder\" is longer than 255 characters"},
        {std::string("outputFolder=a\0b", 16), "value of \"outputFolder\" holds a NUL byte"},
        // The ranges of the option dialogs.
        {"polyphonyLimit=257", "value 257 is outside the range of \"polyphonyLimit\" (0..256)"},
        {"dataTrafficPercent=101",
         "value 101 is outside the range of \"dataTrafficPercent\" (0..100)"},
        {"errorLimit=0", "value 0 is outside the range of \"errorLimit\" (1..99)"},
        {"errorLimit=100", "value 100 is outside the range of \"errorLimit\" (1..99)"},
        {"lowVelocity=0", "value 0 is outside the range of \"lowVelocity\" (1..127)"},
        {"shortDuration=481", "value 481 is outside the range of \"shortDuration\" (1..480)"},
        {"tempoLow=31", "value 31 is outside the range of \"tempoLow\" (32..240)"},
        {"tempoHigh=241", "value 241 is outside the range of \"tempoHigh\" (32..240)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        const PreferenceRecord before = defaultPreferenceRecord("/cfg/");
        PreferenceRecord r = before;
        EXPECT_EQ(setPreferenceField(r, c.assignment), std::optional<std::string>(c.want));
        // Comparing raw bytes also covers the fields a case does not name. It works only while the
        // record holds its data in itself; a member owning memory could not be compared this way.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    }
}

TEST(SettingsFields, NamesFollowTheStoredOrder) {
    const auto names = preferenceFieldNames();
    // An ASSERT, because a shorter list must end the test before names[11] is read.
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names.front(), "eventMode");
    EXPECT_EQ(names[11], "outputFolder");
    EXPECT_EQ(names.back(), "reportInAllCases");
    // Each listed name is one the setter knows (arrays answer with their
    // length, ranged fields whose range leaves out 0 with the range).
    for (std::string_view name : names) {
        PreferenceRecord r = defaultPreferenceRecord("/");
        const std::optional<std::string> error = setPreferenceField(r, std::string(name) + "=0");
        // An unknown-field message matches neither accepted wording, so a listed name the setter
        // does not know fails here. The dereference below is reached only on failure, when error
        // is sure to hold a text.
        EXPECT_TRUE(!error || error->ends_with(" values, got 1") ||
                    error->find(" is outside the range of ") != std::string::npos)
            << *error;
    }
}

}  // namespace
}  // namespace vormel
