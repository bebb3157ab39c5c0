// Preference files: one Preference record stored byte for byte, and the
// program-wide settings that start from the default preference file.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "settings/check_settings.h"

namespace vormel::settings {

inline constexpr const char* kDefaultPreferenceName = "vormeldef.set";

// The record as a preference file stores it, before line ends are translated:
// 408 bytes, each word little-endian whatever the host's order; and back.
using RecordBytes = std::array<unsigned char, kPreferenceRecordSize>;
RecordBytes encodeRecord(const PreferenceRecord& record);
void decodeRecord(const RecordBytes& bytes, PreferenceRecord& record);

// Writes the 408 record bytes (little-endian words), each 0x0A as 0x0D 0x0A.
// The file is written beside the target and renamed over it, so a failed
// write leaves any previous file whole. False when nothing was replaced.
bool writePreferenceFile(const PreferenceRecord& record, const std::string& path);

// Reads a file over the record: 0x0D 0x0A becomes 0x0A, every other byte is
// data; a short file fills only the bytes it holds, bytes past the 408th are
// ignored. False, with the record untouched, when the file cannot be read.
bool readPreferenceFile(PreferenceRecord& record, const std::string& path);

// The settings the desktop program keeps while it runs.
struct ProgramSettings {
    PreferenceRecord record;
    std::string defaultPreferencePath;  // settings directory + "vormeldef.set"
    RunSettings run;
};

// Defaults with the settings directory as output folder, the default
// preference file read over them when present, then applied.
ProgramSettings createSettings(const std::string& settingsDir);

// Writes the default preference file (a failure is ignored: the settings
// then last only until exit) and rebuilds the run settings.
RunSettings applySettings(const PreferenceRecord& record, const std::string& defaultPreferencePath);

// Load: reads the chosen file over the record and applies it, which also
// rewrites the default preference file. Empty, with record and default file
// untouched, when the chosen file cannot be read.
std::optional<RunSettings> loadPreferenceFile(PreferenceRecord& record, const std::string& path,
                                              const std::string& defaultPreferencePath);

// Save: writes the record to the chosen file; the run settings stay as they are.
bool savePreferenceFile(const PreferenceRecord& record, const std::string& path);

}  // namespace vormel::settings
