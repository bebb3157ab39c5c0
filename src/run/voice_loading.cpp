/*
 * Loads voice lists into the caller's tables and reports a failure through the run observer as a
 * numbered message box. Both loaders return true only when a list was loaded, and show one message
 * before they return false.
 */
#include "run/voice_loading.h"

#include "core/messages.h"

namespace vormel::run {

namespace {

constexpr int kMessageCantOpen = 50;
constexpr int kMessageSetVoiceInfo = 62;

}  // namespace

void showCannotOpenVoices(core::RunObserver& observer, const std::string& path) {
    core::showMessageBox(observer, kMessageCantOpen, path);
}

bool loadVoiceFile(voices::VoiceTables& tables, const std::string& path,
                   core::RunObserver& observer) {
    // Every outcome other than Loaded is reported as a file that cannot be opened, NoFile
    // included.
    if (voices::loadVoiceInfo(tables, path) == voices::VoiceLoad::Loaded)
        return true;
    showCannotOpenVoices(observer, path);
    return false;
}

bool loadStartupVoices(voices::VoiceTables& tables, const std::string& dir,
                       core::RunObserver& observer) {
    const voices::StartupVoiceLoad load = voices::loadStartupVoiceInfo(tables, dir);
    switch (load.status) {
        case voices::VoiceLoad::Loaded:
            return true;
        case voices::VoiceLoad::CannotOpen:
            // The path comes from the load result, since the caller gave only a directory.
            showCannotOpenVoices(observer, load.path);
            return false;
        case voices::VoiceLoad::NoFile:
            break;
    }
    core::showMessageBox(observer, kMessageSetVoiceInfo, "");
    return false;
}

}  // namespace vormel::run
