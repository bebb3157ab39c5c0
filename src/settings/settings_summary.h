// The block of run settings appended to the error report file, so that a
// report always says how it was produced.
#pragma once

#include <string>

#include "settings/check_settings.h"

namespace vormel::settings {

// The whole block, every line ending in CR LF.
std::string writeSettingsSummary(const RunSettings& run);

// The checks chosen for a Custom run, each name followed by "/", as the block
// lists them: "Polyphony/Low Velocity/".
std::string chosenChecks(const RunSettings& run);

}  // namespace vormel::settings
