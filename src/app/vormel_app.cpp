#include "app/vormel_app.h"

#include <QAction>
#include <QStatusBar>

#include <filesystem>
#include <new>
#include <system_error>

#include "adjust/adjust_run.h"
#include "app/about_dlg.h"
#include "app/file_chooser.h"
#include "app/gui_text.h"
#include "app/settings_dialogs.h"
#include "core/messages.h"
#include "run/run_driver.h"
#include "run/settings_directory.h"
#include "run/voice_loading.h"

namespace vormel::app {

namespace {

constexpr int kStatusMessageMs = 10000;

}  // namespace

CVormelApp::CVormelApp(std::string settingsDir, FileChooser& chooser)
    : settingsDir_(run::withTrailingSlash(std::move(settingsDir))),
      chooser_(chooser),
      settings_{settings::defaultPreferenceRecord(settingsDir_),
                settingsDir_ + settings::kDefaultPreferenceName,
                {}},
      voices_(std::make_unique<voices::VoiceTables>()),
      frame_(std::make_unique<CMainFrame>()),
      observer_(*frame_) {
    const MenuCommands& c = frame_->commands();
    const auto bind = [this](QAction* action, void (CVormelApp::*handler)()) {
        QObject::connect(action, &QAction::triggered, frame_.get(),
                         [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    };
    bind(c.open, &CVormelApp::fileOpen);
    bind(c.settingsNew, &CVormelApp::settingsNew);
    bind(c.settingsLoad, &CVormelApp::settingsLoad);
    bind(c.close, &CVormelApp::fileClose);
    bind(c.newDocument, &CVormelApp::fileClose);
    bind(c.loadVoiceInfo, &CVormelApp::loadVoiceInfo);
    bind(c.about, &CVormelApp::about);
    bind(c.exit, &CVormelApp::exit);
    for (std::size_t i = 0; i < kOptionDialogs.size(); ++i) {
        const OptionDialog kind = kOptionDialogs[i].kind;
        QObject::connect(c.options[i], &QAction::triggered, frame_.get(),
                         [this, kind] { runCommand([this, kind] { option(kind); }); });
    }
}

void CVormelApp::startUp(const std::optional<std::string>& song) {
    // Both programs share the directory; only this one writes to it. One
    // that cannot be made leaves the defaults in force, unsaved, as an
    // unwritable default preference file does. (There is no list of recent
    // files, so no other profile to load.)
    std::error_code ignored;
    std::filesystem::create_directories(settingsDir_, ignored);
    settings_ = settings::createSettings(settingsDir_);
    voicesLoaded_ = run::loadStartupVoices(*voices_, settingsDir_, observer_);
    frame_->show();
    runCommand([this] { settingsNew(); });
    if (song)
        runCommand([this, &song] { checkSong(*song); });
}

void CVormelApp::runCommand(const std::function<void()>& handler) {
    if (inCommand_)
        return;
    inCommand_ = true;
    try {
        handler();
    } catch (const std::bad_alloc&) {
        observer_.closeProgress();
        core::showMemoryError(observer_);
    } catch (const std::exception& e) {
        observer_.closeProgress();
        core::showErrorBox(observer_, e.what());
    }
    observer_.setBusyCursor(false);
    inCommand_ = false;
}

void CVormelApp::applyRecord() {
    settings_.run = settings::applySettings(settings_.record, settings_.defaultPreferencePath);
}

void CVormelApp::fileOpen() {
    const std::optional<std::string> path = chooser_.openFile(frame_.get(), kSongQuestion);
    if (path)
        checkSong(*path);
}

void CVormelApp::checkSong(const std::string& path) {
    observer_.clearDisplay();
    frame_->view().repaint();
    frame_->statusBar()->clearMessage();
    auto run =
        core::makeCheckRun(settings_.run, observer_, voicesLoaded_ ? voices_.get() : nullptr);
    std::string adjustedPath;
    const run::AdjustEntry adjustSong = [&](core::CheckRun& r) {
        // The copy takes its name with the song's outputs, or not at all.
        const adjust::AdjustOutcome adjusted = adjust::runAdjust(
            r.files.inputPath, r.settings, r.observer, {.pendingCopy = &r.files.adjustedCopy});
        if (adjusted.status == adjust::AdjustStatus::Pending)
            adjustedPath = adjusted.outputPath;
    };
    const run::RunOutcome outcome = run::openSong(*run, path, adjustSong);
    // No message box for a song that cannot be read; the status bar says why.
    if (!outcome.song.ok())
        frame_->statusBar()->showMessage(pathText(path) + ": " + outcome.song.reason(),
                                         kStatusMessageMs);
    else if (outcome.copyWritten)
        frame_->statusBar()->showMessage("Adjusted song written to " + pathText(adjustedPath),
                                         kStatusMessageMs);
}

void CVormelApp::settingsNew() {
    CCheckerSettingsDlg dialog(settings_.record, chooser_, frame_.get());
    if (dialog.exec() == QDialog::Accepted)
        applyRecord();
}

void CVormelApp::settingsLoad() {
    const std::optional<std::string> path =
        chooser_.openFile(frame_.get(), kPreferenceLoadQuestion);
    if (!path)
        return;
    if (std::optional<settings::RunSettings> loaded =
            settings::loadPreferenceFile(settings_.record, *path, settings_.defaultPreferencePath))
        settings_.run = *loaded;
}

void CVormelApp::fileClose() {
    // The document holds nothing but the view's lines: closing it leaves an
    // empty one, and the program goes on (Exit ends it).
    observer_.clearDisplay();
}

void CVormelApp::loadVoiceInfo() {
    const std::optional<std::string> path = chooser_.openFile(frame_.get(), kVoiceInfoQuestion);
    if (path && run::loadVoiceFile(*voices_, *path, observer_))
        voicesLoaded_ = true;
}

void CVormelApp::option(OptionDialog kind) {
    COptionDlg dialog(kind, settings_.record, frame_.get());
    if (dialog.exec() == QDialog::Accepted)
        applyRecord();
}

void CVormelApp::exit() {
    frame_->close();
}

void CVormelApp::about() {
    CAboutDlg(frame_.get()).exec();
}

}  // namespace vormel::app
