// The songs of one command line: how each is checked on a thread of its
// own, what it prints kept until its turn, its exit status, and the lines
// that sum up a command.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adjust/adjust_run.h"
#include "cli/json_lines.h"
#include "cli/rule_selection.h"
#include "run/file_facts.h"
#include "run/run_driver.h"
#include "run/song_list.h"
#include "settings/check_settings.h"
#include "voices/voice_info.h"

namespace vormel::cli {

using run::FailOn;
using run::kExitClean;
using run::kExitFindings;
using run::kExitUsage;

enum class Format { Text, Json, Github, Sarif, Junit };

// How a command reports, beyond the settings of its runs.
struct Reporting {
    Format format = Format::Text;
    FailOn failOn = FailOn::Error;
    bool quiet = false;
    bool summary = false;
    bool dryRun = false;                 // the repairs report, but write no copy
    bool recheck = false;                // the written copy is checked and compared
    bool verbose = false;                // every change of a repair, not the first hundred
    const Baseline* baseline = nullptr;  // findings to leave out, by song
    bool recordBaseline = false;         // keep each song's findings for --write-baseline
    bool html = false;                   // each song's page (--html)
    std::string voiceList;               // the loaded voice info file, for the pages
};

// One song of the command: where it is, what its run printed (kept until
// the songs before it are out, so that output comes in the songs' order:
// its findings, its file line, then those of its re-checked copy), and its
// figures.
struct SongJob {
    run::SongPlace place;
    std::string refusal;  // refused before any run
    std::string out, err;
    FileFigures figures;
    std::optional<FileFigures> copyFigures;      // the re-checked copy's, with --recheck
    std::vector<BaselineEntry> baselineEntries;  // the song's findings, for --write-baseline
    std::string page, copyPage;                  // the pages written (--html); empty when none
    // Cut short by a signal, or never started: it prints nothing, and its
    // runs put no output in place.
    bool interrupted = false;
};

// Frees all a printed song holds. Moved out, not assigned over: a string
// assigned an empty one keeps its buffer, and would keep every song's output.
inline void releaseJob(SongJob& job) {
    std::exchange(job, SongJob());
}

// Checks one song and keeps what it printed and its figures in job. Runs on
// a thread of its own: it touches nothing of the other songs.
void checkSong(SongJob& job, const settings::RunSettings& shared, const voices::VoiceTables* voices,
               const Reporting& reporting, std::atomic<std::uint64_t>& findingsSoFar);

// A file's status and reason, its format, polyphony and counts, from what
// became of its run (run::describeRun). adjusted: the repair of the run, if
// one ran.
void describeRun(FileFigures& figures, const run::RunOutcome& outcome, const core::CheckRun& run,
                 const adjust::AdjustOutcome* adjusted);

using run::exitOf;

// What keeps --recheck from having a song's check and its copy to compare.
std::optional<std::string> recheckProblem(const settings::RunSettings& runSettings, bool dryRun);

// "FILE: STATUS, E errors, W warnings, I infos": all that --quiet prints of a file.
std::string quietLine(const FileFigures& f);

// The lines --statistics ends a text run with: count, number, name and
// message of each rule that fired, most frequent first.
std::string statisticsTable(const CommandFigures& c);

// The table --summary ends a text run with.
std::string summaryTable(const CommandFigures& c);

// The line that tells, on a terminal, how far a long command has come,
// redrawn at most ten times a second.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool on) : err_(err), on_(on) {}
    // A line cleared for other output comes back at the next call after the
    // tenth of a second.
    void show(std::size_t done, std::size_t total, std::uint64_t findings,
              std::string_view checking) {
        if (!on_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - drawn_ < std::chrono::milliseconds(100))
            return;
        err_ << "\r[" << done << "/" << total << "] " << findings << " findings  " << checking
             << "\x1b[K" << std::flush;
        shown_ = true;
        drawn_ = now;
    }
    // Takes the line away, so that other output starts at the line's start.
    void clear() {
        if (shown_)
            err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    std::ostream& err_;
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point drawn_;
};

}  // namespace vormel::cli
