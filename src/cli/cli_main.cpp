#include "cli/cli_main.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
#include "core/walk_failure.h"
#include "reports/event_listing.h"
#include "run/run_driver.h"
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

std::string defaultConfigDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/vormel";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/vormel";
    return ".config/vormel";
}

std::string withSlash(std::string dir) {
    if (dir.empty())
        return "./";
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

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

void printRepairReport(std::ostream& out, const adjust::RepairReport& report, bool verbose) {
    const std::size_t shown =
        verbose ? std::numeric_limits<std::size_t>::max() : adjust::kChangesShownPerPass;
    for (const std::string& line : adjust::repairReportLines(report, shown))
        out << line << '\n';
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
    return "re-check: " + pair("errors", song.errorsFound, copy.errorsFound) + ", " +
           pair("warnings", song.warningsFound, copy.warningsFound) + ", " +
           pair("infos", song.infosFound, copy.infosFound);
}

// Checks the adjusted copy of the song run checked, with the same settings
// and voices, and compares the two when the copy's walk ran to its end. The
// exit status of the copy's check; the song's (songExit) when its check
// wrote no copy.
int recheckCopy(const core::CheckRun& songRun, run::RunStatus songStatus,
                const AdjustOutcome& adjusted, int songExit, std::ostream& out, std::ostream& err) {
    if (adjusted.status != AdjustStatus::Written) {
        // A song that could not be checked has said why already.
        if (songStatus == run::RunStatus::Checked)
            err << "vormel: " << songRun.files.inputPath << ": no adjusted copy to re-check\n";
        return songExit;
    }
    songRun.observer.clearDisplay();
    auto copyRun = core::makeCheckRun(songRun.settings, songRun.observer, songRun.voices);
    // No adjust entry: the copy is checked, never repaired again.
    const run::RunOutcome outcome = run::openSong(*copyRun, adjusted.outputPath);
    if (!outcome.song.ok())
        err << "vormel: " << adjusted.outputPath << ": " << outcome.song.reason() << '\n';
    if (outcome.status == run::RunStatus::DataError)
        err << "vormel: " << adjusted.outputPath << ": " << core::walkFailureText(copyRun->failure)
            << '\n';
    // Counts of a walk that did not run to its end compare with nothing.
    if (outcome.status == run::RunStatus::Checked && !outcome.aborted)
        out << recheckLine(songRun.report, copyRun->report) << '\n';
    return exitCodeOf(outcome);
}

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
               opened, no valid header, an output that would overwrite it,
               an output file or adjusted copy that cannot be written, or
               report lines that cannot be written to stdout).
With --recheck a FILE whose copy was written has the exit status of the
copy's check.)";

}  // namespace

int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"vormel: checks Standard MIDI Files for the RQ extended-MIDI sound set.",
                 "vormel"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("vormel ") + VORMEL_VERSION);

    bool noConfig = false;
    std::string configDir = defaultConfigDir();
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
    app.add_option("FILE", files, "songs to check, one check run each")->type_name("");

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
    if (files.empty()) {
        err << "vormel: no FILE given (see --help)\n";
        return kExitUsage;
    }

    const std::string dir = withSlash(configDir);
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
        settings.outputFolder = withSlash(outputDir);
    else
        settings.outputFolder = withSlash(settings.outputFolder);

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

    bool adjustFailed = false;
    AdjustOutcome adjusted;
    const run::AdjustEntry adjustSong = [&](core::CheckRun& run) {
        adjusted =
            runAdjust(run.files.inputPath, run.settings, run.observer, {.writeCopy = !dryRun});
        printRepairReport(out, adjusted.report, verbose);
        if (adjusted.status == AdjustStatus::Written)
            err << "vormel: adjusted song written to " << adjusted.outputPath << '\n';
        if (adjusted.status == AdjustStatus::DryRun)
            err << "vormel: dry run: adjusted song not written (it would be " << adjusted.outputPath
                << ")\n";
        if (adjusted.status == AdjustStatus::Failed)
            adjustFailed = true;
        // As after a check run's "File data error.": where and why.
        if (adjusted.readFailure.fault != core::WalkFault::None)
            err << "vormel: " << run.files.inputPath << ": "
                << core::walkFailureText(adjusted.readFailure) << '\n';
    };

    int exitCode = kExitClean;
    for (const std::string& path : files) {
        adjustFailed = false;
        adjusted = {};
        console.clearDisplay();
        auto run = core::makeCheckRun(settings, console, loadedVoices);
        const run::RunOutcome outcome = run::openSong(*run, path, adjustSong);
        if (!outcome.song.ok())
            err << "vormel: " << path << ": " << outcome.song.reason() << '\n';
        // The message box says only "File data error."; this says where and why.
        if (outcome.status == run::RunStatus::DataError)
            err << "vormel: " << path << ": " << core::walkFailureText(run->failure) << '\n';
        int fileExit = adjustFailed ? kExitUsage : exitCodeOf(outcome);
        if (recheck)
            fileExit = recheckCopy(*run, outcome.status, adjusted, fileExit, out, err);
        exitCode = std::max(exitCode, fileExit);
    }
    // Report lines that could not be written are a lost check, not a clean one.
    errno = 0;
    out.flush();
    if (!out) {
        const int error = errno;
        err << "vormel: cannot write the report lines to standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
        return kExitUsage;
    }
    return exitCode;
}

}  // namespace vormel::cli
