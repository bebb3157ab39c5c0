/*
 * Condenses what a finished run leaves behind into one flat record, then turns that record into an
 * exit status. describeRun must come first, because exitOf looks at nothing but the status, counts
 * and errorFound stored in the record.
 */
#include "run/file_facts.h"

#include "core/walk_failure.h"

namespace vormel::run {

std::string_view statusName(FileStatus status) {
    switch (status) {
        case FileStatus::Checked:
            return "checked";
        case FileStatus::DataError:
            return "data-error";
        case FileStatus::Aborted:
            return "aborted";
        // Leaves the switch so that every path returns; with no default label, a compiler can warn
        // about a new status without a case.
        case FileStatus::Refused:
            break;
    }
    return "refused";
}

// Status and reason are written only when something stopped the file, so facts must arrive freshly
// constructed: a reused record would keep its old failure.
void describeRun(FileFacts& facts, const RunOutcome& outcome, const core::CheckRun& run,
                 const RepairFailure* repair) {
    // In order of what stopped the file first: its header, its walk, its
    // outputs, its repair, the error limit.
    if (!outcome.song.ok()) {
        facts.status = FileStatus::Refused;
        facts.reason = outcome.song.reason();
    } else if (outcome.status == RunStatus::DataError) {
        facts.status = FileStatus::DataError;
        facts.reason = core::walkFailureText(run.failure);
    } else if (outcome.status == RunStatus::Refused) {
        facts.status = FileStatus::Refused;
        facts.reason = "its output " + outcome.refusedPath + " would overwrite the song";
    } else if (outcome.status == RunStatus::OutputFailed || outcome.writeFailed ||
               outcome.infoFileFailed) {
        facts.status = FileStatus::Refused;
        facts.reason = outcome.outputFailure.empty() ? "its output files cannot be written"
                                                     : outcome.outputFailure;
    } else if (repair != nullptr) {
        // The repair reader stops where the walk would: an unreadable song is
        // a data error whichever read it.
        facts.status = repair->unreadable ? FileStatus::DataError : FileStatus::Refused;
        facts.reason = repair->reason;
    } else if (outcome.aborted) {
        facts.status = FileStatus::Aborted;
        facts.reason = "the error limit stopped the run";
    }
    if (outcome.song.ok()) {
        facts.smfFormat = run.results.smfFormat;
        // A file with a data error or an abort still gets its polyphony figures; a refused one
        // leaves them empty.
        if (core::checkOn(run, settings::CheckBit::Polyphony) &&
            facts.status != FileStatus::Refused) {
            facts.maxPolyphony = run.ctx.polyphonyMax;
            facts.maxPolyphonyPosition =
                std::string(core::trimSpaces(run.ctx.polyphonyMaxPosition.data()));
        }
    }
    // Copied whatever the status, so findings made before a failure still count.
    facts.errors = run.report.errorFindings;
    facts.warnings = run.report.warningFindings;
    facts.infos = run.report.infoFindings;
    facts.leftOut = run.report.leftOutFindings;
    facts.inBaseline = run.report.baselineFindings;
    facts.byRule = run.report.findingsByRule;
    facts.errorFound = outcome.errorFound;
}

int exitOf(const FileFacts& facts, FailOn failOn) {
    switch (facts.status) {
        case FileStatus::Refused:
            return kExitUsage;
        case FileStatus::DataError:
            return failOn == FailOn::Never ? kExitClean : kExitFindings;
        case FileStatus::Checked:
        case FileStatus::Aborted:
            break;
    }
    if (failOn == FailOn::Never)
        return kExitClean;
    // Tested apart from the counts: a structure warning can set errorFound while errors is 0, and
    // then even FailOn::Error gives 1.
    if (facts.errorFound)
        return kExitFindings;
    // With errors 0, warnings 1 and errorFound false, Warning gives 1 and Error gives 0.
    if (failOn == FailOn::Warning && (facts.errors > 0 || facts.warnings > 0))
        return kExitFindings;
    return kExitClean;
}

}  // namespace vormel::run
