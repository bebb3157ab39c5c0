/*
 * Reads a song into memory, runs the chosen repair passes over it and hands on a corrected copy if
 * one of them altered it. runAdjust is the way in: it lets adjustSong do the work, turns an
 * escaped std::bad_alloc into a Failed outcome and attaches the report. The passes edit one shared
 * song in table order, so a later pass sees what an earlier one did. Their common changed flag
 * decides whether there is a copy at all, and AdjustOptions whether it becomes a file, a pending
 * file or bytes in memory.
 */
#include "adjust/adjust_run.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "adjust/adjust_passes.h"
#include "adjust/smf_file.h"
#include "adjust/song_positions.h"
#include "core/file_identity.h"
#include "core/messages.h"
#include "core/name_characters.h"
#include "core/output_file.h"

namespace vormel::adjust {

using core::RunObserver;
using settings::RunSettings;

namespace {

constexpr int kFileDataErrorMessage = 53;
constexpr std::string_view kNotWrittenText = "Adjusted song not written.";

// Every pass in one table and one form: those that need no closeTicks are
// called through withoutCloseTicks.
using ChangeLog = std::vector<EventChange>;
using PassFunction = bool (*)(SmfSong& song, std::uint32_t closeTicks, bool& changed,
                              ChangeLog* log);

// Taking the pass as a template argument yields a plain function of type PassFunction for each
// one, which a constexpr table can hold.
template <bool (*pass)(SmfSong&, bool&, ChangeLog*)>
bool withoutCloseTicks(SmfSong& song, std::uint32_t, bool& changed, ChangeLog* log) {
    return pass(song, changed, log);
}

struct PassRow {
    std::string_view name;  // one of kPassNames
    PassFunction run;
    // Zero skips the pass, any other value runs it.
    std::int16_t RunSettings::*chosen;
    std::string_view title;
};

// Row order is run order. kPassNames and kAdjustSwitches follow the same order by index, so a new
// pass needs its place in all three.
constexpr PassRow kPasses[] = {
    {kPassNames[0], adjustMultipleNotes, &RunSettings::adjustMultipleNotes,
     "     Adjust Multiple Notes."},
    {kPassNames[1], adjustControlNoteOn, &RunSettings::adjustControlNoteOn,
     "     Adjust Control + Note On."},
    {kPassNames[2], withoutCloseTicks<adjustControlSameTick>, &RunSettings::adjustControlSameTick,
     "     Adjust Control On Same Tick."},
    {kPassNames[3], withoutCloseTicks<adjustSysExDevice>, &RunSettings::adjustSysExDevice,
     "     Adjust SysEx Device Number."},
    {kPassNames[4], withoutCloseTicks<adjustMasterVolume>, &RunSettings::adjustMasterVolume,
     "     Adjust Uni. SysEx. Master Volume."},
    {kPassNames[5], withoutCloseTicks<adjustEndOfExclusive>, &RunSettings::adjustEndOfExclusive,
     "     Adjust End of Exclusive."},
};

// A pass's changes in song order and placed, added to the report behind those
// of the passes before it.
void addToReport(RepairReport& report, const PassRow& row, const SongMeter& meter, ChangeLog& log) {
    // The name stamped below goes on every record in the log, so the log must hold the changes of
    // this pass alone.
    sortIntoSongOrder(log);
    placeChanges(meter, log);
    for (EventChange& c : log)
        c.pass = row.name;
    report.changes.insert(report.changes.end(), std::make_move_iterator(log.begin()),
                          std::make_move_iterator(log.end()));
    // The indent is for the progress display only: "     Adjust Multiple Notes." is cut at index
    // 5. A title of nothing but spaces would make substr throw.
    const std::string_view title = row.title.substr(row.title.find_first_not_of(' '));
    // Added even when the log is empty, so the report also lists passes that ran and found
    // nothing.
    report.passes.push_back({row.name, title});
}

AdjustOutcome failed(std::string why) {
    AdjustOutcome outcome;
    outcome.status = AdjustStatus::Failed;
    outcome.failure = std::move(why);
    return outcome;
}

constexpr std::string_view kNoMemoryText = "Not Enough Memory!";

AdjustOutcome interrupted() {
    AdjustOutcome outcome;
    outcome.status = AdjustStatus::Interrupted;
    return outcome;
}

AdjustOutcome adjustSong(const std::string& inputPath, const RunSettings& run,
                         RunObserver& observer, const AdjustOptions& options,
                         RepairReport& report) {
    // The default outcome has the status NothingToDo.
    if (!anyPassChosen(run))
        return {};

    SmfSong song;
    core::WalkFailure readFailure;
    const ReadResult read = options.songBytes
                                ? readSongBytes(*options.songBytes, song, &readFailure)
                                : readSong(inputPath, song, &readFailure);
    switch (read) {
        case ReadResult::Ok:
            break;
        case ReadResult::OpenFailed:
            return failed("the song cannot be opened");
        case ReadResult::OutOfMemory:
            core::showMemoryError(observer);
            return failed(std::string(kNoMemoryText));
        case ReadResult::DataError: {
            // Without a check run before it nothing else would tell the user
            // why no corrected copy appears.
            core::showMessageBox(observer, kFileDataErrorMessage, kNotWrittenText);
            AdjustOutcome outcome = failed(core::walkFailureText(readFailure));
            outcome.readFailure = readFailure;
            return outcome;
        }
    }

    // By the rule in adjust_passes.h, 960 ticks to the quarter note give 2, and 96 give the
    // minimum of 1.
    const std::uint32_t closeTicks = closeTicksOf(song.header);
    // Taken once, before any pass edits the song, and used to place the changes of all passes.
    const SongMeter meter = songMeterOf(song);
    // The passes only set this flag, so after the loop it tells whether at least one of them
    // altered the song.
    bool changed = false;
    for (const PassRow& row : kPasses) {
        if (run.*row.chosen == 0)
            continue;
        // Asked between passes, not inside one. The changes of the passes already finished stay in
        // the report.
        if (observer.interrupted())
            return interrupted();
        observer.showProgressStatus(row.title);
        ChangeLog log;
        // A pass stopped halfway leaves the song half edited: later passes
        // do not run on it and nothing is written.
        if (!row.run(song, closeTicks, changed, &log)) {
            // The log of the pass that failed is dropped here; only passes that ran to their end
            // reach the report.
            core::showMemoryError(observer);
            return failed(std::string(kNoMemoryText));
        }
        addToReport(report, row, meter, log);
    }
    if (!changed)
        return {AdjustStatus::Unchanged, {}, {}};

    const std::string outputPath = adjustedSongPath(inputPath, run.outputFolder);
    // Comes before the checks below, so a dry run names its path even where that is the input
    // itself, and leaves copyBytes unfilled.
    if (!options.writeCopy)
        return {AdjustStatus::DryRun, outputPath, {}};
    // The added "$" normally keeps the names apart, but "$$$$$$$$.MID" loses one "$" and gains
    // one, so in its own folder it would be written over itself. With copyBytes no file is touched
    // and the test is not needed.
    if (options.copyBytes == nullptr && core::isSameFile(inputPath, outputPath)) {
        core::showErrorBox(observer, kOutputIsInputText);
        return failed(std::string(kOutputIsInputText));
    }
    // Starts as OutOfMemory, so an empty result that leaves it untouched is reported as lack of
    // memory.
    WriteFailure failure = WriteFailure::OutOfMemory;
    const std::optional<std::vector<std::uint8_t>> bytes = songBytes(song, failure);
    if (!bytes) {
        if (failure == WriteFailure::Unwritable) {
            core::showMessageBox(observer, kFileDataErrorMessage, kNotWrittenText);
            return failed("the repaired song cannot be written as a Standard MIDI File");
        }
        core::showMemoryError(observer);
        return failed(std::string(kNoMemoryText));
    }
    if (options.copyBytes != nullptr) {
        *options.copyBytes = std::move(*bytes);
        return {AdjustStatus::InMemory, outputPath, {}};
    }
    // The copy replaces an earlier one only once it is whole, so a failed
    // write leaves neither a partial file nor a damaged earlier copy.
    settings::makeOutputFolder(run);
    core::OutputFile ownCopy;
    // The same steps serve the caller's file and our own. After a failed write the caller's file
    // is discarded below too.
    core::OutputFile& copy = options.pendingCopy != nullptr ? *options.pendingCopy : ownCopy;
    // Stops at the first step that fails; commit is then not tried.
    const bool whole = copy.open(outputPath) &&
                       copy.write({reinterpret_cast<const char*>(bytes->data()), bytes->size()}) &&
                       copy.finish();
    // Returns before commit: naming or discarding the copy is now up to the caller.
    if (whole && options.pendingCopy != nullptr)
        return {AdjustStatus::Pending, outputPath, {}};
    // The last look before the copy takes its name: an interrupted run leaves none.
    if (whole && observer.interrupted()) {
        copy.discard();
        return interrupted();
    }
    if (!whole || !copy.commit()) {
        copy.discard();
        // The failure text is read after discard, so it has to outlast that call.
        core::showErrorBox(observer,
                           core::fileFailureBoxText(core::kDiskFullText, copy.failureText()));
        return failed(copy.failureText());
    }
    return {AdjustStatus::Written, outputPath, {}};
}

// Counterpart of PassRow for the preference record: choosePasses sets switches there, while the
// passes are chosen from RunSettings, a different type with its own member pointers.
struct AdjustSwitch {
    std::string_view name;
    std::int16_t settings::PreferenceRecord::*field;
};

// The record's switch of each pass, in the order the passes run.
constexpr AdjustSwitch kAdjustSwitches[] = {
    {kPassNames[0], &settings::PreferenceRecord::adjustMultipleNotes},
    {kPassNames[1], &settings::PreferenceRecord::adjustControlNoteOn},
    {kPassNames[2], &settings::PreferenceRecord::adjustControlSameTick},
    {kPassNames[3], &settings::PreferenceRecord::adjustSysExDevice},
    {kPassNames[4], &settings::PreferenceRecord::adjustMasterVolume},
    {kPassNames[5], &settings::PreferenceRecord::adjustEndOfExclusive},
};

}  // namespace

std::optional<std::string> choosePasses(settings::PreferenceRecord& record, std::string_view list) {
    // For "a,b" the starts are 0 and 2, then 4 ends the loop. The <= lets an empty list or a
    // trailing comma yield an empty name, which is answered as unknown.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view name = list.substr(start, comma - start);
        start = comma + 1;
        bool known = false;
        for (const AdjustSwitch& s : kAdjustSwitches) {
            // No break after a match, because "all" has to reach every row. Names must match
            // exactly, so a space after a comma makes a name unknown. Switches are only turned on,
            // so a repeated name does no harm.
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

bool anyPassChosen(const RunSettings& run) {
    // Tests the same table and members as the loop in adjustSong, so false means that loop would
    // run nothing.
    return std::any_of(std::begin(kPasses), std::end(kPasses),
                       [&](const PassRow& row) { return run.*row.chosen != 0; });
}

AdjustOutcome runAdjust(const std::string& inputPath, const RunSettings& run, RunObserver& observer,
                        const AdjustOptions& options) {
    // Kept out here and filled by reference, so that failed and interrupted runs still bring the
    // records of their finished passes.
    RepairReport report;
    AdjustOutcome outcome;
    try {
        outcome = adjustSong(inputPath, run, observer, options, report);
    } catch (const std::bad_alloc&) {
        core::showMemoryError(observer);
        // A report cut short by the failure could tell of half a pass.
        return failed(std::string(kNoMemoryText));
    }
    outcome.report = std::move(report);
    return outcome;
}

std::string adjustedFileName(std::string_view fileName) {
    // The extension is what follows the last "."; a name without one is all
    // base, and a longer extension stays as it is like a short one.
    const std::size_t dot = fileName.rfind('.');
    // Without a dot, rfind gives npos and substr takes the whole name. For ".mid" the base is
    // empty and the result is "$.mid".
    std::string base(fileName.substr(0, dot));
    const std::string_view extension = dot == std::string_view::npos ? "" : fileName.substr(dot);
    // Keeps an 8.3 name within 8 characters.
    const core::NameUnit unit = core::nameUnit(fileName);
    // Only a base of exactly 8 is shortened: "SONGFILE.MID" becomes "ONGFILE$.MID", but
    // "LONGSONGS.MID" becomes "LONGSONGS$.MID". Names of 8 that differ only in their first
    // character therefore share one copy name: "ASONG001" and "BSONG001" both give "SONG001$". The
    // unit comes from the full name, so bytes in the extension also decide how the base is
    // counted.
    if (core::characterCount(base, unit) == 8)
        base.erase(0, core::leadingCharactersSize(base, 1, unit));
    base += '$';
    base += extension;
    return base;
}

std::string adjustedSongPath(std::string_view inputPath, std::string_view outputFolder) {
    const std::size_t slash = inputPath.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? inputPath : inputPath.substr(slash + 1);
    std::string path(outputFolder);
    // "in/song.mid" with folder "out" gives "out/song$.mid". An empty folder gets no slash, which
    // leaves a path relative to the current directory, not to the input's folder.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += adjustedFileName(name);
    return path;
}

}  // namespace vormel::adjust
