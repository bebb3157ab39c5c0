/*
 * Turns one command line into checks of MIDI songs and an exit status. The options are parsed
 * first, and a request for help, version, rule texts or an event listing is answered and returned
 * before any settings are read. Otherwise the preference record is layered and frozen into run
 * settings, the songs are listed, and every output name is planned before the first run starts.
 * The checks then run on several threads, while a second callback prints each finished job in song
 * order and collects its figures. Totals, baseline, index and the document's tail follow in that
 * order, because the tail reports an exit status that the earlier steps can still raise.
 */
#include "cli/cli_main.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjust_run.h"
#include "cli/console_observer.h"
#include "cli/help_format.h"
#include "cli/html_pages.h"
#include "cli/interruption.h"
#include "cli/json_lines.h"
#include "cli/report_formats.h"
#include "cli/rule_selection.h"
#include "cli/rule_texts.h"
#include "cli/song_checks.h"
#include "core/file_identity.h"
#include "core/output_file.h"
#include "core/walk_failure.h"
#include "reports/event_listing.h"
#include "run/data_directory.h"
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
// Used when the build defines no version. A definition from the build must be a string, since it
// is appended to a std::string.
#define VORMEL_VERSION "0"
#endif
#ifndef VORMEL_COMMIT
// This one must stay a string literal: the version text pastes it between two neighbouring
// literals, which a variable or a bare word would not allow.
#define VORMEL_COMMIT "unknown"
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

// Lists one song for --events and returns the command's exit status. The settings come from the
// built-in record alone, so preference files and the switches replayed in runCommandLine have no
// influence on the listing.
int listSongEvents(const std::string& path, std::ostream& err) {
    const RunSettings settings = buildRunSettings(defaultPreferenceRecord("./"));
    core::MemoryObserver quiet;
    auto run = core::makeCheckRun(settings, quiet);
    // The load fills the image, context and results of the run. A song that does not load ends
    // here with the usage status, before anything is listed.
    const core::SongLoad song = core::loadSong(path, run->image, run->ctx, run->results);
    if (!song.ok()) {
        err << "vormel: " << path << ": " << song.reason() << '\n';
        return kExitUsage;
    }
    run->files.inputPath = path;
    // Order matters: the context is reset after the load and before the walk, and the two track
    // counts compared below are read from that same context once the walk is over.
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    // The listing goes to the C stream stdout, not to an output stream of the caller; only the
    // messages go through err.
    const reports::ListingResult listed = reports::listEvents(*run, stdout);
    // Tracks left out of the listing, or chunks the header does not count.
    const auto mismatch =
        core::trackCountMismatchText(run->ctx.headerTrackCount, run->ctx.fileTrackCount);
    // A mismatch is told after a complete listing and also after one that broke off at a data
    // error, but not when the listing could not be written. The position adds the place of the
    // header within the image to the field's own offset, so it stays right when the header does
    // not begin at byte 0.
    if (mismatch && listed != reports::ListingResult::WriteError)
        err << "vormel: " << path << ": " << *mismatch << " (byte "
            << run->image.smfOffset + core::kTrackCountFieldOffset << ")\n";
    // Both a track count mismatch and an unreadable event count as findings, so a listing that ran
    // to its end can still give status 1. Only a failed write gives the usage status.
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
    // Reached only if the result is none of the enumerators above; such a value counts as a
    // failure rather than as a clean listing.
    return kExitUsage;
}

// The baseline file of --write-baseline, put in place whole like every output.
bool writeBaseline(const std::string& path,
                   const std::vector<std::pair<std::string, std::vector<BaselineEntry>>>& songs,
                   std::ostream& err) {
    core::OutputFile file;
    // The steps run left to right and stop at the first that fails, so commit is reached only
    // after a whole write, and the failure text belongs to the step that stopped.
    if (!file.open(path) || !file.write(baselineText(songs)) || !file.commit()) {
        err << "vormel: " << file.failureText() << '\n';
        return false;
    }
    return true;
}

