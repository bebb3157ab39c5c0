#include "cli/song_checks.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "adjust/adjust_run.h"
#include "adjust/repair_report.h"
#include "cli/interruption.h"
#include "core/reporting.h"
#include "core/walk_failure.h"
#include "run/song_text.h"

namespace vormel::cli {

using adjust::AdjustOutcome;
using adjust::AdjustStatus;
using adjust::runAdjust;
using settings::RunSettings;
using voices::VoiceTables;

// The worst of all runs is the program's.
int exitCodeOf(const run::RunOutcome& outcome) {
    if (outcome.writeFailed || outcome.infoFileFailed)
        return kExitUsage;
    switch (outcome.status) {
        case run::RunStatus::CannotLoad:
        case run::RunStatus::InvalidHeader:
        case run::RunStatus::Refused:
        case run::RunStatus::OutputFailed:
            return kExitUsage;
        case run::RunStatus::DataError:
            return kExitFindings;
        case run::RunStatus::Checked:
        case run::RunStatus::AdjustOnly:
            break;
    }
    return outcome.errorFound ? kExitFindings : kExitClean;
}

// A run's observer that keeps what the run shows for its song, and counts
// its findings.
namespace {

class SongObserver : public core::RunObserver {
public:
    SongObserver(const Reporting& reporting, SongJob& job, run::SongTextDecoder& decoder,
                 std::atomic<std::uint64_t>& findingsSoFar)
        : reporting_(reporting), job_(job), decoder_(decoder), findingsSoFar_(findingsSoFar) {
        setTakesFindings(reporting.format == Format::Json && !reporting.quiet);
    }
    SongObserver(const SongObserver&) = delete;
    SongObserver& operator=(const SongObserver&) = delete;

