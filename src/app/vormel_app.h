// The desktop program: start-up, the command handlers of the menu and
// shut-down. It owns the program-wide records: the settings, the voice
// tables, the main window and the observer through which runs reach it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop_observer.h"
#include "app/main_frame.h"
#include "app/option_dialogs.h"
#include "settings/preference_file.h"
#include "voices/voice_info.h"

namespace vormel::app {

class FileChooser;

class CVormelApp {
public:
    // settingsDir plays the program directory's part: it holds the default
    // preference file and the voice info file loaded at start-up.
    CVormelApp(std::string settingsDir, FileChooser& chooser);
    CVormelApp(const CVormelApp&) = delete;
    CVormelApp& operator=(const CVormelApp&) = delete;

    // The settings (the directory is created when missing), the voice info
    // file, the main window, then Checker Settings; then the check of the
    // song named on the command line, if any, as File Open checks one.
    void startUp(const std::optional<std::string>& song = std::nullopt);

    // The command handlers.
    void fileOpen();
    void settingsNew();
    void settingsLoad();
    void fileClose();
    void loadVoiceInfo();
    void option(OptionDialog kind);
    void about();
    void exit();

    // File Open after the dialog: an emptied view, then the check of the song.
    void checkSong(const std::string& path);

    CMainFrame& frame() { return *frame_; }
    DesktopObserver& observer() { return observer_; }
    settings::ProgramSettings& settings() { return settings_; }
    bool voicesLoaded() const { return voicesLoaded_; }

private:
    // One command at a time: a command that arrives while another runs (a
    // check run lets events through between its events) is dropped.
    // Standard-library failures end the command with a message.
    void runCommand(const std::function<void()>& handler);
    void applyRecord();

    std::string settingsDir_;
    FileChooser& chooser_;
    settings::ProgramSettings settings_;
    std::unique_ptr<voices::VoiceTables> voices_;
    bool voicesLoaded_ = false;
    std::unique_ptr<CMainFrame> frame_;
    DesktopObserver observer_;
    bool inCommand_ = false;
};

}  // namespace vormel::app
