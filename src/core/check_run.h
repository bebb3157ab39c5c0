// One check run: everything it owns. Several runs may go at once; they share
// only the read-only settings and voice tables they are handed.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "core/check_context.h"
#include "core/event_text_buffer.h"
#include "core/local_date.h"
#include "core/look_ahead.h"
#include "core/output_file.h"
#include "core/run_observer.h"
#include "core/smf_image.h"
#include "core/song_timeline.h"
#include "core/walk_failure.h"
#include "settings/check_settings.h"

namespace vormel::voices {
struct VoiceTables;
}  // namespace vormel::voices

namespace vormel::core {

enum class WalkResult { Success, DataError };

// Reporting state of one run.
struct ReportState {
    bool reportingOn = true;
    bool abortRequested = false;
    std::uint8_t errorCount = 0;
    bool displayFull = false;
    bool writeFailed = false;
    std::uint32_t abortPollCountdown = 1;  // events until the observer is asked again
    // Whether anything reads the MIDI text lines, and the texts of a finding
    // that stands beside the event's line or replaces it (noteReaders). The
    // formatters and checks ask at nearly every event; the answers only
    // change when the display fills. Until noteReaders runs, everything
    // counts as read, which costs time but changes no output.
    bool textLinesRead = true;
    bool findingTextsRead = true;
    bool replacingTextsRead = true;
    // Beyond the flags above: findings that counted as errors, counted even
    // when no error limit applies, whether "Disk Full!" was shown, and the
    // path and reason of the first failed write, which its box names.
    int errorsFound = 0;
    bool diskFullShown = false;
    std::string writeFailure;
    // Findings by the severity of their tags, the display's cap aside.
    int errorFindings = 0;
    int warningFindings = 0;
    int infoFindings = 0;
    // Findings of rules not selected, and those a baseline holds: neither
    // shown nor counted above.
    int leftOutFindings = 0;
    int baselineFindings = 0;
    // The findings counted above, by rule number.
    std::array<int, settings::kRuleNumberLimit> findingsByRule{};

    int findings() const { return errorFindings + warningFindings + infoFindings; }
};

struct FileSet {
    std::string inputPath;
    std::string midiTextPath;
    std::string errorReportPath;
    std::string infoPath;
    std::string pagePath;
    OutputFile midiText;
    OutputFile errorReport;
    OutputFile info;
    // The repaired copy, when the adjust run leaves it to take its name
    // together with the outputs above.
    OutputFile adjustedCopy;
    OutputFile page;
};

struct CheckRun {
    CheckRun(const settings::RunSettings& runSettings, RunObserver& runObserver,
             const voices::VoiceTables* voiceTables = nullptr)
        : settings(runSettings), observer(runObserver), voices(voiceTables) {}
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    const settings::RunSettings& settings;
    RunObserver& observer;
    const voices::VoiceTables* voices;  // null when no voice list is loaded

    CheckContext ctx;
    NoteOffTable noteOff;
    NrpnArrays nrpn;
    Results results;
    SmfImage image;
    ReportState report;
    FileSet files;
    bool infoFileOpen = false;
    DateSource today = &localDate;  // the information file's date
    EventText eventText;            // the dispatcher's text buffer
    LookAheadIndex lookAhead;
    WalkFailure failure;  // why the walk stopped with a data error
    // Filled during the walk when a front end that draws the song sets it;
    // the front end owns it.
    SongTimeline* timeline = nullptr;
};

// Whether a check function is in force for this run.
inline bool checkOn(const CheckRun& run, settings::CheckBit bit) {
    return (run.ctx.runCheckMask & settings::bitOf(bit)) != 0;
}

// An event is examined when it lies in the measure range and its channel is chosen.
inline bool eventSelected(const CheckRun& run) {
    return run.ctx.inMeasureRange != 0 && run.ctx.inChannelSelection != 0;
}

// The run's records are large; keep them off the stack.
inline std::unique_ptr<CheckRun> makeCheckRun(const settings::RunSettings& settings,
                                              RunObserver& observer,
                                              const voices::VoiceTables* voices = nullptr) {
    return std::make_unique<CheckRun>(settings, observer, voices);
}

}  // namespace vormel::core
