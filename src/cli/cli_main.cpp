#include "cli/cli_main.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjust_run.h"
#include "cli/console_observer.h"
#include "cli/json_lines.h"
#include "core/reporting.h"
#include "core/walk_failure.h"
#include "reports/event_listing.h"
#include "run/ordered_jobs.h"
#include "run/output_plan.h"
#include "run/run_driver.h"
#include "run/settings_directory.h"
#include "run/song_list.h"
#include "run/song_text.h"
#include "run/voice_loading.h"
#include "settings/check_settings.h"
#include "settings/preference_file.h"
#include "settings/settings_fields.h"
#include "voices/voice_info.h"

#ifndef VORMEL_VERSION
#define VORMEL_VERSION "0"
#endif

namespace vormel::cli {

// Locals below are named settings, voices and adjust, so the names used beside
// them are declared here rather than qualified.
using adjust::AdjustOutcome;
using adjust::AdjustStatus;
using adjust::runAdjust;
using settings::buildRunSettings;
using settings::defaultPreferenceRecord;
using settings::PreferenceRecord;
using settings::RunSettings;
using voices::VoiceTables;

namespace {

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

struct AdjustSwitch {
    std::string_view name;
    std::int16_t PreferenceRecord::*field;
};

// The names of --adjust, in the order the passes run.
constexpr AdjustSwitch kAdjustSwitches[] = {
    {adjust::kPassNames[0], &PreferenceRecord::adjustMultipleNotes},
    {adjust::kPassNames[1], &PreferenceRecord::adjustControlNoteOn},
    {adjust::kPassNames[2], &PreferenceRecord::adjustControlSameTick},
    {adjust::kPassNames[3], &PreferenceRecord::adjustSysExDevice},
    {adjust::kPassNames[4], &PreferenceRecord::adjustMasterVolume},
    {adjust::kPassNames[5], &PreferenceRecord::adjustEndOfExclusive},
};

std::optional<std::string> applyAdjustList(PreferenceRecord& record, std::string_view list) {
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view name = list.substr(start, comma - start);
        start = comma + 1;
        bool known = false;
        for (const AdjustSwitch& s : kAdjustSwitches) {
            if (name == "all" || name == s.name) {
                record.*s.field = 1;
                known = true;
            }
        }
        if (!known)
            return "unknown adjust pass '" + std::string(name) + "'";
    }
    return std::nullopt;
}

int listSongEvents(const std::string& path, std::ostream& err) {
    const RunSettings settings = buildRunSettings(defaultPreferenceRecord("./"));
    core::MemoryObserver quiet;
    auto run = core::makeCheckRun(settings, quiet);
    const core::SongLoad song = core::loadSong(path, run->image, run->ctx, run->results);
    if (!song.ok()) {
        err << "vormel: " << path << ": " << song.reason() << '\n';
        return kExitUsage;
    }
    run->files.inputPath = path;
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    const reports::ListingResult listed = reports::listEvents(*run, stdout);
    // Tracks left out of the listing, or chunks the header does not count.
    const auto mismatch =
        core::trackCountMismatchText(run->ctx.headerTrackCount, run->ctx.fileTrackCount);
    if (mismatch && listed != reports::ListingResult::WriteError)
        err << "vormel: " << path << ": " << *mismatch << '\n';
    switch (listed) {
        case reports::ListingResult::Ok:
            return mismatch ? kExitFindings : kExitClean;
        case reports::ListingResult::DataError:
            err << "vormel: " << path
                << ": File data error. (listing stops at the unreadable event)\n"
                << "vormel: " << path << ": " << core::walkFailureText(run->failure) << '\n';
            return kExitFindings;
        case reports::ListingResult::WriteError:
            err << "vormel: cannot write the listing\n";
            return kExitUsage;
    }
    return kExitUsage;
}

// The exit status of one song's run (the worst of all runs is the program's).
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

enum class FailOn { Error, Warning, Never };
enum class Format { Text, Json };

// How a command reports, beyond the settings of its runs.
struct Reporting {
    Format format = Format::Text;
    FailOn failOn = FailOn::Error;
    bool quiet = false;
    bool summary = false;
    bool dryRun = false;   // the repairs report, but write no copy
    bool recheck = false;  // the written copy is checked and compared
    bool verbose = false;  // every change of a repair, not the first hundred
};

// One song of the command: where it is, what its run printed (kept until
// the songs before it are out, so that output comes in the songs' order),
// and its figures.
struct SongJob {
    run::SongPlace place;
    bool belowFolder = false;  // found below a folder: its output folder may need making
    std::string refusal;       // refused before any run
    std::string out, err;
    FileFigures figures;
};

// A run's observer that keeps what the run shows for its song, and counts
// its findings.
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

// What keeps --recheck from having a song's check and its copy to compare.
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

std::string_view trimmedText(std::string_view text) {
    while (text.starts_with(' '))
        text.remove_prefix(1);
    while (text.ends_with(' '))
        text.remove_suffix(1);
    return text;
}

// Checks one song and keeps what it printed and its figures in job. Runs on
// a thread of its own: it touches nothing of the other songs.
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
    if (job.belowFolder) {
        std::error_code ec;  // a folder that cannot be made fails the outputs, which say so
        std::filesystem::create_directories(settings.outputFolder, ec);
    }
    SongObserver observer(reporting, job, decoder, findingsSoFar);
    bool adjustFailed = false;
    AdjustOutcome adjusted;
    const run::AdjustEntry adjustSong = [&](core::CheckRun& run) {
        adjusted = runAdjust(run.files.inputPath, run.settings, run.observer,
                             {.writeCopy = !reporting.dryRun});
        job.out += repairReportText(path, adjusted.report, reporting, decoder);
        if (adjusted.status == AdjustStatus::Written)
            job.err += "vormel: adjusted song written to " + adjusted.outputPath + "\n";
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
                std::string(trimmedText(run->ctx.polyphonyMaxPosition.data()));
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

// "FILE: STATUS, E errors, W warnings, I infos": all that --quiet prints of a file.
std::string quietLine(const FileFigures& f) {
    return f.path + ": " + std::string(statusName(f.status)) + ", " + std::to_string(f.errors) +
           " errors, " + std::to_string(f.warnings) + " warnings, " + std::to_string(f.infos) +
           " infos\n";
}

// The table --summary ends a text run with.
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

const char* kFooter =
    R"(Settings are applied in this order: built-in defaults, the default preference
file vormeldef.set of the settings directory (unless --no-config), --settings,
then --text/--errors/--info/--set/--adjust/--adjust-only from left to right.
The command line never writes vormeldef.set.

Report lines go to stdout; message boxes and errors go to stderr. Each adjust
pass that runs prints "TITLE: N changes" and its changes on stdout, one line
each: position, track, action, bytes before -> after (the first 100 of a pass;
all with --verbose).
Exit status: 0 every FILE checked, no finding counted as an error;
             1 a finding counted as an error, or "File data error.";
             2 usage error, or a FILE that could not be checked (cannot be
               opened, no valid header, an output that would overwrite a
               FILE or share its name with an output of an earlier FILE, an
               output file or adjusted copy that cannot be written, or
               report lines that cannot be written to stdout).
With --recheck a FILE whose copy was written has the exit status of the
copy's check. --fail-on sets which findings give 1.
A FILE's output files are written beside their names and take them only when
its run ends with all of them whole; otherwise the earlier files stay.

Examples:
  vormel -r songs/ --fail-on warning --quiet --summary
      a CI gate: one line per song below songs/, a table at the end; exit 1
      on any warning or error
  vormel -r songs/ -j 8 --format json > findings.jsonl
      every finding of every song as JSON Lines, eight songs at a time
  vormel --adjust all --dry-run song.mid
      what the repairs would change, without writing the copy
  vormel --adjust all --recheck song.mid
      repair, then check the copy and compare the counts of findings)";

}  // namespace

