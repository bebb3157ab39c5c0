// Voice lists as the front ends load them: the voice unit's outcome turned
// into the message a user sees.
#pragma once

#include <string>

#include "core/run_observer.h"
#include "voices/voice_info.h"

namespace vormel::run {

// Loads the file; one that cannot be opened shows message 50 with its path.
bool loadVoiceFile(voices::VoiceTables& tables, const std::string& path,
                   core::RunObserver& observer);

// Message 50 with the path of a voice list that cannot be opened.
void showCannotOpenVoices(core::RunObserver& observer, const std::string& path);

// Loads the first voice information file of dir; without one shows message
// 62. True when a file was loaded.
bool loadStartupVoices(voices::VoiceTables& tables, const std::string& dir,
                       core::RunObserver& observer);

}  // namespace vormel::run
