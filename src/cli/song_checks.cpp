#include "cli/song_checks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "adjust/adjust_run.h"
#include "adjust/repair_report.h"
#include "cli/html_pages.h"
#include "cli/interruption.h"
#include "cli/report_formats.h"
#include "core/reporting.h"
#include "core/rule_catalogue.h"
#include "core/walk_failure.h"
#include "run/song_text.h"

namespace vormel::cli {

using adjust::AdjustOutcome;
using adjust::AdjustStatus;
using adjust::runAdjust;
using settings::RunSettings;
using voices::VoiceTables;

// A run's observer that keeps what the run shows for one file (the song or
// its repaired copy), and counts its findings.
namespace {

class SongObserver : public core::RunObserver {
public:
    // held: the findings of the file that a baseline holds, taken as they
    // come; record: where the file's findings go for a new baseline.
    // page: where the findings go for the file's page, when it has one.
    SongObserver(const Reporting& reporting, std::string path, SongJob& job, std::string& out,
                 run::SongTextDecoder& decoder, std::atomic<std::uint64_t>& findingsSoFar,
                 BaselineCounts held = {}, std::vector<BaselineEntry>* record = nullptr,
                 reports::PageFindings* page = nullptr)
        : reporting_(reporting),
          job_(job),
          out_(out),
          err_(job.err),
          file_(reporting, std::move(path), decoder),
          decoder_(decoder),
          findingsSoFar_(findingsSoFar),
          held_(std::move(held)),
          record_(record),
          page_(page) {
        setTakesFindings(file_.takesFindings() || page_ != nullptr);
        setFiltersFindings(!held_.empty() || record_ != nullptr);
    }
    SongObserver(const SongObserver&) = delete;
    SongObserver& operator=(const SongObserver&) = delete;

