// What became of one file's check, as every front end tells it: its status
// and why, its header's format, its findings by severity, its maximum
// polyphony, and the exit status they give. One mapping for every way a file
// can fail, so that the command line and the library agree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/check_run.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"

namespace vormel::run {

enum class FileStatus { Checked, DataError, Aborted, Refused };

// "checked", "data-error", "aborted", "refused".
std::string_view statusName(FileStatus status);

struct FileFacts {
    FileStatus status = FileStatus::Checked;
    std::string reason;            // empty when checked
    std::optional<int> smfFormat;  // none when the header was not read
    int errors = 0, warnings = 0, infos = 0;
    int leftOut = 0;                                       // findings of rules not selected
    int inBaseline = 0;                                    // findings the baseline holds
    std::array<int, settings::kRuleNumberLimit> byRule{};  // the counted ones, by rule
    bool errorFound = false;  // a finding counted as an error (some warnings of structure do)
    std::optional<int> maxPolyphony;  // none when not counted
    std::string maxPolyphonyPosition;
};

// What a failed repair of the run leaves for the file's status: why, and
// whether it was the song's bytes the repair reader could not read.
struct RepairFailure {
    std::string_view reason;
    bool unreadable = false;
};

// The facts of a file from what became of its run; repair: set when the
// run's repair failed.
void describeRun(FileFacts& facts, const RunOutcome& outcome, const core::CheckRun& run,
                 const RepairFailure* repair);

enum class FailOn { Error, Warning, Never };

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

// A file's exit status under --fail-on: 2 for a file that could not be
// checked or whose outputs could not be written, whatever the option.
int exitOf(const FileFacts& facts, FailOn failOn);

}  // namespace vormel::run
