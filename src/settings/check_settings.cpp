/*
 * Makes the default preference record and translates a record into the settings a run reads. The
 * record holds 16-bit switches and a fixed folder field; the translation packs the switches into
 * bit masks, narrows several numbers to bytes and copies the rest. The folder helpers keep the
 * field terminated when writing and bounded when reading, and the output directory is made
 * separately, on request.
 */
#include "settings/check_settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vormel::settings {

PreferenceRecord defaultPreferenceRecord(const std::string& settingsDir) {
    PreferenceRecord r;
    // Fields not set below stay 0, which leaves the output files and the adjust passes switched
    // off.
    std::memset(&r, 0, sizeof r);
    r.eventMode = 1;
    for (auto& s : r.checkSwitches)
        s = 1;
    // With these three off, the defaults give a checkMask of 0x17D7F: all 17 bits without 7, 9 and
    // 15.
    r.checkSwitches[static_cast<int>(CheckBit::RunningStatus)] = 0;
    r.checkSwitches[static_cast<int>(CheckBit::UjMessage)] = 0;
    r.checkSwitches[static_cast<int>(CheckBit::NoteRangeOff)] = 0;
    r.allMeasures = 1;
    r.measureFrom = 1;
    r.measureTo = 9999;
    r.allTracks = 1;
    for (auto& s : r.trackSwitches)
        s = 1;
    r.onDisplay = 1;
    setOutputFolder(r, settingsDir);
    r.dataTrafficPercent = 80;
    r.polyphonyLimit = 32;
    r.lowVelocity = 10;
    r.errorLimit = 50;
    r.noAbortion = 1;
    r.shortDuration = 10;
    r.tempoLow = 32;
    r.tempoHigh = 240;
    for (auto& s : r.shortDurationTracks)
        s = 1;
    return r;
}

void setOutputFolder(PreferenceRecord& record, const std::string& folder) {
    // Leaves room for the closing NUL: a folder of 300 characters keeps its first 255, and the NUL
    // goes to index 255.
    const std::size_t n = std::min(folder.size(), kOutputFolderSize - 1);
    std::memcpy(record.outputFolder, folder.data(), n);
    record.outputFolder[n] = '\0';
}

void makeOutputFolder(const RunSettings& run) {
    if (!run.makeOutputFolder || run.outputFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::create_directories(run.outputFolder, ignored);
}

std::string outputFolderOf(const PreferenceRecord& record) {
    // A record read from a file may hold no NUL at all; never read past the field.
    const char* end =
        static_cast<const char*>(std::memchr(record.outputFolder, '\0', kOutputFolderSize));
    return std::string(
        record.outputFolder,
        end ? static_cast<std::size_t>(end - record.outputFolder) : kOutputFolderSize);
}

RunSettings buildRunSettings(const PreferenceRecord& r) {
    // makeOutputFolder, leftOutRules and outputHtml have no field in the record and keep their
    // defaults here, so a caller that wants them must set them on the result.
    RunSettings s;
    switch (r.eventMode) {
        case 0:
            s.runMode = RunMode::AdjustOnly;
            break;
        case 2:
            s.runMode = RunMode::Custom;
            break;
        // The dialogs store only 0, 1 and 2; any other stored value runs every check.
        default:
            s.runMode = RunMode::All;
            break;
    }
    s.checkMask = 0;
    // Switch i becomes bit i, so the order of checkSwitches must match the CheckBit numbers.
    for (int i = 0; i < kCheckFunctionCount; ++i)
        if (r.checkSwitches[i] != 0)
            s.checkMask |= 1u << i;
    // The sense turns round: the record says "all", the settings say "restricted". Any stored
    // value but 1 switches the restriction on.
    s.measureRangeOn = r.allMeasures != 1 ? 1 : 0;
    s.trackSelectOn = r.allTracks != 1 ? 1 : 0;
    s.trackMask = 0;
    for (int i = 0; i < kChannelCount; ++i)
        if (r.trackSwitches[i] != 0)
            s.trackMask = static_cast<std::uint16_t>(s.trackMask | (1u << i));
    s.onDisplay = r.onDisplay;
    s.measureFrom = r.measureFrom;
    s.measureTo = r.measureTo;
    s.outputFolder = outputFolderOf(r);
    s.outputMidiText = r.outputMidiText;
    s.outputErrorFile = r.outputErrorFile;
    s.outputInfoFile = r.outputInfoFile;
    s.adjustMultipleNotes = r.adjustMultipleNotes;
    s.adjustControlSameTick = r.adjustControlSameTick;
    s.adjustControlNoteOn = r.adjustControlNoteOn;
    s.validSustainOn = r.validSustainOn;
    std::copy(std::begin(r.shortDurationTracks), std::end(r.shortDurationTracks),
              s.shortDurationTracks.begin());
    s.adjustSysExDevice = r.adjustSysExDevice;
    s.adjustMasterVolume = r.adjustMasterVolume;
    s.adjustEndOfExclusive = r.adjustEndOfExclusive;
    s.dispChannelNumber = r.dispChannelNumber;
    // Only the low byte is kept here and in the other masked fields: a stored 300 would become 44.
    s.dataTrafficPercent = static_cast<std::uint8_t>(r.dataTrafficPercent & 0xFF);
    // Fixed, as the record has no field for it.
    s.dataTrafficTicks = 100;
    s.polyphonyLimit = r.polyphonyLimit;
    s.lowVelocity = static_cast<std::uint8_t>(r.lowVelocity & 0xFF);
    // Packs two fields into one byte: noAbortion 1 and errorLimit 50 give 128 + 50 = 178. Only the
    // lowest bit of noAbortion counts.
    s.errorControl = static_cast<std::uint8_t>(((r.noAbortion & 1) << 7) | (r.errorLimit & 0xFF));
    s.shortDuration = r.shortDuration;
    s.tempoLow = static_cast<std::uint8_t>(r.tempoLow & 0xFF);
    s.tempoHigh = static_cast<std::uint8_t>(r.tempoHigh & 0xFF);
    s.extParameter = static_cast<std::uint8_t>(r.extParameter & 0xFF);
    s.reportInAllCases = static_cast<std::uint8_t>(r.reportInAllCases & 0xFF);
    return s;
}

// validSustainOn and shortDurationTracks are not counted: set alone, they choose no pass.
bool anyAdjustPassChosen(const RunSettings& run) {
    return run.adjustMultipleNotes != 0 || run.adjustControlNoteOn != 0 ||
           run.adjustControlSameTick != 0 || run.adjustSysExDevice != 0 ||
           run.adjustMasterVolume != 0 || run.adjustEndOfExclusive != 0;
}

}  // namespace vormel::settings