int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"vormel: checks Standard MIDI Files for the RQ extended-MIDI sound set.",
                 "vormel"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("vormel ") + VORMEL_VERSION);

    bool noConfig = false;
    std::string configDir = run::defaultSettingsDirectory();
    std::string settingsFile, voicesFile, outputDir, eventsFile, adjustList;
    std::vector<std::string> sets, files;
    app.add_flag("--no-config", noConfig,
                 "read nothing from the settings directory: built-in defaults, no default "
                 "preference file, no default voice info file");
    app.add_option("--config-dir", configDir,
                   "settings directory (default $XDG_CONFIG_HOME/vormel, else ~/.config/vormel): "
                   "holds vormeldef.set and *.vif")
        ->type_name("DIR");
    app.add_option("-s,--settings", settingsFile,
                   "read this preference file over the record, after the default one")
        ->type_name("FILE");
    app.add_option("--voices", voicesFile,
                   "load this voice info file instead of the first *.vif of the settings directory")
        ->type_name("FILE");
    app.add_option("-o,--output-dir", outputDir, "output folder; default: the current directory")
        ->type_name("DIR");
    auto* text = app.add_flag("--text")->description("same as --set outputMidiText=1");
    auto* errors = app.add_flag("--errors")->description("same as --set outputErrorFile=1");
    auto* info = app.add_flag("--info")->description("same as --set outputInfoFile=1");
    auto* set = app.add_option("--set", sets,
                               "one Preference-record field by name; arrays as FIELD[i]=V "
                               "(0-based) or FIELD=v0,v1,...; the fields of the option dialogs "
                               "keep to their ranges")
                    ->type_name("FIELD=VALUE")
                    // One assignment per --set, so that a FILE after it stays a FILE.
                    ->allow_extra_args(false);
    auto* adjust =
        app.add_option("--adjust", adjustList,
                       "adjust passes, comma-separated: multiple-notes, control-note-on, "
                       "control-same-tick, sysex-device, master-volume, "
                       "end-of-exclusive, or all")
            ->type_name("LIST");
    auto* adjustOnly = app.add_flag("--adjust-only")
                           ->description(
                               "run no check, only the adjust passes "
                               "(same as --set eventMode=0)");
    bool dryRun = false, recheck = false, verbose = false;
    app.add_flag("--dry-run", dryRun,
                 "run the adjust passes and print what they would change; write no adjusted "
                 "copy");
    app.add_flag("--recheck", recheck,
                 "check the adjusted copy with the same settings and compare the counts of "
                 "findings of the song and of its copy");
    app.add_flag("--verbose", verbose,
                 "print every change of the repair report, not only the first 100 of a pass");
    app.add_option("--events", eventsFile,
                   "print every event of the merged walk: tick, track, bytes in hex")
        ->type_name("FILE");
    auto* fileOption =
        app.add_option("FILE", files,
                       "songs to check, one check run each; a folder: every song below it")
            ->type_name("");
    std::vector<std::string> recursive;
    auto* recursiveOption =
        app.add_option("-r,--recursive", recursive,
                       "check every *.mid, *.midi, *.kar, *.rmi below DIR; outputs go to the "
                       "same relative folders below the output folder")
            ->type_name("DIR")
            ->allow_extra_args(false);
    unsigned threads = run::hardwareThreads();
    app.add_option("-j,--jobs", threads, "check N songs at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    std::string format = "text", failOn = "error";
    app.add_option("--format", format, "text (the display lines) or json (JSON Lines)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}));
    app.add_option("--fail-on", failOn,
                   "error, warning or never: which findings give exit status 1 (default error)")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"error", "warning", "never"}));
    bool quiet = false, summary = false;
    app.add_flag("-q,--quiet", quiet, "one line per file: FILE: STATUS, counts of findings");
    app.add_flag("--summary", summary,
                 "end with a table of files by status and findings by severity");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? kExitClean : kExitUsage;
    }

    if (!eventsFile.empty()) {
        if (!files.empty()) {
            err << "vormel: --events takes one song and no other FILE\n";
            return kExitUsage;
        }
        return listSongEvents(eventsFile, err);
    }
    if (files.empty() && recursive.empty()) {
        err << "vormel: no FILE given (see --help)\n";
        return kExitUsage;
    }
    Reporting reporting;
    reporting.format = format == "json" ? Format::Json : Format::Text;
    reporting.failOn = failOn == "warning" ? FailOn::Warning
                       : failOn == "never" ? FailOn::Never
                                           : FailOn::Error;
    reporting.quiet = quiet;
    reporting.summary = summary;
    reporting.dryRun = dryRun;
    reporting.recheck = recheck;
    reporting.verbose = verbose;
    // FILE and -r arguments in the order given: the songs come out in that order.
    std::vector<std::pair<std::string, bool>> songArguments;
    {
        std::size_t file = 0, folder = 0;
        for (const CLI::Option* opt : app.parse_order()) {
            if (opt == recursiveOption)
                songArguments.emplace_back(recursive.at(folder++), true);
            else if (opt == fileOption)
                songArguments.emplace_back(files.at(file++), false);
        }
    }

    const std::string dir = run::withTrailingSlash(configDir);
    PreferenceRecord record = defaultPreferenceRecord(dir);
    if (!noConfig)
        settings::readPreferenceFile(record, dir + settings::kDefaultPreferenceName);
    if (!settingsFile.empty() && !settings::readPreferenceFile(record, settingsFile)) {
        err << "vormel: " << settingsFile << ": cannot read the preference file\n";
        return kExitUsage;
    }

    // The switches in the order they were given, so that a later one wins.
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* opt : app.parse_order()) {
        const std::size_t index = used[opt]++;
        std::optional<std::string> problem;
        if (opt == text)
            record.outputMidiText = 1;
        else if (opt == errors)
            record.outputErrorFile = 1;
        else if (opt == info)
            record.outputInfoFile = 1;
        else if (opt == adjustOnly)
            record.eventMode = 0;
        else if (opt == set)
            problem = settings::setPreferenceField(record, sets.at(index));
        else if (opt == adjust)
            problem = applyAdjustList(record, adjustList);
        if (problem) {
            err << "vormel: " << *problem << '\n';
            return kExitUsage;
        }
    }
    RunSettings settings = buildRunSettings(record);
    const bool folderSet = std::any_of(sets.begin(), sets.end(), [](const std::string& s) {
        return s.starts_with("outputFolder=");
    });
    // Output names are the folder and the file name joined: the folder needs its slash.
    if (!outputDir.empty() || !folderSet)
        settings.outputFolder = run::withTrailingSlash(outputDir);
    else
        settings.outputFolder = run::withTrailingSlash(settings.outputFolder);

    if (recheck) {
        if (const std::optional<std::string> problem = recheckProblem(settings, dryRun)) {
            err << "vormel: " << *problem << '\n';
            return kExitUsage;
        }
    }

    ConsoleObserver console(out, err);
    auto voices = std::make_unique<VoiceTables>();
    const VoiceTables* loadedVoices = nullptr;  // none until a voice list is loaded
    if (!voicesFile.empty()) {
        if (!run::loadVoiceFile(*voices, voicesFile, console))
            return kExitUsage;
        loadedVoices = voices.get();
    } else if (!noConfig) {
        if (run::loadStartupVoices(*voices, dir, console))
            loadedVoices = voices.get();
        else if (!voices::findFirstVoiceInfoFile(dir))
            // Message 62 alone does not say where to put one on this system.
            err << "vormel: no voice info file (*.vif) in " << dir
                << "; put one there or name one with --voices FILE\n";
    }

    // The songs: FILE arguments, and every song below a folder.
    run::SongListing listing;
    std::vector<char> belowFolder;
    for (const auto& [argument, folderOnly] : songArguments) {
        const bool folder = run::isFolder(argument);
        if (folderOnly && !folder) {
            listing.problems.push_back(argument + ": not a folder");
            continue;
        }
        run::addSongs(listing, argument, settings.outputFolder);
        belowFolder.resize(listing.songs.size(), folder ? 1 : 0);
    }
    int exitCode = kExitClean;
    for (const std::string& problem : listing.problems) {
        err << "vormel: " << problem << '\n';
        exitCode = kExitUsage;
    }

    // No run starts before every output of every song is known to be neither
    // a song nor an output of an earlier song.
    const std::vector<run::PlannedSong> plan = run::planOutputs(
        listing.songs, settings, [](const std::string& song, const std::string& folder) {
            return adjust::adjustedSongPath(song, folder);
        });
    std::vector<SongJob> jobs(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        jobs[i].place = listing.songs[i];
        jobs[i].belowFolder = belowFolder[i] != 0;
        jobs[i].refusal = plan[i].refusal;
    }

    std::atomic<std::uint64_t> findingsSoFar{0};
    int outErrno = 0;
    ProgressLine progress(err, !reporting.quiet && jobs.size() > 1 && ::isatty(STDERR_FILENO));
    run::SongTextDecoder decoder;
    CommandFigures command;
    std::size_t done = 0;
    run::runInOrder(
        jobs.size(), threads,
        [&](std::size_t i) {
            checkSong(jobs[i], settings, loadedVoices, reporting, findingsSoFar);
        },
        [&](std::size_t i) {
            SongJob& job = jobs[i];
            progress.clear();
            out << job.out;
            if (reporting.quiet && reporting.format == Format::Text)
                out << quietLine(job.figures);
            if (reporting.format == Format::Json)
                out << fileLine(job.figures, decoder);
            err << job.err;
            // The first failed write's reason; later writes to a failed stream set none.
            if (!out && outErrno == 0)
                outErrno = errno;
            command.add(job.figures);
            // What is out is not kept: a long command holds only the songs not yet shown.
            job.out = std::string();
            job.err = std::string();
            ++done;
            // With one thread the line moves on between songs only.
            if (done < jobs.size())
                progress.show(done, jobs.size(), findingsSoFar.load(), jobs[done].place.song);
        },
        [&](std::size_t i) {
            progress.show(done, jobs.size(), findingsSoFar.load(), jobs[i].place.song);
        });
    progress.clear();
    command.exit = std::max(command.exit, exitCode);
    // An empty command never looks clean: no song at all is a usage error.
    if (jobs.empty() && listing.problems.empty()) {
        err << "vormel: no song found\n";
        command.exit = kExitUsage;
    }
    if (reporting.format == Format::Json)
        out << summaryLine(command);
    else if (reporting.summary)
        out << summaryTable(command);
    exitCode = command.exit;
    // Report lines that could not be written are a lost check, not a clean one.
    errno = 0;
    out.flush();
    if (!out) {
        const int error = outErrno != 0 ? outErrno : errno;
        err << "vormel: cannot write the report lines to standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
        return kExitUsage;
    }
    return exitCode;
}

}  // namespace vormel::cli
