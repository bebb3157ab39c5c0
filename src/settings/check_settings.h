// The options of a check run: the stored Preference record that dialogs and
// preference files carry, and the compact run settings that checks read.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vormel::settings {

constexpr int kCheckFunctionCount = 17;
constexpr int kChannelCount = 16;
constexpr std::size_t kOutputFolderSize = 256;

// Bit numbers of checkMask and runCheckMask.
enum class CheckBit : int {
    Polyphony = 0,
    MultipleNoteOn = 1,
    RqInitialization = 2,
    NoteRangeOn = 3,
    Timbre = 4,
    ParameterChange = 5,
    DataTraffic = 6,
    RunningStatus = 7,
    ControlChange = 8,
    UjMessage = 9,
    LowVelocity = 10,
    InfoGathering = 11,
    PitchBend = 12,
    PressureData = 13,
    MultipleControlEvent = 14,
    NoteRangeOff = 15,
    ShortDuration = 16,
};

constexpr std::uint32_t bitOf(CheckBit bit) {
    return 1u << static_cast<int>(bit);
}

// Stored byte for byte (little-endian words) in a preference file.
struct PreferenceRecord {
    std::int16_t eventMode;
    std::int16_t checkSwitches[kCheckFunctionCount];
    std::int16_t allMeasures;
    std::int16_t measureFrom;
    std::int16_t measureTo;
    std::int16_t allTracks;
    std::int16_t trackSwitches[kChannelCount];
    std::int16_t onDisplay;
    std::int16_t outputMidiText;
    std::int16_t outputErrorFile;
    std::int16_t outputInfoFile;
    char outputFolder[kOutputFolderSize];
    std::int16_t adjustMultipleNotes;
    std::int16_t adjustControlSameTick;
    std::int16_t adjustControlNoteOn;
    std::int16_t validSustainOn;
    std::int16_t dataTrafficPercent;
    std::int16_t polyphonyLimit;
    std::int16_t lowVelocity;
    std::int16_t errorLimit;
    std::int16_t noAbortion;
    std::int16_t shortDuration;
    std::int16_t shortDurationTracks[kChannelCount];
    std::int16_t adjustSysExDevice;
    std::int16_t adjustMasterVolume;
    std::int16_t adjustEndOfExclusive;
    std::int16_t dispChannelNumber;
    std::int16_t tempoLow;
    std::int16_t tempoHigh;
    std::int16_t extParameter;
    std::int16_t reportInAllCases;
};

constexpr std::size_t kPreferenceRecordSize = 408;
static_assert(sizeof(PreferenceRecord) == kPreferenceRecordSize);
static_assert(offsetof(PreferenceRecord, checkSwitches) == 2);
static_assert(offsetof(PreferenceRecord, allMeasures) == 36);
static_assert(offsetof(PreferenceRecord, trackSwitches) == 44);
static_assert(offsetof(PreferenceRecord, onDisplay) == 76);
static_assert(offsetof(PreferenceRecord, outputFolder) == 84);
static_assert(offsetof(PreferenceRecord, adjustMultipleNotes) == 340);
static_assert(offsetof(PreferenceRecord, dataTrafficPercent) == 348);
static_assert(offsetof(PreferenceRecord, shortDurationTracks) == 360);
static_assert(offsetof(PreferenceRecord, adjustSysExDevice) == 392);
static_assert(offsetof(PreferenceRecord, tempoLow) == 400);
static_assert(offsetof(PreferenceRecord, reportInAllCases) == 406);

enum class RunMode : std::uint8_t { All = 1, Custom = 2, AdjustOnly = 3 };

// Rules are numbered by their messages (0 the file's structure), all below this.
constexpr std::size_t kRuleNumberLimit = 128;

struct RunSettings {
    RunMode runMode = RunMode::All;
    std::uint32_t checkMask = 0;
    std::uint16_t measureRangeOn = 0;
    std::uint16_t trackSelectOn = 0;
    std::uint16_t trackMask = 0;
    std::int16_t onDisplay = 1;
    std::int16_t measureFrom = 1;
    std::int16_t measureTo = 9999;
    std::string outputFolder;
    // Made (with the folders above it) only when a file is about to be
    // written into it: a catalogue's mirrored folders appear where outputs do.
    bool makeOutputFolder = false;
    // Rules whose findings are left out: not shown, not written to the error
    // report file, not counted. None by default.
    std::bitset<kRuleNumberLimit> leftOutRules;
    std::int16_t outputMidiText = 0;
    std::int16_t outputErrorFile = 0;
    std::int16_t outputInfoFile = 0;
    // The song's page (NAME.html); no preference field holds it, and only a
    // front end that writes pages switches it on.
    std::int16_t outputHtml = 0;
    std::int16_t adjustMultipleNotes = 0;
    std::int16_t adjustControlSameTick = 0;
    std::int16_t adjustControlNoteOn = 0;
    std::int16_t validSustainOn = 0;
    std::array<std::int16_t, kChannelCount> shortDurationTracks{};
    std::int16_t adjustSysExDevice = 0;
    std::int16_t adjustMasterVolume = 0;
    std::int16_t adjustEndOfExclusive = 0;
    std::int16_t dispChannelNumber = 0;
    std::uint8_t dataTrafficPercent = 80;
    std::uint8_t dataTrafficTicks = 100;
    std::int16_t polyphonyLimit = 32;
    std::uint8_t lowVelocity = 10;
    std::uint8_t errorControl = 128 + 50;  // bit 7: no abortion; bits 0-6: the limit
    std::int16_t shortDuration = 10;
    std::uint8_t tempoLow = 32;
    std::uint8_t tempoHigh = 240;
    std::uint8_t extParameter = 0;
    std::uint8_t reportInAllCases = 0;
};

// The defaults; outputFolder is the settings directory, ending in '/'.
PreferenceRecord defaultPreferenceRecord(const std::string& settingsDir);

// Stores text as the NUL-terminated folder, cut to 255 characters.
void setOutputFolder(PreferenceRecord& record, const std::string& folder);
std::string outputFolderOf(const PreferenceRecord& record);

// Makes the output folder when the settings ask for it (makeOutputFolder);
// one that cannot be made shows when a file in it cannot be created.
void makeOutputFolder(const RunSettings& run);

// Rebuilds the run settings from the record; pure. The desktop program's
// applySettings also writes the default preference file first (see
// preference_file.h); the command line never does.
RunSettings buildRunSettings(const PreferenceRecord& record);

// Whether any adjust pass is chosen: only then may a run write a repaired copy.
bool anyAdjustPassChosen(const RunSettings& run);

}  // namespace vormel::settings