    void appendDisplayLine(std::string_view line) override {
        ++lines_;
        if (reporting_.format != Format::Text || reporting_.quiet)
            return;
        if (line.ends_with("\r\n"))
            line.remove_suffix(2);
        job_.out.append(line);
        job_.out.push_back('\n');
    }
    int displayLineCount() const override { return lines_; }
    void clearDisplay() override { lines_ = 0; }
    void messageBox(std::string_view title, std::string_view text, core::MessageIcon) override {
        job_.err.append("vormel: ").append(title).append(": ").append(text).push_back('\n');
    }
    void finding(const core::Finding& f) override {
        job_.out += findingLine(job_.place.song, f, decoder_);
    }
    // Between events: tells the progress line the findings of the run so far,
    // in batches, since one shared counter bumped by every thread at every
    // finding would cost more than the finding.
    bool abortPressed() override {
        if (report_ != nullptr && ++polls_ % kShareEvery == 0)
            share();
        return false;
    }
    // Once a signal came, every run of the song stops and keeps nothing.
    bool interrupted() override {
        if (caughtSignal() != 0)
            job_.interrupted = true;
        return job_.interrupted;
    }
    // The run whose findings this observer tells.
    void watch(const core::ReportState& report) { report_ = &report; }
    void share() {
        if (report_ == nullptr)
            return;
        const auto now = static_cast<std::uint64_t>(report_->findings());
        findingsSoFar_.fetch_add(now - shared_, std::memory_order_relaxed);
        shared_ = now;
    }

private:
    const Reporting& reporting_;
    SongJob& job_;
    run::SongTextDecoder& decoder_;
    std::atomic<std::uint64_t>& findingsSoFar_;
    int lines_ = 0;
    const core::ReportState* report_ = nullptr;
    static constexpr std::uint64_t kShareEvery = 4096;
    std::uint64_t polls_ = 0;
    std::uint64_t shared_ = 0;
};

// The repair report of a song: text lines, or with JSON one object per change
// and one per pass.
std::string repairReportText(const std::string& path, const adjust::RepairReport& report,
                             const Reporting& reporting, run::SongTextDecoder& decoder) {
    std::string text;
    if (reporting.format == Format::Json) {
        if (!reporting.quiet)
            text = repairLines(path, report, decoder);
        return text;
    }
    if (reporting.quiet)
        return text;
    const std::size_t shown =
        reporting.verbose ? std::numeric_limits<std::size_t>::max() : adjust::kChangesShownPerPass;
    for (const std::string& line : adjust::repairReportLines(report, shown))
        text.append(line).push_back('\n');
    return text;
}

}  // namespace

std::optional<std::string> recheckProblem(const RunSettings& runSettings, bool dryRun) {
    if (dryRun)
        return "--recheck checks the adjusted copy, which --dry-run does not write";
    if (runSettings.runMode == settings::RunMode::AdjustOnly)
        return "--recheck compares the song's check with its copy's; it cannot go with "
               "--adjust-only (eventMode=0)";
    if (!adjust::anyPassChosen(runSettings))
        return "--recheck needs an adjust pass (--adjust)";
    return std::nullopt;
}

namespace {

std::string recheckLine(const core::ReportState& song, const core::ReportState& copy) {
    auto pair = [](const char* name, int before, int after) {
        return std::string(name) + " " + std::to_string(before) + " -> " + std::to_string(after);
    };
    return "re-check: " + pair("errors", song.errorFindings, copy.errorFindings) + ", " +
           pair("warnings", song.warningFindings, copy.warningFindings) + ", " +
           pair("infos", song.infoFindings, copy.infoFindings);
}

// Checks the adjusted copy of the song run checked, with the same settings
// and voices, and compares the two when the copy's walk ran to its end. The
// exit status of the copy's check; the song's (songExit) when its check
// wrote no copy. What it prints goes to the song's job.
int recheckCopy(const core::CheckRun& songRun, run::RunStatus songStatus,
                const AdjustOutcome& adjusted, int songExit, SongJob& job,
                const Reporting& reporting, run::SongTextDecoder& decoder) {
    if (adjusted.status != AdjustStatus::Written) {
        // A song that could not be checked has said why already.
        if (songStatus == run::RunStatus::Checked)
            job.err += "vormel: " + songRun.files.inputPath + ": no adjusted copy to re-check\n";
        return songExit;
    }
    songRun.observer.clearDisplay();
    auto copyRun = core::makeCheckRun(songRun.settings, songRun.observer, songRun.voices);
    // No adjust entry: the copy is checked, never repaired again.
    const run::RunOutcome outcome = run::openSong(*copyRun, adjusted.outputPath);
    if (!outcome.song.ok())
        job.err += "vormel: " + adjusted.outputPath + ": " + outcome.song.reason() + "\n";
    if (outcome.status == run::RunStatus::DataError)
        job.err += "vormel: " + adjusted.outputPath + ": " +
                   core::walkFailureText(copyRun->failure) + "\n";
    // Counts of a walk that did not run to its end compare with nothing.
    if (outcome.status == run::RunStatus::Checked && !outcome.aborted) {
        if (reporting.format == Format::Json)
            job.out += recheckObjectLine(songRun.files.inputPath, songRun.report, copyRun->report,
                                         decoder);
        else
            job.out += recheckLine(songRun.report, copyRun->report) + "\n";
    }
    return exitCodeOf(outcome);
}

// The copy waits for the song's outputs: it is written only once all of them
// took their names with it.
void noteCopyInPlace(AdjustOutcome& adjusted, const run::RunOutcome& outcome, SongJob& job) {
    if (adjusted.status != AdjustStatus::Pending || !outcome.copyWritten)
        return;
    adjusted.status = AdjustStatus::Written;
    job.err += "vormel: adjusted song written to " + adjusted.outputPath + "\n";
}

// A file's exit status under --fail-on; a song that could not be checked
// gives 2 whatever the option.
int exitOf(const run::RunOutcome& outcome, const FileFigures& figures, bool adjustFailed,
           FailOn failOn) {
    if (exitCodeOf(outcome) == kExitUsage || adjustFailed)
        return kExitUsage;
    if (failOn == FailOn::Never)
        return kExitClean;
    if (outcome.status == run::RunStatus::DataError || outcome.errorFound)
        return kExitFindings;
    if (failOn == FailOn::Warning && (figures.errors > 0 || figures.warnings > 0))
        return kExitFindings;
    return kExitClean;
}

}  // namespace

void checkSong(SongJob& job, const RunSettings& shared, const VoiceTables* voices,
               const Reporting& reporting, std::atomic<std::uint64_t>& findingsSoFar) {
    run::SongTextDecoder decoder;
    FileFigures& figures = job.figures;
    figures.path = job.place.song;
    const std::string& path = job.place.song;
    if (!job.refusal.empty()) {
        job.err += "vormel: " + path + ": " + job.refusal + "\n";
        figures.status = FileStatus::Refused;
        figures.reason = job.refusal;
        figures.exit = kExitUsage;
        return;
    }
    RunSettings settings = shared;
    settings.outputFolder = job.place.outputFolder;
    if (job.place.belowFolder) {
        std::error_code ec;  // a folder that cannot be made fails the outputs, which say so
        std::filesystem::create_directories(settings.outputFolder, ec);
    }
    SongObserver observer(reporting, job, decoder, findingsSoFar);
    bool adjustFailed = false;
    AdjustOutcome adjusted;
    const run::AdjustEntry adjustSong = [&](core::CheckRun& run) {
        adjusted =
            runAdjust(run.files.inputPath, run.settings, run.observer,
                      {.writeCopy = !reporting.dryRun, .pendingCopy = &run.files.adjustedCopy});
        job.out += repairReportText(path, adjusted.report, reporting, decoder);
        if (adjusted.status == AdjustStatus::DryRun)
            job.err += "vormel: dry run: adjusted song not written (it would be " +
                       adjusted.outputPath + ")\n";
        if (adjusted.status == AdjustStatus::Failed)
            adjustFailed = true;
        // As after a check run's "File data error.": where and why.
        if (adjusted.readFailure.fault != core::WalkFault::None)
            job.err += "vormel: " + run.files.inputPath + ": " +
                       core::walkFailureText(adjusted.readFailure) + "\n";
    };
    auto run = core::makeCheckRun(settings, observer, voices);
    observer.watch(run->report);
    const run::RunOutcome outcome = run::openSong(*run, path, adjustSong);
    if (outcome.interrupted)
        return;
    noteCopyInPlace(adjusted, outcome, job);

    if (!outcome.song.ok()) {
        job.err += "vormel: " + path + ": " + outcome.song.reason() + "\n";
        figures.status = FileStatus::Refused;
        figures.reason = outcome.song.reason();
        // A header that cannot be read is a finding of its own, of the file's structure.
        if (const auto fault = run::headerFault(outcome.song))
            core::reportStructure(*run, fault->message, fault->field, fault->offset, true);
    } else if (outcome.status == run::RunStatus::DataError) {
        // The message box says only "File data error."; this says where and why.
        const std::string why = core::walkFailureText(run->failure);
        job.err += "vormel: " + path + ": " + why + "\n";
        figures.status = FileStatus::DataError;
        figures.reason = why;
    } else if (outcome.status == run::RunStatus::Refused ||
               outcome.status == run::RunStatus::OutputFailed) {
        figures.status = FileStatus::Refused;
        figures.reason = "its output files cannot be written";
    } else if (outcome.aborted) {
        figures.status = FileStatus::Aborted;
        figures.reason = "the error limit stopped the run";
    }
    if (outcome.song.ok()) {
        figures.smfFormat = run->results.smfFormat;
        if (core::checkOn(*run, settings::CheckBit::Polyphony) &&
            figures.status != FileStatus::Refused) {
            figures.maxPolyphony = run->ctx.polyphonyMax;
            figures.maxPolyphonyPosition =
                std::string(core::trimSpaces(run->ctx.polyphonyMaxPosition.data()));
        }
    }
    figures.errors = run->report.errorFindings;
    figures.warnings = run->report.warningFindings;
    figures.infos = run->report.infoFindings;
    observer.share();
    figures.exit = exitOf(outcome, figures, adjustFailed, reporting.failOn);
    if (reporting.recheck)
        figures.exit =
            recheckCopy(*run, outcome.status, adjusted, figures.exit, job, reporting, decoder);
}

std::string quietLine(const FileFigures& f) {
    return f.path + ": " + std::string(statusName(f.status)) + ", " + std::to_string(f.errors) +
           " errors, " + std::to_string(f.warnings) + " warnings, " + std::to_string(f.infos) +
           " infos\n";
}

std::string summaryTable(const CommandFigures& c) {
    const auto row = [](std::string_view name, int count) {
        std::string line = "  " + std::string(name);
        line.append(14 - line.size(), ' ');
        return line + std::to_string(count) + "\n";
    };
    return "Files: " + std::to_string(c.files) + "\n" + row("checked", c.checked) +
           row("data-error", c.dataError) + row("aborted", c.aborted) + row("refused", c.refused) +
           "Findings: " + std::to_string(c.errors + c.warnings + c.infos) + "\n" +
           row("errors", c.errors) + row("warnings", c.warnings) + row("infos", c.infos);
}

}  // namespace vormel::cli
