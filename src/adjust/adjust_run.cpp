#include "adjust/adjust_run.h"

#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "adjust/adjust_passes.h"
#include "adjust/smf_file.h"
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
using PassFunction = bool (*)(SmfSong& song, std::uint32_t closeTicks, bool& changed);

template <bool (*pass)(SmfSong&, bool&)>
bool withoutCloseTicks(SmfSong& song, std::uint32_t, bool& changed) {
    return pass(song, changed);
}

struct PassRow {
    PassFunction run;
    std::int16_t RunSettings::*chosen;
    const char* title;
};

constexpr PassRow kPasses[] = {
    {adjustMultipleNotes, &RunSettings::adjustMultipleNotes, "     Adjust Multiple Notes."},
    {adjustControlNoteOn, &RunSettings::adjustControlNoteOn, "     Adjust Control + Note On."},
    {withoutCloseTicks<adjustControlSameTick>, &RunSettings::adjustControlSameTick,
     "     Adjust Control On Same Tick."},
    {withoutCloseTicks<adjustSysExDevice>, &RunSettings::adjustSysExDevice,
     "     Adjust SysEx Device Number."},
    {withoutCloseTicks<adjustMasterVolume>, &RunSettings::adjustMasterVolume,
     "     Adjust Uni. SysEx. Master Volume."},
    {withoutCloseTicks<adjustEndOfExclusive>, &RunSettings::adjustEndOfExclusive,
     "     Adjust End of Exclusive."},
};

AdjustOutcome failed() {
    return {AdjustStatus::Failed, {}, {}};
}

AdjustOutcome adjustSong(const std::string& inputPath, const RunSettings& run,
                         RunObserver& observer) {
    bool anyChosen = false;
    for (const PassRow& row : kPasses)
        anyChosen = anyChosen || run.*row.chosen != 0;
    if (!anyChosen)
        return {};

    SmfSong song;
    core::WalkFailure readFailure;
    switch (readSong(inputPath, song, &readFailure)) {
        case ReadResult::Ok:
            break;
        case ReadResult::OpenFailed:
            return failed();
        case ReadResult::OutOfMemory:
            core::showMemoryError(observer);
            return failed();
        case ReadResult::DataError:
            // Without a check run before it nothing else would tell the user
            // why no corrected copy appears.
            core::showMessageBox(observer, kFileDataErrorMessage, kNotWrittenText);
            return {AdjustStatus::Failed, {}, readFailure};
    }

    const std::uint32_t closeTicks = closeTicksOf(song.header);
    bool changed = false;
    for (const PassRow& row : kPasses) {
        if (run.*row.chosen == 0)
            continue;
        observer.showProgressStatus(row.title);
        // A pass stopped halfway leaves the song half edited: later passes
        // do not run on it and nothing is written.
        if (!row.run(song, closeTicks, changed)) {
            core::showMemoryError(observer);
            return failed();
        }
    }
    if (!changed)
        return {AdjustStatus::Unchanged, {}, {}};

    const std::string outputPath = adjustedSongPath(inputPath, run.outputFolder);
    if (core::isSameFile(inputPath, outputPath)) {
        core::showErrorBox(observer, kOutputIsInputText);
        return failed();
    }
    WriteFailure failure = WriteFailure::OutOfMemory;
    const std::optional<std::vector<std::uint8_t>> bytes = songBytes(song, failure);
    if (!bytes) {
        if (failure == WriteFailure::Unwritable)
            core::showMessageBox(observer, kFileDataErrorMessage, kNotWrittenText);
        else
            core::showMemoryError(observer);
        return failed();
    }
    // The copy replaces an earlier one only once it is whole, so a failed
    // write leaves neither a partial file nor a damaged earlier copy.
    core::OutputFile copy;
    if (!copy.open(outputPath) ||
        !copy.write({reinterpret_cast<const char*>(bytes->data()), bytes->size()}) ||
        !copy.commit()) {
        core::showErrorBox(observer,
                           core::fileFailureBoxText(core::kDiskFullText, copy.failureText()));
        return failed();
    }
    return {AdjustStatus::Written, outputPath, {}};
}

}  // namespace

AdjustOutcome runAdjust(const std::string& inputPath, const RunSettings& run,
                        RunObserver& observer) {
    try {
        return adjustSong(inputPath, run, observer);
    } catch (const std::bad_alloc&) {
        core::showMemoryError(observer);
        return failed();
    }
}

std::string adjustedFileName(std::string_view fileName) {
    // The extension is what follows the last "."; a name without one is all
    // base, and a longer extension stays as it is like a short one.
    const std::size_t dot = fileName.rfind('.');
    std::string base(fileName.substr(0, dot));
    const std::string_view extension = dot == std::string_view::npos ? "" : fileName.substr(dot);
    // Keeps an 8.3 name within 8 characters.
    const core::NameUnit unit = core::nameUnit(fileName);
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
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += adjustedFileName(name);
    return path;
}

}  // namespace vormel::adjust