// The catalogue's index, put in place whole like every output.
bool writeIndex(const std::string& path, const std::string& page, bool makeFolder,
                std::ostream& err) {
    // Below a folder of -r the output folder is made as the songs' outputs are.
    if (makeFolder) {
        std::error_code ignored;
        // The error is dropped on purpose: if the folder is still absent, opening the file below
        // fails and reports it. A folder that already exists is no error either.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    }
    core::OutputFile file;
    if (!file.open(path) || !file.write(page) || !file.commit()) {
        // The caller turns false into the usage status, even when every song was checked without a
        // finding.
        err << "vormel: Error: Disk error! " << file.failureText() << '\n';
        return false;
    }
    return true;
}

// What keeps the index from being written: it would replace a song. A song
// whose own output is the index is refused instead, like any two outputs of
// one name.
std::optional<std::string> indexProblem(const std::vector<run::PlannedSong>& plan,
                                        std::vector<SongJob>& jobs, const std::string& index) {
    // Plan and jobs run in parallel: entry i of both is the same song. A clash with a song ends
    // the loop and stops the whole command, while a clash with a song's output only marks that one
    // job as refused and lets the others run.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (core::isSameFile(index, plan[i].song))
            return "the index " + index + " would overwrite the song " + plan[i].song;
        // A refusal already set by the plan is kept, so the user reads the first reason. Without a
        // clash the text stays empty, which means the job may run.
        if (jobs[i].refusal.empty())
            jobs[i].refusal = indexClash(plan[i], index).value_or("");
    }
    return std::nullopt;
}

// Printed below the option help. It is plain text that nothing checks against the code, so a
// change to the order of settings, the exit statuses or the option names has to be made here as
// well.
const char* kFooter =
    R"(Settings are applied in this order: built-in defaults, the default preference
file vormeldef.set of the settings directory (unless --no-config), --settings,
then --text/--errors/--info/--set/--adjust/--adjust-only from left to right.
The command line never writes vormeldef.set.

Report lines go to stdout; message boxes and errors go to stderr. Each adjust
pass that runs prints "TITLE: N changes" and its changes on stdout, one line
each: position, track, action, bytes before -> after (the first 100 of a pass;
all with --verbose).
A FILE's output files, its repaired copy among them, are written beside their
names and take them only when its run ends with all of them whole; otherwise
the earlier files stay.
With --format sarif or junit stdout holds one document for the whole command
and nothing else: the repair report, the re-check line, --summary and
--statistics go to stderr, and --quiet leaves the findings out (SARIF: no
results; JUnit: one test case per FILE). docs/formats.md describes each format.

Exit status:
  0  every FILE checked, no finding counted as an error
  1  a finding counted as an error, or "File data error."
  2  usage error, or a FILE that could not be checked (cannot be opened, no
     valid header, an output that would overwrite a FILE or share its name
     with another output, an output file or adjusted copy that cannot be
     written), or report, help or version text that cannot be written to
     stdout
  129, 130, 143
     ended by SIGHUP, SIGINT (Ctrl-C) or SIGTERM (128 + the signal's
     number): the FILEs being checked stop, their temporary files are
     removed and none of their outputs is replaced; FILEs not yet started
     are not checked
With --recheck a FILE whose copy was written has the exit status of the
copy's check under the same --fail-on, unless its own is 2. --fail-on sets
which findings give 1.

Examples:
  vormel -r songs/ --fail-on warning --quiet --summary
      a CI gate: one line per song below songs/, a table at the end; exit 1
      on any warning or error
  vormel -r songs/ -j 8 --format json > findings.jsonl
      every finding of every song as JSON Lines, eight songs at a time
  vormel --explain note-off-velocity
      what a rule means, why it matters and how to fix it
  vormel --ignore note-off-velocity,low-velocity song.mid
      check without two rules (--select keeps only the rules named)
  vormel -r songs/ --quiet --statistics
      how often each rule fires over a catalogue
  vormel -r songs/ --write-baseline known.json
  vormel -r songs/ --baseline known.json --fail-on warning
      record today's findings, then fail only on new ones
  vormel --adjust all --dry-run song.mid
      what the repairs would change, without writing the copy
  vormel --adjust all --recheck song.mid
      repair, then check the copy and compare the counts of findings
  vormel -r songs/ --format github
      in a GitHub Actions step: an annotation on the song for each finding
  vormel -r songs/ --format sarif > vormel.sarif
      one SARIF 2.1.0 log of every finding, for code scanning
  vormel -r songs/ --format junit > songs.xml
      JUnit XML: a test suite per song, a test case per rule that fired)";

}  // namespace

