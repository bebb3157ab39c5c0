#include "run/run_driver.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "checks/note_checks.h"
#include "core/file_identity.h"
#include "core/messages.h"
#include "core/name_characters.h"
#include "core/reporting.h"
#include "reports/info_file.h"
#include "reports/midi_text.h"
#include "run/dispatcher.h"
#include "settings/settings_summary.h"

namespace vormel::run {

using namespace core;  // the run is built of the core's records and readers

using settings::CheckBit;

namespace {

constexpr std::string_view kErrorFileHeader =
    "TIME\tCOMMAND\tVal1\tVal2\tVal3\tVal4\tVal5\tCOMMENT\r\n";

struct OutputSlot {
    std::int16_t settings::RunSettings::*on;
    OutputFile FileSet::*file;
    std::string FileSet::*path;
};

// The output files in the order they are created. The information file
// follows its output switch alone (and Custom runs that gather information
// get a file even with the pitch-bend check off).
constexpr OutputSlot kOutputs[] = {
    {&settings::RunSettings::outputMidiText, &FileSet::midiText, &FileSet::midiTextPath},
    {&settings::RunSettings::outputErrorFile, &FileSet::errorReport, &FileSet::errorReportPath},
    {&settings::RunSettings::outputInfoFile, &FileSet::info, &FileSet::infoPath},
    {&settings::RunSettings::outputHtml, &FileSet::page, &FileSet::pagePath},
};

void discardOutputs(FileSet& files) {
    for (const OutputSlot& slot : kOutputs)
        (files.*slot.file).discard();
    files.adjustedCopy.discard();
}

// Each switched-on output is written to a temporary beside it. When one
// cannot be created this says which and why, removes those made before it
// and answers that output, its failure text in failure.
const OutputSlot* createOutputs(CheckRun& run, std::string& failure) {
    const bool anyOn =
        std::any_of(std::begin(kOutputs), std::end(kOutputs),
                    [&](const OutputSlot& slot) { return run.settings.*slot.on != 0; });
    // A folder that cannot be made fails the outputs' creation, which says why.
    if (anyOn)
        makeOutputFolder(run.settings);
    for (const OutputSlot& slot : kOutputs) {
        OutputFile& file = run.files.*slot.file;
        if (run.settings.*slot.on != 0 && !file.open(run.files.*slot.path)) {
            failure = file.failureText();
            showErrorBox(run.observer, fileFailureBoxText(kDiskErrorText, failure));
            discardOutputs(run.files);
            return &slot;
        }
    }
    return nullptr;
}

// A close that fails has lost buffered lines: it counts as a failed write.
void finishOutput(CheckRun& run, OutputFile& file) {
    if (file.isOpen() && !file.finish())
        noteWriteFailure(run.report, file.path(), file.error());
}

// The outputs take their names only together, once all are whole; a rename
// that fails is shown, its text kept in failure, and the outputs not yet
// renamed are removed.
bool commitOutputs(CheckRun& run, std::string& failure) {
    for (const OutputSlot& slot : kOutputs) {
        OutputFile& file = run.files.*slot.file;
        if (!file.commit()) {
            failure = file.failureText();
            showErrorBox(run.observer, fileFailureBoxText(kDiskErrorText, failure));
            discardOutputs(run.files);
            return false;
        }
    }
    return true;
}

// The repaired copy the adjust run left behind takes its name after the
// outputs; a failure is told as the adjust run tells its own. True when the
// copy is in place; false also when there is none.
bool commitCopy(CheckRun& run, std::string& failure) {
    OutputFile& copy = run.files.adjustedCopy;
    if (copy.temporaryPath().empty())
        return false;
    if (copy.commit())
        return true;
    failure = copy.failureText();
    showErrorBox(run.observer, fileFailureBoxText(kDiskFullText, failure));
    return false;
}

// Outputs and copy together: the copy only once every output took its name.
void commitAll(CheckRun& run, RunOutcome& outcome) {
    const bool copyLeft = !run.files.adjustedCopy.temporaryPath().empty();
    if (!commitOutputs(run, outcome.outputFailure)) {
        outcome.writeFailed = true;
        return;
    }
    outcome.copyWritten = commitCopy(run, outcome.outputFailure);
    outcome.writeFailed = copyLeft && !outcome.copyWritten;
}

// An interrupted run ends with nothing of it left: the earlier outputs stay
// as they were, and no box tells of lines the run never meant to keep.
bool discardWhenInterrupted(CheckRun& run, RunOutcome& outcome) {
    if (!run.observer.interrupted())
        return false;
    discardOutputs(run.files);
    outcome.interrupted = true;
    return true;
}

// Aborted, stopped by the error limit or by a data error, the run's files are
// whole and take their names; a file that lost lines replaces nothing.
void endOutputs(CheckRun& run, RunOutcome& outcome, bool linesLost) {
    if (linesLost) {
        // Lines lost in the last buffered writes are reported like any other,
        // once: a disk that filled during the walk fails the closing writes too.
        if (!run.report.diskFullShown)
            showWriteFailure(run);
        run.report.writeFailed = false;
        discardOutputs(run.files);
        outcome.writeFailed = true;
        // The information file's creation failed first, when it did.
        if (outcome.outputFailure.empty())
            outcome.outputFailure = run.report.writeFailure;
    } else if (outcome.infoFileFailed) {
        discardOutputs(run.files);  // the copy too: it must not stand beside the earlier reports
    } else {
        commitAll(run, outcome);
    }
}

// The page shows the run as it ended, so it is written last, before the
// outputs take their names together. With no writer nothing is written and
// the page stays as it was.
void writePage(CheckRun& run, const RunOutcome& outcome, const PageEntry& page) {
    OutputFile& file = run.files.page;
    if (!file.isOpen())
        return;
    if (!page) {
        file.discard();
        return;
    }
    // What the run's outcome will say of the walk, as it says it after the commit.
    RunOutcome now = outcome;
    now.errorFound = run.report.errorsFound > 0;
    now.aborted = run.report.abortRequested;
    writeOutput(run, file, page(run, now));
    finishOutput(run, file);
}

bool runChecks(CheckRun& run) {
    if (walkSong(run) == WalkResult::DataError)
        return false;
    if (checkOn(run, CheckBit::Polyphony))
        checks::reportMaximumPolyphony(run);
    if (checkOn(run, CheckBit::InfoGathering)) {
        reports::writeSongInformation(run);
        reports::writeVoiceSection(run);
        reports::writeEffectSection(run);
        reports::writeTempoSection(run);
    }
    return true;
}

bool runCheck(CheckRun& run, const AdjustEntry& adjust) {
    run.observer.openProgress();
    reports::writeTextLine(run, reports::kMidiTextHeader);
    reports::writeTextLine(run, reports::kMidiTextTrackStart);
    if (run.settings.outputErrorFile != 0)
        writeOutput(run, run.files.errorReport, kErrorFileHeader);
    reportMessage(run, "[Info.] SMF Format = " + std::to_string(run.results.smfFormat), "", false,
                  false, 0);
    resetCheckContext(run.ctx, run.noteOff, run.nrpn, run.results, run.settings);
    // The reset leaves a failed header write set, so the walk's first abort check reports it.
    const bool ok = runChecks(run);
    if (ok && !run.report.abortRequested && adjust)
        adjust(run);
    run.observer.closeProgress();
    reports::writeTextLine(run, reports::kMidiTextTrackEnd);
    if (!ok)
        showMessageBox(run.observer, 53, "");
    return ok;
}

}  // namespace

std::string outputName(const std::string& inputPath, const std::string& outputFolder,
                       std::string_view extension) {
    const std::size_t slash = inputPath.rfind('/');
    const std::string name = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
    // A name shorter than three characters is replaced whole.
    const std::string stem =
        name.substr(0, core::sizeWithoutLastCharacters(name, 3, core::nameUnit(name)));
    return outputFolder + stem + std::string(extension);
}

void buildOutputNames(FileSet& files, const std::string& outputFolder) {
    files.midiTextPath = outputName(files.inputPath, outputFolder, "TXT");
    files.errorReportPath = outputName(files.inputPath, outputFolder, "ERR");
    files.infoPath = outputName(files.inputPath, outputFolder, "INF");
    files.pagePath = outputName(files.inputPath, outputFolder, "html");
}

namespace {

RunOutcome runLoadedSong(CheckRun& run, const SongLoad& song, const std::string& path,
                         const AdjustEntry& adjust, const PageEntry& page) {
    RunOutcome outcome;
    outcome.song = song;
    if (!outcome.song.ok()) {
        outcome.status =
            outcome.song.load != LoadStatus::Ok ? RunStatus::CannotLoad : RunStatus::InvalidHeader;
        return outcome;
    }
    run.files.inputPath = path;
    return startRun(run, adjust, page);
}

}  // namespace

RunOutcome openSong(CheckRun& run, const std::string& path, const AdjustEntry& adjust,
                    const PageEntry& page) {
    return runLoadedSong(run, loadSong(path, run.image, run.ctx, run.results), path, adjust, page);
}

RunOutcome openSongBytes(CheckRun& run, const std::string& name, std::span<const std::uint8_t> file,
                         const AdjustEntry& adjust, const PageEntry& page) {
    return runLoadedSong(run, loadSongBytes(file, run.image, run.ctx, run.results), name, adjust,
                         page);
}

RunOutcome startRun(CheckRun& run, const AdjustEntry& adjust, const PageEntry& page) {
    RunOutcome outcome;
    const settings::RunSettings& s = run.settings;
    FileSet& files = run.files;
    startReporting(run);
    buildOutputNames(files, s.outputFolder);
    run.observer.setBusyCursor(true);

    if (s.runMode == settings::RunMode::AdjustOnly) {
        run.observer.openProgress();
        run.observer.showProgress(files.inputPath, run.ctx.currentMeasure);
        run.observer.showProgressStatus("     Loading...");
        if (adjust)
            adjust(run);
        if (!discardWhenInterrupted(run, outcome))
            commitAll(run, outcome);
        run.observer.closeProgress();
        run.observer.setBusyCursor(false);
        outcome.status = RunStatus::AdjustOnly;
        run.image = SmfImage{};
        return outcome;
    }

    // An output named like the input would be the song's end: the command
    // line plans its songs' outputs before any run, and this stays as the
    // last guard.
    for (const OutputSlot& slot : kOutputs) {
        const std::string& path = files.*slot.path;
        if (s.*slot.on != 0 && isSameFile(path, files.inputPath)) {
            showErrorBox(run.observer,
                         "The output file " + path + " would overwrite the song; nothing written.");
            run.observer.setBusyCursor(false);
            outcome.status = RunStatus::Refused;
            outcome.refusedPath = path;
            return outcome;
        }
    }

    const OutputSlot* const notCreated = createOutputs(run, outcome.outputFailure);
    if (notCreated != nullptr && notCreated->file != &FileSet::info) {
        outcome.status = RunStatus::OutputFailed;
        run.observer.setBusyCursor(false);
        run.image = SmfImage{};
        return outcome;
    }
    // Without its information file the check still runs, but no output of the
    // song is replaced; the caller must learn of it.
    outcome.infoFileFailed = notCreated != nullptr;
    const auto linesLost = [&run] { return run.report.writeFailed || run.report.diskFullShown; };
    run.infoFileOpen = files.info.isOpen();
    if (!runCheck(run, adjust))
        outcome.status = RunStatus::DataError;
    finishOutput(run, files.info);
    run.infoFileOpen = false;
    if (files.errorReport.isOpen()) {
        writeOutput(run, files.errorReport, settings::writeSettingsSummary(s));
        finishOutput(run, files.errorReport);
        // A report that will be removed is not rewritten first.
        if (!linesLost() && !run.observer.interrupted())
            purgePendingErrorLines(run, files.errorReport.temporaryPath());
    }
    finishOutput(run, files.midiText);
    writePage(run, outcome, page);

    if (!discardWhenInterrupted(run, outcome))
        endOutputs(run, outcome, linesLost());
    outcome.errorFound = run.report.errorsFound > 0;
    outcome.aborted = run.report.abortRequested;
    run.observer.setBusyCursor(false);
    run.image = SmfImage{};
    return outcome;
}

void purgePendingErrorLines(CheckRun& run, const std::string& reportPath) {
    std::set<std::int32_t> withdrawn;
    for (int p = 0; p < kPartCount; ++p) {
        for (int c = 0; c < kControllerCount; ++c) {
            if (run.results.pendingErrorLine[p][c] != 0)
                withdrawn.insert(run.results.pendingErrorLine[p][c]);
            if (run.results.pendingErrorLine2[p][c] != 0)
                withdrawn.insert(run.results.pendingErrorLine2[p][c]);
        }
    }
    if (withdrawn.empty())
        return;

    // The withdrawn lines would stay in the report: say so like any failed write.
    std::ifstream in(reportPath, std::ios::binary);
    if (!in.is_open()) {
        noteWriteFailure(run.report, run.files.errorReportPath, errno);
        return;
    }
    OutputFile copy;
    if (copy.open(reportPath)) {
        std::string line;
        std::int32_t index = 0;
        // Lines of any length count as one line each.
        while (std::getline(in, line)) {
            if (withdrawn.contains(index++))
                continue;
            if (!in.eof())
                line.push_back('\n');
            copy.write(line);
        }
        if (in.bad()) {
            copy.discard();
            noteWriteFailure(run.report, run.files.errorReportPath, EIO);
            return;
        }
        copy.commit();
    }
    if (copy.error() != 0)
        noteWriteFailure(run.report, run.files.errorReportPath, copy.error());
}

}  // namespace vormel::run
