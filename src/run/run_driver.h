// One check run from a chosen song to its last output: output names and
// files, the walk, the end-of-run checks, adjust passes, settings summary and
// the removal of withdrawn findings.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/check_run.h"

namespace vormel::run {

enum class RunStatus {
    Checked,        // the walk ran (to the end, to the range end, or aborted)
    CannotLoad,     // the song could not be read
    InvalidHeader,  // no valid header: no run starts
    Refused,        // an output would overwrite the input
    OutputFailed,   // an output file could not be created
    DataError,      // the walk met an unreadable event ("File data error.")
    AdjustOnly,     // no check: only the adjust passes ran
};

struct RunOutcome {
    RunStatus status = RunStatus::Checked;
    core::SongLoad song;      // why a song could not be loaded (CannotLoad, InvalidHeader)
    bool errorFound = false;  // a finding counted as an error
    bool aborted = false;
    // The run's output files, and the repaired copy the adjust run leaves in
    // FileSet::adjustedCopy, replace the earlier ones only together and whole;
    // with either flag set none was replaced.
    bool writeFailed = false;     // an output lost lines ("Disk Full!") or could not be renamed
    bool infoFileFailed = false;  // the information file could not be created ("Disk error!")
    bool copyWritten = false;     // the repaired copy left in FileSet::adjustedCopy took its name
    // The observer answered interrupted(): the run stopped and removed its
    // outputs and its copy, shown no box for them and replaced nothing.
    bool interrupted = false;
    std::string refusedPath;  // the output that would have been the input
    // "Cannot create|write PATH: REASON" of the first output that failed
    // (OutputFailed, writeFailed, infoFileFailed); empty when none did.
    std::string outputFailure;
};

// The adjust passes of a finished check; the run driver calls it with the
// input path. Empty when adjusting is not wired (then nothing is adjusted).
// A copy it leaves in run.files.adjustedCopy takes its name with the run's
// outputs (alone, in a run that only adjusts).
using AdjustEntry = std::function<void(core::CheckRun& run)>;

// The song's page (--html) of a run whose walk and other outputs are done,
// written before all of them take their names; outcome is the run's as it
// stands then. The run driver writes what it answers to the page's output.
using PageEntry = std::function<std::string(const core::CheckRun& run, const RunOutcome& outcome)>;

// An output name: folder + the input's file name with its last three
// characters replaced by extension.
std::string outputName(const std::string& inputPath, const std::string& outputFolder,
                       std::string_view extension);
// The output names, with TXT, ERR, INF and html.
void buildOutputNames(core::FileSet& files, const std::string& outputFolder);

// Loads the song, validates its header and, when valid, runs the check.
RunOutcome openSong(core::CheckRun& run, const std::string& path, const AdjustEntry& adjust = {},
                    const PageEntry& page = {});
// The same for a file's bytes in memory; name stands for its path (the run's
// inputPath, from which output names are made). An adjust entry must read
// the song from the same bytes.
RunOutcome openSongBytes(core::CheckRun& run, const std::string& name,
                         std::span<const std::uint8_t> file, const AdjustEntry& adjust = {},
                         const PageEntry& page = {});

// The run proper on a loaded image with a valid header.
RunOutcome startRun(core::CheckRun& run, const AdjustEntry& adjust = {},
                    const PageEntry& page = {});

// Rewrites the closed error report file at reportPath (before the run ends,
// the temporary that becomes the error report) without the lines of withdrawn
// findings, through a copy beside it. A failure counts as a failed write of
// the run's error report.
void purgePendingErrorLines(core::CheckRun& run, const std::string& reportPath);

}  // namespace vormel::run