    void appendDisplayLine(std::string_view line) override {
        ++lines_;
        if (reporting_.format != Format::Text || reporting_.quiet)
            return;
        if (line.ends_with("\r\n"))
            line.remove_suffix(2);
        out_.append(line);
        out_.push_back('\n');
    }
    int displayLineCount() const override { return lines_; }
    void clearDisplay() override { lines_ = 0; }
    void messageBox(std::string_view title, std::string_view text, core::MessageIcon) override {
        err_.append("vormel: ").append(title).append(": ").append(text).push_back('\n');
    }
    void finding(const core::Finding& f) override {
        if (file_.takesFindings())
            file_.finding(f, out_);
        if (page_ != nullptr)
            page_->add(f);
    }
    // What the format prints of the file, once its findings are in.
    FileReport& file() { return file_; }
    // A finding the baseline holds is taken from it once; every finding of
    // the selected rules goes into a new baseline, held or not.
    bool keepsFinding(const core::Finding& f) override {
        BaselineEntry entry{f.rule, f.track, f.tick, decoder_.toUtf8(f.message())};
        bool keep = true;
        if (const auto it = held_.find(entry); it != held_.end() && it->second > 0) {
            --it->second;
            keep = false;
        }
        if (record_ != nullptr)
            record_->push_back(std::move(entry));
        return keep;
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
    void watch(const core::ReportState& report) {
        share();
        report_ = &report;
        shared_ = 0;
    }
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
    std::string& out_;
    std::string& err_;
    FileReport file_;
    run::SongTextDecoder& decoder_;
    std::atomic<std::uint64_t>& findingsSoFar_;
    int lines_ = 0;
    const core::ReportState* report_ = nullptr;
    static constexpr std::uint64_t kShareEvery = 4096 / core::kAbortPollEvents;  // polls
    std::uint64_t polls_ = 0;
    std::uint64_t shared_ = 0;
    BaselineCounts held_;
    std::vector<BaselineEntry>* record_;
    reports::PageFindings* page_;
};

// With --html, what a run's page is made of: the findings as the observer
// hands them over and the timeline of the walk.
struct PageParts {
    explicit PageParts(run::SongTextDecoder& decoder)
        : findings([&decoder](std::string_view text) { return decoder.toUtf8(text); }) {}
    reports::PageFindings findings;
    core::SongTimeline timeline;
    bool written = false;  // the run driver took the page
};

// The page writer the run driver calls for a run of path; none without
// --html. adjusted: the run's repair, if one ran.
run::PageEntry pageEntry(PageParts* parts, const std::string& path, const AdjustOutcome* adjusted,
                         const Reporting& reporting, run::SongTextDecoder& decoder) {
    if (parts == nullptr)
        return {};
    return [=, &reporting, &decoder](const core::CheckRun& run, const run::RunOutcome& outcome) {
        FileFigures figures;
        figures.path = path;
        describeRun(figures, outcome, run, adjusted);
        parts->findings.finish();
        parts->written = true;
        return songPageText(figures, run, parts->findings, parts->timeline, reporting.voiceList,
                            decoder);
    };
}

// The page a run wrote, once its outputs took their names together; empty when none.
std::string writtenPage(const std::optional<PageParts>& parts, const run::RunOutcome& outcome,
                        const core::CheckRun& run) {
    return parts && parts->written && !outcome.writeFailed ? run.files.pagePath : std::string();
}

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

void describeRun(FileFigures& figures, const run::RunOutcome& outcome, const core::CheckRun& run,
                 const AdjustOutcome* adjusted) {
    run::RepairFailure repair;
    const bool failed = adjusted != nullptr && adjusted->status == AdjustStatus::Failed;
    if (failed)
        repair = {adjusted->failure, adjusted->readFailure.fault != core::WalkFault::None};
    run::describeRun(figures, outcome, run, failed ? &repair : nullptr);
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
// and voices, as a file of its own: its findings and its figures (its path,
// its offsets, its file object), then the comparison of the two when the
// copy's walk ran to its end. False when no copy was written.
bool recheckCopy(const core::CheckRun& songRun, const FileFigures& song,
                 const AdjustOutcome& adjusted, std::string& out, SongJob& job,
                 const Reporting& reporting, run::SongTextDecoder& decoder,
                 std::atomic<std::uint64_t>& findingsSoFar) {
    if (adjusted.status != AdjustStatus::Written) {
        // A song that could not be checked has said why already.
        if (song.status == FileStatus::Checked)
            job.err += "vormel: " + songRun.files.inputPath + ": no adjusted copy to re-check\n";
        return false;
    }
    const std::string& copyPath = adjusted.outputPath;
    std::optional<PageParts> page;
    if (reporting.html)
        page.emplace(decoder);
    SongObserver observer(reporting, copyPath, job, out, decoder, findingsSoFar, {}, nullptr,
                          page ? &page->findings : nullptr);
    auto copyRun = core::makeCheckRun(songRun.settings, observer, songRun.voices);
    observer.watch(copyRun->report);
    if (page)
        copyRun->timeline = &page->timeline;
    // No adjust entry: the copy is checked, never repaired again.
    const run::RunOutcome outcome =
        run::openSong(*copyRun, copyPath, {},
                      pageEntry(page ? &*page : nullptr, copyPath, nullptr, reporting, decoder));
    observer.share();
    FileFigures& figures = job.copyFigures.emplace();
    figures.path = copyPath;
    figures.copyOf = songRun.files.inputPath;
    describeRun(figures, outcome, *copyRun, nullptr);
    figures.exit = exitOf(figures, reporting.failOn);
    job.copyPage = writtenPage(page, outcome, *copyRun);
    if (!outcome.song.ok())
        job.err += "vormel: " + copyPath + ": " + outcome.song.reason() + "\n";
    if (outcome.status == run::RunStatus::DataError)
        job.err += "vormel: " + copyPath + ": " + figures.reason + "\n";
    out += observer.file().end(figures);
    // Counts of a walk that did not run to its end compare with nothing.
    if (outcome.status == run::RunStatus::Checked && !outcome.aborted &&
        figures.status == FileStatus::Checked) {
        if (reporting.format == Format::Json)
            out += recheckObjectLine(songRun.files.inputPath, songRun.report, copyRun->report,
                                     decoder);
        else
            (isWholeDocument(reporting.format) ? job.err : out) +=
                recheckLine(songRun.report, copyRun->report) + "\n";
    }
    return true;
}

// The copy waits for the song's outputs: it is written only once all of them
// took their names with it.
void noteCopyInPlace(AdjustOutcome& adjusted, const run::RunOutcome& outcome, SongJob& job) {
    if (adjusted.status != AdjustStatus::Pending || !outcome.copyWritten)
        return;
    adjusted.status = AdjustStatus::Written;
    job.err += "vormel: adjusted song written to " + adjusted.outputPath + "\n";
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
        job.out += FileReport(reporting, path, decoder).end(figures);
        return;
    }
    RunSettings settings = shared;
    settings.outputFolder = job.place.outputFolder;
    settings.makeOutputFolder = job.place.belowFolder;
    BaselineCounts held;
    if (reporting.baseline != nullptr) {
        const auto it = reporting.baseline->songs.find(decoder.toUtf8(path));
        if (it != reporting.baseline->songs.end())
            held = it->second;
    }
    std::optional<PageParts> page;
    if (reporting.html)
        page.emplace(decoder);
    SongObserver observer(reporting, path, job, job.out, decoder, findingsSoFar, std::move(held),
                          reporting.recordBaseline ? &job.baselineEntries : nullptr,
                          page ? &page->findings : nullptr);
    AdjustOutcome adjusted;
    const run::AdjustEntry adjustSong = [&](core::CheckRun& run) {
        adjusted =
            runAdjust(run.files.inputPath, run.settings, run.observer,
                      {.writeCopy = !reporting.dryRun, .pendingCopy = &run.files.adjustedCopy});
        // A whole-command document on stdout takes nothing else.
        (isWholeDocument(reporting.format) ? job.err : job.out) +=
            repairReportText(path, adjusted.report, reporting, decoder);
        if (adjusted.status == AdjustStatus::DryRun)
            job.err += "vormel: dry run: adjusted song not written (it would be " +
                       adjusted.outputPath + ")\n";
        // As after a check run's "File data error.": where and why.
        if (adjusted.readFailure.fault != core::WalkFault::None)
            job.err += "vormel: " + run.files.inputPath + ": " +
                       core::walkFailureText(adjusted.readFailure) + "\n";
    };
    auto run = core::makeCheckRun(settings, observer, voices);
    observer.watch(run->report);
    if (page)
        run->timeline = &page->timeline;
    const run::RunOutcome outcome =
        run::openSong(*run, path, adjustSong,
                      pageEntry(page ? &*page : nullptr, path, &adjusted, reporting, decoder));
    if (outcome.interrupted)
        return;
    noteCopyInPlace(adjusted, outcome, job);

    if (!outcome.song.ok()) {
        job.err += "vormel: " + path + ": " + outcome.song.reason() + "\n";
        // A header that cannot be read is a finding of its own, of the file's structure.
        if (const auto fault = run::headerFault(outcome.song))
            core::reportStructure(*run, fault->message, fault->field, fault->offset, fault->length,
                                  true);
    } else if (outcome.status == run::RunStatus::DataError) {
        // The message box says only "File data error."; this says where and why.
        job.err += "vormel: " + path + ": " + core::walkFailureText(run->failure) + "\n";
    }
    describeRun(figures, outcome, *run, &adjusted);
    job.page = writtenPage(page, outcome, *run);
    observer.share();
    figures.exit = exitOf(figures, reporting.failOn);
    // The copy's exit status is the file's, under the same --fail-on; a song
    // whose outputs could not be written stays a failure whatever the copy.
    std::string copyOut;
    if (reporting.recheck &&
        recheckCopy(*run, figures, adjusted, copyOut, job, reporting, decoder, findingsSoFar) &&
        figures.exit != kExitUsage)
        figures.exit = job.copyFigures->exit;
    job.out += observer.file().end(figures);
    job.out += copyOut;
}

std::string statisticsTable(const CommandFigures& c) {
    std::string table;
    for (const auto& [rule, count] : ruleStatistics(c)) {
        const core::Rule* r = core::findRule(rule);
        char head[32];
        std::snprintf(head, sizeof head, "%8lld  %2d  ", count, rule);
        std::string name(r != nullptr ? r->name : "");
        name.resize(std::max<std::size_t>(name.size(), 28), ' ');
        table.append(head).append(name).append("  ").append(ruleMessage(rule)).push_back('\n');
    }
    return table;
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
    std::string table =
        "Files: " + std::to_string(c.files) + "\n" + row("checked", c.checked) +
        row("data-error", c.dataError) + row("aborted", c.aborted) + row("refused", c.refused) +
        "Findings: " + std::to_string(c.errors + c.warnings + c.infos) + "\n" +
        row("errors", c.errors) + row("warnings", c.warnings) + row("infos", c.infos);
    // Only a command that leaves findings out says how many.
    if (c.leftOut > 0)
        table += row("left out", c.leftOut);
    if (c.inBaseline > 0)
        table += row("in baseline", c.inBaseline);
    return table;
}

}  // namespace vormel::cli
