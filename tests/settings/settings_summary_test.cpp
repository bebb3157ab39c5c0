/*
 * Tests the text block that describes the settings of a run. Each test starts from a default
 * PreferenceRecord, turns it into run settings with buildRunSettings and hands those to
 * writeSettingsSummary, so the conversion is tested along with the wording. The first test pins
 * the whole block for untouched defaults. The second changes a few stored fields per case and
 * looks for one exact fragment, which leaves the other lines out of the comparison.
 */
#include "settings/settings_summary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vormel::settings;

namespace vormel {
namespace {

TEST(SettingsSummary, DefaultsGiveTheWholeBlock) {
    // The folder given to defaultPreferenceRecord comes back in the Output Folder line. The
    // comparison is exact, so a new, moved or reworded line, or a bare LF in place of CR LF, fails
    // here.
    EXPECT_EQ(writeSettingsSummary(buildRunSettings(defaultPreferenceRecord("/cfg/"))),
              "<OPTION setting data>\r\n"
              "   Event:all\r\n"
              "   Measures:all\r\n"
              "   Tracks:all\r\n"
              "   Output Folder:/cfg/\r\n"
              "   Output Midi Text File:off\r\n"
              "   Output Error File:off\r\n"
              "   Output Information File:off\r\n"
              "   Delete Multiple Notes:off\r\n"
              "   Adjust Control on same tick:off\r\n"
              "   Adjust Control+NoteOn:off\r\n"
              "   Adjust SysEx Device Number:off\r\n"
              "   Adjust Uni. SysEx. Master Volume:off\r\n"
              "   Adjust End of Exclusive:off\r\n"
              "   Valid sustain on( polyphony check ):off\r\n"
              "   data traffic:80\r\n"
              "   error control:50\r\n"
              "   polyphony:32\r\n"
              "   low velocity:10\r\n"
              "   duration:10\r\n"
              "   NoteOff Velocity Disp Channel Number:off\r\n");
}

TEST(SettingsSummary, LinesFollowTheRunSettings) {
    struct Case {
        const char* name;
        // Edits the stored record and not the run settings, so values go through buildRunSettings
        // just as stored ones would.
        std::function<void(PreferenceRecord&)> change;
        const char* want;  // exact text with the neighbouring line ends
    };
    // Selects custom mode with just the listed checks. The switches are cleared first because
    // defaults may already be on; an empty list leaves none, and the summary then has a line of
    // five spaces where the names would stand.
    const auto only = [](PreferenceRecord& r, std::initializer_list<int> bits) {
        r.eventMode = 2;
        for (auto& s : r.checkSwitches)
            s = 0;
        for (int b : bits)
            r.checkSwitches[b] = 1;
    };
    const Case cases[] = {
        {"custom, polyphony only", [&](PreferenceRecord& r) { only(r, {0}); },
         "\r\n   Event:custom \r\n     Polyphony/\r\n   Measures:all\r\n"},
        {"custom, nothing chosen", [&](PreferenceRecord& r) { only(r, {}); },
         "\r\n   Event:custom \r\n     \r\n   Measures:all\r\n"},
        {"ext. parameter without parameter change",
         [&](PreferenceRecord& r) {
             only(r, {4, 16});
             r.extParameter = 1;
         },
         "\r\n     Timbre/Short Duration/[Ext.] Parameter/\r\n"},
        {"report in all cases follows multiple note on",
         [&](PreferenceRecord& r) {
             // The report text stands between the names of checks 1 and 2, not at the end. The
             // value 2 counts as on here, unlike the output switches below, where only 1 does.
             only(r, {0, 1, 2});
             r.reportInAllCases = 2;
         },
         "\r\n     Polyphony/Multiple Note On/Report in all cases/RQ Initialization/\r\n"},
        {"report in all cases needs multiple note on",
         [&](PreferenceRecord& r) {
             only(r, {0, 2});
             r.reportInAllCases = 1;
         },
         "\r\n     Polyphony/RQ Initialization/\r\n"},
        {"hidden checks never named",
         [&](PreferenceRecord& r) {
             // Three switches are on but a single name is expected, so the other two must leave no
             // trace, not even an empty entry with a slash.
             only(r, {7, 11, 15});
         },
         "\r\n     Note Range(Note Off)/\r\n"},
        {"every named check in order",
         [&](PreferenceRecord& r) {
             r.eventMode = 2;
             for (auto& s : r.checkSwitches)
                 s = 1;
         },
         "\r\n     Polyphony/Multiple Note On/RQ Initialization/Note Range(Note On)/Timbre/"
         "Parameter Change/Data Traffic/Control Change/UJ Message/Low Velocity/Pitch Bend/"
         "Pressure Data/Multiple Control Event/Note Range(Note Off)/Short Duration/\r\n"},
        {"adjust only", [](PreferenceRecord& r) { r.eventMode = 0; },
         "\r\n   Event:adjust only\r\n   Measures:all\r\n"},
        {"measure range",
         [](PreferenceRecord& r) {
             r.allMeasures = 0;
             r.measureFrom = 5;
             r.measureTo = 12;
         },
         "\r\n   Measures:from 5 to 12\r\n"},
        {"negative measures",
         [](PreferenceRecord& r) {
             // measureTo keeps its default, which is why the expected range ends at 9999.
             r.allMeasures = 0;
             r.measureFrom = -3;
         },
         "\r\n   Measures:from -3 to 9999\r\n"},
        {"channels 1 and 10",
         [](PreferenceRecord& r) {
             r.allTracks = 0;
             for (auto& s : r.trackSwitches)
                 s = 0;
             // Channels are shown counting from 1, so elements 0 and 9 print as 1 and 10. Each
             // number is followed by a space, the last one too.
             r.trackSwitches[0] = r.trackSwitches[9] = 1;
         },
         "\r\n   Tracks:1 10 \r\n"},
        {"no channel selected",
         [](PreferenceRecord& r) {
             r.allTracks = 0;
             for (auto& s : r.trackSwitches)
                 s = 0;
         },
         "\r\n   Tracks:\r\n"},
        {"on is exactly 1",
         [](PreferenceRecord& r) {
             r.outputMidiText = 1;
             r.outputErrorFile = 2;
             r.outputInfoFile = -1;
         },
         "\r\n   Output Midi Text File:on\r\n   Output Error File:off\r\n"
         "   Output Information File:off\r\n"},
        {"error control shows the limit only",
         [](PreferenceRecord& r) {
             // noAbortion is set as well to show that it does not alter this line: the limit 99 is
             // still printed.
             r.errorLimit = 99;
             r.noAbortion = 1;
         },
         "\r\n   error control:99\r\n"},
        {"bytes shown unsigned",
         [](PreferenceRecord& r) {
             // Both values show the low byte read as unsigned: -1 prints as 255, and 200 stays 200
             // where a signed byte would give -56.
             r.dataTrafficPercent = 200;
             r.lowVelocity = -1;
         },
         "\r\n   data traffic:200\r\n   error control:50\r\n   polyphony:32\r\n"
         "   low velocity:255\r\n"},
        {"adjust switches",
         [](PreferenceRecord& r) {
             // The switches left off between those turned on would reveal a value printed under
             // the wrong label. Duration and channel number are printed further down, outside this
             // fragment, and have their own case next.
             r.adjustMultipleNotes = r.adjustEndOfExclusive = r.dispChannelNumber = 1;
             r.validSustainOn = 1;
             r.shortDuration = 480;
         },
         "\r\n   Delete Multiple Notes:on\r\n   Adjust Control on same tick:off\r\n"
         "   Adjust Control+NoteOn:off\r\n   Adjust SysEx Device Number:off\r\n"
         "   Adjust Uni. SysEx. Master Volume:off\r\n   Adjust End of Exclusive:on\r\n"
         "   Valid sustain on( polyphony check ):on\r\n"},
        {"duration and channel number",
         [](PreferenceRecord& r) {
             // 480 does not fit in a byte, so a duration cut down to one would print as 224.
             r.shortDuration = 480;
             r.dispChannelNumber = 1;
         },
         "\r\n   duration:480\r\n   NoteOff Velocity Disp Channel Number:on\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceRecord r = defaultPreferenceRecord("/cfg/");
        c.change(r);
        const std::string summary = writeSettingsSummary(buildRunSettings(r));
        // The whole summary is printed on failure, since a failed search alone would not show
        // which line differs.
        EXPECT_NE(summary.find(c.want), std::string::npos) << summary;
    }
}

}  // namespace
}  // namespace vormel
