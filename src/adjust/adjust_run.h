// One adjust run: reads the song again, applies the chosen repair passes in
// their fixed order and writes a corrected copy when one of them changed it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/repair_report.h"
#include "core/output_file.h"
#include "core/run_observer.h"
#include "core/walk_failure.h"
#include "settings/check_settings.h"

namespace vormel::adjust {

enum class AdjustStatus {
    NothingToDo,  // no repair chosen; the song was not read
    Unchanged,    // the chosen repairs found nothing to change; nothing written
    Written,      // the corrected copy is at outputPath
    Pending,      // the whole corrected copy waits in AdjustOptions::pendingCopy
    DryRun,       // the repairs changed the song; asked not to, nothing written
    InMemory,     // the corrected copy's bytes are in AdjustOptions::copyBytes
    Failed,       // unreadable song, no memory, or no copy could be written
    Interrupted,  // the observer answered interrupted(): stopped, no copy left
};

struct AdjustOutcome {
    AdjustStatus status = AdjustStatus::NothingToDo;
    std::string outputPath;  // set when Written, Pending or DryRun
    // Where and why the song could not be read, when that made it fail.
    core::WalkFailure readFailure;
    // Why it failed, for a file's status: the copy's "Cannot create|write
    // PATH: REASON", or the text its message box showed.
    std::string failure = {};
    // What each pass that ran to its end changed, whatever became of the copy.
    RepairReport report = {};
};

struct AdjustOptions {
    // Off: the passes run and report, and no copy is written (outputPath
    // still names where it would go).
    bool writeCopy = true;
    // Set: the copy is written to this file and left as its temporary, for
    // the caller to give it its name together with the song's other outputs
    // (or to discard it with them). Null: the copy takes its name at once.
    core::OutputFile* pendingCopy = nullptr;
    // Set: the song is read from these bytes of its file, not from inputPath
    // (which still names the copy).
    std::optional<std::span<const std::uint8_t>> songBytes = std::nullopt;
    // Set: the copy's bytes go here and no file is written.
    std::vector<std::uint8_t>* copyBytes = nullptr;
};

inline constexpr std::string_view kOutputIsInputText = "Output file is the input file!";

// The passes' names, in the order they run: the command line chooses them by
// these, and the report names each change's pass by them.
inline constexpr std::string_view kPassNames[] = {
    "multiple-notes", "control-note-on", "control-same-tick",
    "sysex-device",   "master-volume",   "end-of-exclusive",
};

// Whether the settings choose any repair pass.
bool anyPassChosen(const settings::RunSettings& run);

// Switches on the record's repair passes of a list as --adjust takes it:
// names of kPassNames, or "all", comma-separated. Empty on success; else the
// unknown name (the passes named before it are switched on).
std::optional<std::string> choosePasses(settings::PreferenceRecord& record, std::string_view list);

// The input itself is only read. Failures are told through message boxes of
// the observer; a song that cannot be opened fails without one.
AdjustOutcome runAdjust(const std::string& inputPath, const settings::RunSettings& run,
                        core::RunObserver& observer, const AdjustOptions& options = {});

// The corrected copy's name: "$" after the base name (before the last "."),
// whose first character is dropped when it has 8. Characters are code points
// of a name that is valid UTF-8, bytes of any other.
std::string adjustedFileName(std::string_view fileName);
// outputFolder (a '/' is added when missing) and the adjusted name of the
// input path's last component.
std::string adjustedSongPath(std::string_view inputPath, std::string_view outputFolder);

}  // namespace vormel::adjust
