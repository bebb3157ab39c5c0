#include "run/run_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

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

namespace fs = std::filesystem;

constexpr std::string_view kErrorFileHeader =
    "TIME\tCOMMAND\tVal1\tVal2\tVal3\tVal4\tVal5\tCOMMENT\r\n";

bool createOutputFile(CheckRun& run, OutputFile& file, const std::string& path) {
    if (!file.open(path)) {
        showErrorBox(run.observer, kDiskErrorText);
        return false;
    }
    return true;
}

// A close that fails has lost buffered lines: it counts as a failed write.
void closeOutputFile(CheckRun& run, OutputFile& file) {
    if (!file.close())
        run.report.writeFailed = true;
}

void openInfoFile(CheckRun& run) {
    // The information file follows its output switch (and Custom runs that
    // gather information get a file even with the pitch-bend check off).
    run.infoFileOpen = createOutputFile(run, run.files.info, run.files.infoPath);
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
                  false);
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

void buildOutputNames(FileSet& files, const std::string& outputFolder) {
    const std::size_t slash = files.inputPath.rfind('/');
    const std::string name =
        slash == std::string::npos ? files.inputPath : files.inputPath.substr(slash + 1);
    // A name shorter than three characters is replaced whole.
    const std::string stem =
        name.substr(0, core::sizeWithoutLastCharacters(name, 3, core::nameUnit(name)));
    files.midiTextPath = outputFolder + stem + "TXT";
    files.errorReportPath = outputFolder + stem + "ERR";
    files.infoPath = outputFolder + stem + "INF";
}

RunOutcome openSong(CheckRun& run, const std::string& path, const AdjustEntry& adjust) {
    RunOutcome outcome;
    outcome.song = loadSong(path, run.image, run.ctx, run.results);
    if (!outcome.song.ok()) {
        outcome.status =
            outcome.song.load != LoadStatus::Ok ? RunStatus::CannotLoad : RunStatus::InvalidHeader;
        return outcome;
    }
    run.files.inputPath = path;
    return startRun(run, adjust);
}

RunOutcome startRun(CheckRun& run, const AdjustEntry& adjust) {
    RunOutcome outcome;
    const settings::RunSettings& s = run.settings;
    FileSet& files = run.files;
    startReporting(run.report);
    buildOutputNames(files, s.outputFolder);
    run.observer.setBusyCursor(true);

    if (s.runMode == settings::RunMode::AdjustOnly) {
        run.observer.openProgress();
        run.observer.showProgress(files.inputPath, run.ctx.currentMeasure);
        run.observer.showProgressStatus("     Loading...");
        if (adjust)
            adjust(run);
        run.observer.closeProgress();
        run.observer.setBusyCursor(false);
        outcome.status = RunStatus::AdjustOnly;
        run.image = SmfImage{};
        return outcome;
    }

    // An output named like the input would empty the song before it is read.
    const std::pair<std::int16_t, const std::string*> outputs[] = {
        {s.outputMidiText, &files.midiTextPath},
        {s.outputErrorFile, &files.errorReportPath},
        {s.outputInfoFile, &files.infoPath}};
    for (const auto& [on, path] : outputs) {
        if (on != 0 && isSameFile(*path, files.inputPath)) {
            showErrorBox(run.observer, "The output file " + *path +
                                           " would overwrite the song; nothing written.");
            run.observer.setBusyCursor(false);
            outcome.status = RunStatus::Refused;
            outcome.refusedPath = *path;
            return outcome;
        }
    }

    bool created = true;
    if (s.outputMidiText != 0)
        created = createOutputFile(run, files.midiText, files.midiTextPath);
    if (created && s.outputErrorFile != 0)
        created = createOutputFile(run, files.errorReport, files.errorReportPath);
    if (created) {
        if (s.outputInfoFile != 0) {
            openInfoFile(run);
            // The run goes on without it, but the caller must learn of it.
            outcome.infoFileFailed = !run.infoFileOpen;
        }
        if (!runCheck(run, adjust))
            outcome.status = RunStatus::DataError;
        if (run.infoFileOpen)
            closeOutputFile(run, files.info);
        run.infoFileOpen = false;
        if (s.outputErrorFile != 0) {
            writeOutput(run, files.errorReport, settings::writeSettingsSummary(s));
            closeOutputFile(run, files.errorReport);
            purgePendingErrorLines(run);
        }
    } else {
        outcome.status = RunStatus::OutputFailed;
        closeOutputFile(run, files.errorReport);
    }
    closeOutputFile(run, files.midiText);

    if (run.report.writeFailed) {
        // Lines lost in the last buffered writes are reported like any other,
        // once: a disk that filled during the walk fails the closing writes too.
        if (!run.report.diskFullShown)
            showErrorBox(run.observer, kDiskFullText);
        run.report.writeFailed = false;
        run.report.diskFullShown = true;
    }
    outcome.writeFailed = run.report.diskFullShown;
    outcome.errorFound = run.report.errorsFound > 0;
    outcome.aborted = run.report.abortRequested;
    run.observer.setBusyCursor(false);
    run.image = SmfImage{};
    return outcome;
}

void purgePendingErrorLines(CheckRun& run) {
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

    const std::string& reportPath = run.files.errorReportPath;
    const fs::path folder = fs::path(reportPath).parent_path();
    std::string pattern = ((folder.empty() ? fs::path(".") : folder) / "vormel-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());  // unique and created exclusively
    if (fd < 0) {
        // The withdrawn lines would stay in the report: say so like any failed write.
        run.report.writeFailed = true;
        return;
    }
    std::error_code permsError;
    const auto perms = fs::status(reportPath, permsError).permissions();
    if (!permsError)
        ::fchmod(fd, static_cast<mode_t>(perms & fs::perms::mask));
    std::FILE* out = ::fdopen(fd, "wb");
    std::ifstream in(reportPath, std::ios::binary);
    bool ok = out != nullptr && in.is_open();
    if (ok) {
        std::string line;
        std::int32_t index = 0;
        // Lines of any length count as one line each.
        while (std::getline(in, line)) {
            const bool last = in.eof();
            if (!withdrawn.contains(index)) {
                if (!last)
                    line.push_back('\n');
                if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
                    ok = false;
            }
            ++index;
        }
    }
    if (out != nullptr) {
        if (std::fclose(out) != 0)
            ok = false;
    } else {
        ::close(fd);
    }
    in.close();
    std::error_code ec;
    if (ok)
        fs::rename(pattern, reportPath, ec);
    if (!ok || ec) {
        run.report.writeFailed = true;
        fs::remove(pattern, ec);
    }
}

}  // namespace vormel::run