// Returns the status the process should end with. Usage errors found before the runs return at
// once; once the songs are listed, a problem with a single argument only raises the final status
// and the remaining songs are still checked.
int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"vormel: checks Standard MIDI Files for the RQ extended-MIDI sound set.",
                 "vormel"};
    // Set before parsing, because the help text is produced while the parse error for --help is
    // being handled.
    app.formatter(makeHelpFormatter());
    app.footer(kFooter);
    app.set_version_flag("--version",
                         std::string("vormel ") + VORMEL_VERSION + " (commit " VORMEL_COMMIT ")");

    bool noConfig = false;
    // The default is filled in first and stays unless --config-dir overwrites it.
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
    // These flags have no variable of their own. Their option pointers are kept, and the replay of
    // the parse order further down compares against them to change the record at the right moment.
    auto* text = app.add_flag("--text")->description("same as --set outputMidiText=1");
    auto* errors = app.add_flag("--errors")->description("same as --set outputErrorFile=1");
    auto* info = app.add_flag("--info")->description("same as --set outputInfoFile=1");
    bool html = false;
    app.add_flag("--html", html,
                 "write each song's page NAME.html (timeline, findings, counts per rule); with "
                 "several songs also index.html in the output folder");
    // The values gather in sets in the order given. The pointer tells the replay when one of them
    // is due, so that --set and the shorthand flags can override each other.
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
    // Unlike the switches kept as pointers, these are plain yes or no choices outside the
    // preference record, so their position on the command line has no meaning.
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
    // Each -r takes exactly one folder, so in "-r songs a.mid" the second word is a FILE and not
    // another folder.
    std::vector<std::string> recursive;
    auto* recursiveOption =
        app.add_option("-r,--recursive", recursive,
                       "check every *.mid, *.midi, *.kar, *.rmi below DIR; outputs go to the "
                       "same relative folders below the output folder")
            ->type_name("DIR")
            ->allow_extra_args(false);
    // The range check rejects 0 while parsing, so the runner is given at least one thread.
    unsigned threads = run::hardwareThreads();
    app.add_option("-j,--jobs", threads, "check N songs at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    // The membership checks refuse other words during parsing. The conversions further down can
    // therefore treat their last branch as the default word instead of as an unknown one.
    std::string format = "text", failOn = "error";
    app.add_option("--format", format,
                   "text (the display lines), json (JSON Lines), github (workflow commands, "
                   "one per finding), sarif (one SARIF 2.1.0 log) or junit (JUnit XML, a test "
                   "suite per FILE)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json", "github", "sarif", "junit"}));
    app.add_option("--fail-on", failOn,
                   "error, warning or never: which findings give exit status 1 (default error)")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"error", "warning", "never"}));
    bool quiet = false, summary = false, statistics = false;
    app.add_flag("-q,--quiet", quiet, "one line per file: FILE: STATUS, counts of findings");
    app.add_flag("--summary", summary,
                 "end with a table of files by status and findings by severity");
    // Repeated options add up: "--select a --select b" has the same effect as "--select a,b",
    // because all lists are later gathered into one set.
    std::vector<std::string> selectLists, ignoreLists;
    app.add_option("--select", selectLists,
                   "report only these rules: numbers, names or families, comma-separated")
        ->type_name("LIST")
        ->allow_extra_args(false);
    app.add_option("--ignore", ignoreLists,
                   "leave out these rules (numbers, names or families); wins over --select")
        ->type_name("LIST")
        ->allow_extra_args(false);
    app.add_flag("--statistics", statistics,
                 "end with the count of each rule's findings, most frequent first");
    std::string baselineFile, writeBaselineFile;
    app.add_option("--baseline", baselineFile,
                   "leave out the findings this baseline file holds, so that --fail-on gates "
                   "new findings only")
        ->type_name("FILE");
    app.add_option("--write-baseline", writeBaselineFile,
                   "write the findings of this run (per song: rule, track, tick, message) to a "
                   "baseline file")
        ->type_name("FILE");
    bool listRulesAsked = false;
    std::string explainAsked;
    app.add_flag("--list-rules", listRulesAsked,
                 "print the rules that findings name: number, name, severity, family, summary "
                 "(with --format json: one object per rule)");
    auto* explain = app.add_option("--explain", explainAsked,
                                   "print what a rule means, why it matters and how to fix it, "
                                   "with an example report line; RULE is its number or name")
                        ->type_name("RULE");

    // The parser throws for --help and --version as well as for real mistakes, so all three leave
    // through this handler.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Cleared so that a value left by earlier calls is not reported as the reason for a failed
        // write below.
        errno = 0;
        const int status = app.exit(e, out, err);
        // Buffered text may fail only when it is pushed out, so the stream is tested after the
        // flush.
        out.flush();
        // Help or version text that did not arrive is no success either.
        if (!out) {
            // Taken before anything is written to err, since that write could change errno.
            const int error = errno;
            err << "vormel: cannot write to standard output"
                << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
            return kExitUsage;
        }
        // The parser has several non-zero codes of its own; all of them become the one usage
        // status that the help text promises.
        return status == 0 ? kExitClean : kExitUsage;
    }

    // The rule texts come first and need no song. If several of these requests are given together,
    // --list-rules wins over --explain, and --explain over --events.
    if (listRulesAsked)
        return listRules(out, err, format == "json", !files.empty() || !recursive.empty());
    // The count is tested and not the text, so an empty RULE still reaches explainRule and is not
    // taken for an absent option.
    if (explain->count() > 0)
        return explainRule(explainAsked, out, err, !files.empty() || !recursive.empty());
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
    // The last branch can only mean "text", because other words were refused by the parser.
    reporting.format = format == "json"     ? Format::Json
                       : format == "github" ? Format::Github
                       : format == "sarif"  ? Format::Sarif
                       : format == "junit"  ? Format::Junit
                                            : Format::Text;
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
        // The parser names an option once for each value it took, so two cursors are enough to put
        // both lists back into one order. For "a.mid -r songs b.mid" the result is a.mid, songs as
        // a folder, b.mid. Access through at() would throw, not read past the end, if the counts
        // ever disagreed.
        std::size_t file = 0, folder = 0;
        for (const CLI::Option* opt : app.parse_order()) {
            if (opt == recursiveOption)
                songArguments.emplace_back(recursive.at(folder++), true);
            else if (opt == fileOption)
                songArguments.emplace_back(files.at(file++), false);
        }
    }

    // File names are appended to this string directly, so the slash has to be there.
    const std::string dir = run::withTrailingSlash(configDir);
    // Start of the layering: built-in values, then the default preference file, then --settings,
    // then the switches. Each layer writes over the same record, so the order of these steps
    // decides which value wins.
    PreferenceRecord record = defaultPreferenceRecord(dir);
    if (!noConfig)
        settings::readPreferenceFile(record, dir + settings::kDefaultPreferenceName);
    // A named file that cannot be read ends the command, whereas the result for the default file
    // above is ignored, because having none is normal.
    if (!settingsFile.empty() && !settings::readPreferenceFile(record, settingsFile)) {
        err << "vormel: " << settingsFile << ": cannot read the preference file\n";
        return kExitUsage;
    }

    // The switches in the order they were given, so that a later one wins.
    std::map<const CLI::Option*, std::size_t> used;
    // Replays the switches over the record. With "--text --set outputMidiText=0" the field ends as
    // 0; with the two swapped it ends as 1.
    for (const CLI::Option* opt : app.parse_order()) {
        // The map starts each counter at 0, so the first --set uses sets[0] and the second
        // sets[1], whatever switches stand between them. Options that match no branch are counted
        // and otherwise passed over.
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
            problem = adjust::choosePasses(record, adjustList);
        // The first bad assignment or pass name ends the command; nothing has been checked or
        // written yet.
        if (problem) {
            err << "vormel: " << *problem << '\n';
            return kExitUsage;
        }
    }
    // Built once the record is final. From here on changes go into the settings directly, and a
    // later change to the record would have no effect.
    RunSettings settings = buildRunSettings(record);
    {
        // The optional keeps two cases apart: no --select at all, where nothing was narrowed, and
        // a selection that was made. A plain empty set could not tell them apart.
        std::optional<RuleSet> selected;
        RuleSet ignored;
        for (const std::string& list : selectLists) {
            if (!selected)
                selected.emplace();
            if (const auto problem = addRules(*selected, list)) {
                err << "vormel: --select: " << *problem << '\n';
                return kExitUsage;
            }
        }
        for (const std::string& list : ignoreLists) {
            if (const auto problem = addRules(ignored, list)) {
                err << "vormel: --ignore: " << *problem << '\n';
                return kExitUsage;
            }
        }
        // Both lists are reduced to one set of rules to leave out, and that set is what the runs
        // receive through the settings.
        settings.leftOutRules = leftOutRules(selected, ignored);
    }
    // Lives in the function's outer scope because reporting keeps a pointer to it, which the jobs
    // use until the last song is done.
    Baseline baseline;
    if (!baselineFile.empty()) {
        if (const auto problem = readBaseline(baselineFile, baseline)) {
            err << "vormel: " << baselineFile << ": " << *problem << '\n';
            return kExitUsage;
        }
        reporting.baseline = &baseline;
    }
    // Tells the jobs to keep their baseline entries; without --write-baseline they are not
    // gathered.
    reporting.recordBaseline = !writeBaselineFile.empty();
    // Decides between three sources. A given --output-dir wins wherever it stands; otherwise a
    // folder from --set is kept. With neither, the empty outputDir is used, so a folder that came
    // from a preference file does not count.
    const bool folderSet = std::any_of(sets.begin(), sets.end(), [](const std::string& s) {
        return s.starts_with("outputFolder=");
    });
    // Output names are the folder and the file name joined: the folder needs its slash.
    if (!outputDir.empty() || !folderSet)
        settings.outputFolder = run::withTrailingSlash(outputDir);
    else
        settings.outputFolder = run::withTrailingSlash(settings.outputFolder);

    if (html) {
        // Tested on the finished settings and not on the flag, because the adjust-only mode can
        // also come from --set eventMode=0 or from a preference file.
        if (settings.runMode == settings::RunMode::AdjustOnly) {
            err << "vormel: --html shows a check's findings; it cannot go with --adjust-only "
                   "(eventMode=0)\n";
            return kExitUsage;
        }
        settings.outputHtml = 1;
        reporting.html = true;
    }
    // Has to wait for the finished settings too, since what makes a re-check impossible may come
    // from any layer.
    if (recheck) {
        if (const std::optional<std::string> problem = recheckProblem(settings, dryRun)) {
            err << "vormel: " << *problem << '\n';
            return kExitUsage;
        }
    }

    ConsoleObserver console(out, err);
    // Owns the tables for the whole command. The jobs get only the plain pointer below, which
    // stays null if no list was loaded, so the tables must outlive the runs.
    auto voices = std::make_unique<VoiceTables>();
    const VoiceTables* loadedVoices = nullptr;  // none until a voice list is loaded
    if (!voicesFile.empty()) {
        // A voice file named by the user has to load, or the command ends. The automatic search
        // further down is lenient: without a list the songs are still checked.
        if (!run::loadVoiceFile(*voices, voicesFile, console))
            return kExitUsage;
        loadedVoices = voices.get();
        reporting.voiceList = voicesFile;
    } else if (!noConfig) {
        // Loaded sets the pointer, a file that cannot be opened shows a message, and any other
        // status leads to the note. In the last two cases the pointer stays null.
        const voices::StartupVoiceLoad load = voices::loadStartupVoiceInfo(*voices, dir);
        if (load.status == voices::VoiceLoad::Loaded) {
            loadedVoices = voices.get();
            reporting.voiceList = load.path;
        } else if (load.status == voices::VoiceLoad::CannotOpen) {
            run::showCannotOpenVoices(console, load.path);
        } else {
            // The desktop program asks for a voice list with a box; a song
            // checks without one, so here it is a note, not an error.
            err << "vormel: note: no voice info file (*.vif) in " << dir
                << ", so the timbre check and the voices' element counts in polyphony are "
                   "left out; put one there or name one with --voices FILE";
            // An installed program names the sample list it came with, to try it out.
            if (const auto sample = run::installedDataFile("sample.vif"))
                err << " (a sample: " << *sample << ")";
            err << '\n';
        }
    }

    // The songs: FILE arguments, and every song below a folder.
    run::SongListing listing;
    // A FILE may itself be a folder and is then expanded by addSongs, but an argument of -r has to
    // be a folder. A wrong one becomes a problem in the listing, and the remaining arguments are
    // still read.
    for (const auto& [argument, folderOnly] : songArguments) {
        if (!folderOnly)
            run::addSongs(listing, argument, settings.outputFolder);
        else if (run::isFolder(argument))
            run::addFolderSongs(listing, argument, settings.outputFolder);
        else
            listing.problems.push_back(argument + ": not a folder");
    }
    int exitCode = kExitClean;
    // Problems do not stop the songs that were found. The status is remembered here and combined
    // with that of the runs at the end.
    for (const std::string& problem : listing.problems) {
        err << "vormel: " << problem << '\n';
        exitCode = kExitUsage;
    }

    // No run starts before every output of every song is known to be neither
    // a song nor an output of an earlier song.
    run::PlanOptions planning;
    // Gives the planner the name of the adjusted copy, so that the copy is compared with the songs
    // and the other outputs as well.
    planning.adjustedPath = [](const std::string& song, const std::string& folder) {
        return adjust::adjustedSongPath(song, folder);
    };
    planning.recheck = recheck;
    // The result has one entry per listed song in the same order; the loops below rely on using
    // one index for both.
    const std::vector<run::PlannedSong> plan = run::planOutputs(listing.songs, settings, planning);
    // The baseline is written after every run: it must be none of their files.
    if (!writeBaselineFile.empty()) {
        for (const run::PlannedSong& planned : plan) {
            // The song itself is added to its outputs, so writing the baseline over a song is
            // refused as well. Files are compared by identity, which also catches two different
            // spellings of one path.
            std::vector<std::string> written = planned.outputs;
            written.push_back(planned.song);
            for (const std::string& file : written) {
                if (core::isSameFile(file, writeBaselineFile)) {
                    err << "vormel: --write-baseline " << writeBaselineFile << " is also "
                        << (file == planned.song ? "a song" : "an output of " + planned.song)
                        << '\n';
                    return kExitUsage;
                }
            }
        }
    }
    std::vector<SongJob> jobs(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // The places are moved out of the listing, so its songs must not be read after this loop;
        // only its problems are still used. The plan has its own copy of the names.
        jobs[i].place = std::move(listing.songs[i]);
        jobs[i].refusal = plan[i].refusal;
    }
    // A catalogue's pages get an index; it is an output like the others.
    const bool catalogue =
        songArguments.size() > 1 ||
        std::any_of(songArguments.begin(), songArguments.end(), [](const auto& argument) {
            // One folder is enough to make a catalogue, even if it holds a single song, while a
            // single FILE that is a song gets no index.
            return argument.second || run::isFolder(argument.first);
        });
    std::optional<std::string> index;
    if (html && catalogue) {
        index = indexPath(settings.outputFolder);
        // Has to come after the refusals were copied from the plan, because it adds its own only
        // where none is set yet.
        if (const auto problem = indexProblem(plan, jobs, *index)) {
            err << "vormel: " << *problem << '\n';
            return kExitUsage;
        }
    }
    std::vector<IndexEntry> indexEntries;

    // Atomic because jobs on different threads share it while the progress line reads it.
    std::atomic<std::uint64_t> findingsSoFar{0};
    // Keeps the reason of the first failed write to out until the end, when errno has long been
    // overwritten by other calls.
    int outErrno = 0;
    // Shown only for more than one song and when stderr is a terminal, so a log file does not fill
    // up with progress text.
    ProgressLine progress(err, !reporting.quiet && jobs.size() > 1 && ::isatty(STDERR_FILENO));
    CommandFigures command;
    run::SongTextDecoder decoder;
    std::vector<std::pair<std::string, std::vector<BaselineEntry>>> baselineSongs;
    CommandDocument document(reporting);
    // The opening of the document has to be out before the first song's text, and the tail closes
    // it after the last.
    out << document.head();
    // Known before the run: a printed song's job is let go.
    const bool anyBelowFolder = std::any_of(
        jobs.begin(), jobs.end(), [](const SongJob& job) { return job.place.belowFolder; });
    std::size_t done = 0;
    // From here a signal stops the songs rather than the program: see interruption.h.
    const SignalCatcher catcher;
    // The first callback does the work, possibly for several songs at once, and touches only its
    // own job and the shared counter. The second prints and collects in song order; it changes the
    // streams, totals and lists without a lock and so must not run for two songs at the same time.
    // The third only renews the progress line.
    run::runInOrder(
        jobs.size(), threads,
        [&](std::size_t i) {
            // A song not yet started when the signal came is not started.
            if (caughtSignal() != 0)
                jobs[i].interrupted = true;
            else
                checkSong(jobs[i], settings, loadedVoices, reporting, findingsSoFar);
        },
        [&](std::size_t i) {
            // A job cut short by a signal prints nothing and enters no total, so no half-checked
            // song appears as a result.
            SongJob& job = jobs[i];
            if (job.interrupted)
                return;
            // The progress line is wiped first, as it may share the terminal with the report text
            // that follows.
            progress.clear();
            out << document.songText(job);
            err << job.err;
            if (reporting.recordBaseline)
                baselineSongs.emplace_back(decoder.toUtf8(job.place.song),
                                           std::move(job.baselineEntries));
            // The first failed write's reason; later writes to a failed stream set none.
            if (!out && outErrno == 0)
                outErrno = errno;
            // The song counts in full, but its repaired copy adds only its findings per rule, so
            // the two are not added as two songs.
            command.add(job.figures);
            if (job.copyFigures)
                command.addFindingsByRule(*job.copyFigures);
            if (index) {
                // Stored before releaseJob lets the job's data go. A song with a checked copy gets
                // two entries, its own and directly after it the copy's.
                indexEntries.push_back({job.figures, job.page});
                if (job.copyFigures)
                    indexEntries.push_back({*job.copyFigures, job.copyPage});
            }
            // What is out is not kept: a long command holds only the songs not yet shown.
            releaseJob(job);
            // Also the index of the next song to print: with three songs, after the first it is 1
            // and the line names jobs[1]. After the last song there is no next one, hence the
            // comparison with the size.
            ++done;
            // With one thread the line moves on between songs only.
            if (done < jobs.size())
                progress.show(done, jobs.size(), findingsSoFar.load(), jobs[done].place.song);
        },
        [&](std::size_t i) {
            progress.show(done, jobs.size(), findingsSoFar.load(), jobs[i].place.song);
        });
    progress.clear();
    // After a signal the totals, the baseline, the index and the tail are all left out, so an
    // earlier baseline or index file keeps its content. What was already printed is flushed first.
    if (const int signal = caughtSignal(); signal != 0) {
        out.flush();
        return interruptedExit(signal, err);
    }
    // The statuses are ordered by weight, 0 clean, 1 findings, 2 usage, so the larger one wins.
    // Findings in one song and an argument that is no folder give 2.
    command.exit = std::max(command.exit, exitCode);
    // An empty command never looks clean: no song at all is a usage error.
    if (jobs.empty() && listing.problems.empty()) {
        // Printed only when no listing problem was reported, since such a problem has already
        // given a message and the same status.
        err << "vormel: no song found\n";
        command.exit = kExitUsage;
    }
    // With a format that makes stdout one whole document the table goes to err, because extra
    // lines in out would break the document.
    if (statistics)
        (isWholeDocument(reporting.format) ? err : out)
            << (reporting.format == Format::Json ? statisticsLine(command)
                                                 : statisticsTable(command));
    // JSON Lines end with the summary line even without --summary; the other formats print their
    // table only on request.
    if (reporting.format == Format::Json)
        out << summaryLine(command);
    else if (reporting.summary)
        (isWholeDocument(reporting.format) ? err : out) << summaryTable(command);
    // Before the document's tail, which tells the command's exit status.
    if (!writeBaselineFile.empty() && !writeBaseline(writeBaselineFile, baselineSongs, err))
        command.exit = kExitUsage;
    if (index) {
        // Comes after all songs, because the page is built from the collected entries and totals.
        // A failed write raises the status while the tail can still show it.
        if (!writeIndex(*index,
                        catalogueIndex(indexEntries, command, settings.outputFolder, decoder),
                        anyBelowFolder, err))
            command.exit = kExitUsage;
    }
    out << document.tail(command);
    exitCode = command.exit;
    // Report lines that could not be written are a lost check, not a clean one.
    errno = 0;
    // Everything is pushed out here so that a full disk or a closed pipe shows up before success
    // is returned.
    out.flush();
    if (!out) {
        // The reason kept from the first failed write is preferred; the errno of this flush serves
        // only when no song's text had failed. With neither known, the message is printed without
        // a reason.
        const int error = outErrno != 0 ? outErrno : errno;
        err << "vormel: cannot write the report lines to standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
        // Replaces whatever status the songs gave, even one for findings, because the reader of
        // stdout did not receive the full report.
        return kExitUsage;
    }
    return exitCode;
}

}  // namespace vormel::cli
