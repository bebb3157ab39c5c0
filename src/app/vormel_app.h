// The desktop program: start-up, the command handlers of the menu and
// shut-down. It owns the program-wide records: the settings, the voice
// tables, the main window, the observer through which runs reach it, the
// results of the songs checked and the profile it keeps between starts.
#pragma once

#include <QFileSystemWatcher>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_observer.h"
#include "app/desktop_profile.h"
#include "app/main_frame.h"
#include "app/option_dialogs.h"
#include "app/song_result.h"
#include "run/song_list.h"
#include "settings/preference_file.h"
#include "voices/voice_info.h"

namespace vormel::app {

class FileChooser;

// What a first start without a voice list says after the box that asks for
// one: where the program looked, what is left out and how to load one.
std::string noVoicesText(const std::string& settingsDir);

class CVormelApp {
public:
    // settingsDir plays the program directory's part: it holds the default
    // preference file, the voice info file loaded at start-up and the profile.
    CVormelApp(std::string settingsDir, FileChooser& chooser);
    // Keeps the window's place for the next start.
    ~CVormelApp();
    CVormelApp(const CVormelApp&) = delete;
    CVormelApp& operator=(const CVormelApp&) = delete;

    // The profile, the settings (the directory is created when missing), the
    // voice info file, the main window, then Checker Settings; then the check
    // of the song named on the command line, if any, as File Open checks one.
    void startUp(const std::optional<std::string>& song = std::nullopt);

    // The command handlers.
    void fileOpen();
    void openFolder();
    void settingsNew();
    void settingsLoad();
    void fileClose();
    void loadVoiceInfo();
    void option(OptionDialog kind);
    void about();
    void exit();
    void setWatch(bool on);

    // File Open after the dialog: an emptied view, then the check of the song.
    void checkSong(const std::string& path);
    // Every song below the folder, in one progress window, then the songs table.
    void checkFolder(const std::string& folder);
    // A drop: one song is checked; a folder, or several items, as a folder run.
    void openDropped(const std::vector<std::string>& paths);
    // A song or folder of File, Recent Files.
    void openRecent(const std::string& path);

    CMainFrame& frame() { return *frame_; }
    DesktopObserver& observer() { return observer_; }
    settings::ProgramSettings& settings() { return settings_; }
    bool voicesLoaded() const { return voicesLoaded_; }
    const DesktopProfile& profile() const { return profile_; }
    std::string profilePath() const { return settingsDir_ + kProfileName; }
    // The song the findings tab shows; null before the first check.
    std::shared_ptr<SongResult> current() const { return current_; }
    const std::vector<std::shared_ptr<SongResult>>& folderSongs() const { return folderSongs_; }

    // How long Watch waits after a change on disk, for a save to end.
    static constexpr int kWatchPauseMs = 300;

private:
    // One command at a time: a command that arrives while another runs (a
    // check run lets events through between its events) is dropped.
    // Standard-library failures end the command with a message.
    void runCommand(const std::function<void()>& handler);
    void applyRecord();
    void loadStartupVoices();

    // One song's run into result, with the settings given.
    void runSong(SongResult& result, const settings::RunSettings& settings);
    // The output folder of a song checked alone.
    std::string outputFolderFor(const std::string& path) const;
    // The findings tab on the song; with its lines, the report lines view
    // too (a song of a folder run).
    void showSong(std::shared_ptr<SongResult> song, bool withItsLines);
    // A folder run over songs listed below folder (empty: dropped one by one).
    void checkSongs(const std::string& folder, run::SongListing listing);

    void remember(const std::string& path);
    void fillRecentMenu();
    void saveProfile();

    // File, Watch: the song shown, its file and its folder (a save that
    // replaces the file drops the file's own watch).
    void watchCurrent();
    void changedOnDisk();
    struct FileStamp {
        std::int64_t size = -1;
        std::int64_t modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::string& path);

    std::string settingsDir_;
    FileChooser& chooser_;
    settings::ProgramSettings settings_;
    std::unique_ptr<voices::VoiceTables> voices_;
    bool voicesLoaded_ = false;
    std::unique_ptr<CMainFrame> frame_;
    DesktopObserver observer_;
    bool inCommand_ = false;
    bool started_ = false;
    DesktopProfile profile_;
    std::shared_ptr<SongResult> current_;
    std::vector<std::shared_ptr<SongResult>> folderSongs_;
    QFileSystemWatcher watcher_;
    QTimer watchPause_;
    FileStamp checkedStamp_;  // of the song shown, when its check started
};

}  // namespace vormel::app
