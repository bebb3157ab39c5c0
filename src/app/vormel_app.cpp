#include "app/vormel_app.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

#include <filesystem>
#include <new>
#include <system_error>

#include "adjust/adjust_run.h"
#include "app/about_dlg.h"
#include "app/dialog_look.h"
#include "app/file_chooser.h"
#include "app/findings_pane.h"
#include "app/gui_text.h"
#include "app/settings_dialogs.h"
#include "app/songs_pane.h"
#include "core/messages.h"
#include "core/walk_failure.h"
#include "run/output_plan.h"
#include "run/run_driver.h"
#include "run/settings_directory.h"
#include "run/song_list.h"
#include "run/voice_loading.h"

namespace vormel::app {

namespace {

constexpr int kStatusMessageMs = 10000;
constexpr int kMessageSetVoiceInfo = 62;
// Once the walk has ended no Abort is looked for: the window says so, and
// what the run does, while the song is read again for its repairs.
constexpr std::string_view kRepairStage = "     Reading the song for its repairs...";

void showNote(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kApplicationTitle), text,
                    QMessageBox::Ok, parent);
    applyDialogColours(box);
    box.exec();
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

std::string noVoicesText(const std::string& settingsDir) {
    std::string dir = settingsDir;
    if (dir.size() > 1 && dir.ends_with('/'))
        dir.pop_back();
    return "No voice info file (*.vif) in " + dir +
           ", so the timbre check and the voices' element counts in polyphony are left out. "
           "Put one there, or load one with File, Load voice info.";
}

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
    bind(c.openFolder, &CVormelApp::openFolder);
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
    QObject::connect(c.watch, &QAction::toggled, frame_.get(), [this](bool on) { setWatch(on); });
    frame_->onDrop = [this](const std::vector<std::string>& paths) {
        runCommand([this, paths] { openDropped(paths); });
    };
    frame_->songs().onOpenSong = [this](std::shared_ptr<SongResult> song) {
        showSong(std::move(song), true);
        frame_->showTab(Tab::Findings);
    };

    watchPause_.setSingleShot(true);
    watchPause_.setInterval(kWatchPauseMs);
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, frame_.get(),
                     [this] { watchPause_.start(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, frame_.get(),
                     [this] { watchPause_.start(); });
    QObject::connect(&watchPause_, &QTimer::timeout, frame_.get(), [this] { changedOnDisk(); });
}

CVormelApp::~CVormelApp() {
    // Closed by then (Exit, or the window's own close), the window still
    // knows where it stood.
    if (started_) {
        profile_.geometry = frame_->saveGeometry().toBase64().toStdString();
        saveProfile();
    }
}

void CVormelApp::startUp(const std::optional<std::string>& song) {
    // Both programs share the directory; only this one writes to it. One
    // that cannot be made leaves the defaults in force, unsaved, as an
    // unwritable default preference file does.
    std::error_code ignored;
    std::filesystem::create_directories(settingsDir_, ignored);
    started_ = true;
    // The profile first, as the platform's would be: recent files, the
    // window's place, the dialogs' folder.
    profile_ = readProfile(profilePath());
    chooser_.setStartFolder(profile_.lastFolder);
    fillRecentMenu();
    const bool firstStart = !std::filesystem::exists(settings_.defaultPreferencePath, ignored);
    settings_ = settings::createSettings(settingsDir_);
    if (firstStart) {
        // The hidden settings directory is no place to look for reports: a
        // new user's files go to the current folder, as the command line's do.
        settings::setOutputFolder(settings_.record,
                                  run::withTrailingSlash(pathBytes(QDir::currentPath())));
        applyRecord();
    }
    loadStartupVoices();
    if (!profile_.geometry.empty())
        frame_->restoreGeometry(
            QByteArray::fromBase64(QByteArray::fromStdString(profile_.geometry)));
    frame_->show();
    if (profile_.watch)
        frame_->commands().watch->setChecked(true);
    runCommand([this] { settingsNew(); });
    if (song)
        runCommand([this, &song] { checkSong(*song); });
}

void CVormelApp::loadStartupVoices() {
    const voices::StartupVoiceLoad load = voices::loadStartupVoiceInfo(*voices_, settingsDir_);
    switch (load.status) {
        case voices::VoiceLoad::Loaded:
            voicesLoaded_ = true;
            return;
        case voices::VoiceLoad::CannotOpen:
            run::showCannotOpenVoices(observer_, load.path);
            return;
        case voices::VoiceLoad::NoFile:
            break;
    }
    core::showMessageBox(observer_, kMessageSetVoiceInfo, "");
    showNote(nullptr, pathText(noVoicesText(settingsDir_)));
}

void CVormelApp::runCommand(const std::function<void()>& handler) {
    if (inCommand_)
        return;
    inCommand_ = true;
    try {
        handler();
    } catch (const std::bad_alloc&) {
        observer_.endFolder();
        observer_.closeProgress();
        core::showMemoryError(observer_);
    } catch (const std::exception& e) {
        observer_.endFolder();
        observer_.closeProgress();
        core::showErrorBox(observer_, e.what());
    }
    observer_.collectInto(nullptr);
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

void CVormelApp::openFolder() {
    const std::optional<std::string> folder = chooser_.chooseSongFolder(frame_.get());
    if (folder)
        checkFolder(*folder);
}

std::string CVormelApp::outputFolderFor(const std::string& path) const {
    return profile_.outputBesideSong ? folderOf(path) : settings_.run.outputFolder;
}

void CVormelApp::runSong(SongResult& result, const settings::RunSettings& runSettings) {
    const std::string& path = result.path;
    observer_.collectInto(&result);
    auto run = core::makeCheckRun(runSettings, observer_, voicesLoaded_ ? voices_.get() : nullptr);
    run->timeline = &result.timeline;
    result.polyphonyLimit = runSettings.polyphonyLimit;
    result.trafficThreshold = runSettings.dataTrafficPercent;
    adjust::AdjustOutcome adjusted;
    bool adjustRan = false;
    const run::AdjustEntry adjustSong = [&](core::CheckRun& r) {
        if (r.settings.runMode != settings::RunMode::AdjustOnly &&
            adjust::anyPassChosen(r.settings))
            r.observer.showProgressStatus(kRepairStage);
        // The copy takes its name with the song's outputs, or not at all.
        adjusted = adjust::runAdjust(r.files.inputPath, r.settings, r.observer,
                                     {.pendingCopy = &r.files.adjustedCopy});
        adjustRan = true;
    };
    const run::RunOutcome outcome = run::openSong(*run, path, adjustSong);
    observer_.collectInto(nullptr);

    switch (outcome.status) {
        case run::RunStatus::Checked:
            result.state = outcome.aborted ? SongState::Aborted : SongState::Checked;
            break;
        case run::RunStatus::CannotLoad:
        case run::RunStatus::InvalidHeader:
            result.state = SongState::Unreadable;
            result.stateText = outcome.song.reason();
            break;
        case run::RunStatus::Refused:
            result.state = SongState::Refused;
            result.stateText = "the output " + outcome.refusedPath + " would overwrite the song";
            break;
        case run::RunStatus::OutputFailed:
            result.state = SongState::Failed;
            result.stateText = outcome.outputFailure;
            break;
        case run::RunStatus::DataError:
            result.state = SongState::Failed;
            result.stateText = core::walkFailureText(run->failure);
            break;
        case run::RunStatus::AdjustOnly:
            result.state = SongState::Adjusted;
            break;
    }
    if (result.stateText.empty() && (outcome.writeFailed || outcome.infoFileFailed))
        result.stateText = "outputs not written: " + outcome.outputFailure;
    if (outcome.status == run::RunStatus::Checked || outcome.status == run::RunStatus::DataError)
        if (core::checkOn(*run, settings::CheckBit::Polyphony))
            result.maxPolyphony = run->ctx.polyphonyMax;

    // What the repairs did, after the check's lines, as the command line
    // shows it; Adjust Only has nothing else to show.
    const bool adjustOnly = runSettings.runMode == settings::RunMode::AdjustOnly;
    if (adjustRan && (adjustOnly || adjusted.status != adjust::AdjustStatus::NothingToDo)) {
        std::vector<std::string> lines =
            adjust::repairReportLines(adjusted.report, adjust::kChangesShownPerPass);
        if (adjusted.status == adjust::AdjustStatus::NothingToDo)
            lines.push_back("No repair is chosen (Checker Settings, Adjust...): nothing to do.");
        else if (adjusted.status == adjust::AdjustStatus::Unchanged)
            lines.push_back("Nothing changed: no adjusted song written.");
        else if (outcome.copyWritten)
            lines.push_back("Adjusted song written to " + adjusted.outputPath);
        else if (!adjusted.failure.empty())
            lines.push_back("Adjusted song not written: " + adjusted.failure);
        for (std::string& line : lines) {
            frame_->view().appendLine(line);
            result.displayLines.push_back(std::move(line));
        }
    }
    if (outcome.copyWritten)
        frame_->statusBar()->showMessage(
            "Adjusted song written to " + pathText(adjusted.outputPath), kStatusMessageMs);
}

void CVormelApp::checkSong(const std::string& path) {
    observer_.clearDisplay();
    frame_->view().repaint();
    frame_->statusBar()->clearMessage();
    remember(path);
    auto result = std::make_shared<SongResult>();
    result->path = path;
    checkedStamp_ = stampOf(path);
    settings::RunSettings runSettings = settings_.run;
    runSettings.outputFolder = outputFolderFor(path);
    runSong(*result, runSettings);
    // No message box for a song that cannot be read; the status bar says why.
    if (result->state == SongState::Unreadable)
        frame_->statusBar()->showMessage(pathText(path) + ": " + pathText(result->stateText),
                                         kStatusMessageMs);
    showSong(result, false);
    if (result->state == SongState::Adjusted)
        frame_->showTab(Tab::ReportLines);
    else if (frame_->tabs().currentIndex() == static_cast<int>(Tab::Songs))
        frame_->showTab(Tab::Findings);
}

void CVormelApp::checkFolder(const std::string& chosen) {
    const std::string folder = run::withTrailingSlash(chosen);
    remember(chosen.size() > 1 && chosen.ends_with('/') ? chosen.substr(0, chosen.size() - 1)
                                                        : chosen);
    run::SongListing listing;
    // Beside each song: a song's folder below the chosen one is its output folder.
    run::addFolderSongs(listing, folder,
                        profile_.outputBesideSong ? folder : settings_.run.outputFolder);
    checkSongs(folder, std::move(listing));
}

void CVormelApp::openDropped(const std::vector<std::string>& paths) {
    if (paths.size() == 1) {
        if (run::isFolder(paths.front()))
            checkFolder(paths.front());
        else
            checkSong(paths.front());
        return;
    }
    // Several at once: the songs as they are and the songs below each
    // folder, in one run.
    run::SongListing listing;
    for (const std::string& path : paths) {
        const bool folder = run::isFolder(path);
        const std::string outputs = !profile_.outputBesideSong ? settings_.run.outputFolder
                                    : folder                   ? run::withTrailingSlash(path)
                                                               : folderOf(path);
        if (folder)
            run::addFolderSongs(listing, run::withTrailingSlash(path), outputs);
        else
            run::addSongs(listing, path, outputs);
    }
    checkSongs("", std::move(listing));
}

void CVormelApp::checkSongs(const std::string& folder, run::SongListing listing) {
    if (listing.songs.empty()) {
        std::string text = "No songs (*.mid, *.midi, *.kar, *.rmi) ";
        text += folder.empty() ? std::string("among the files dropped.") : "below " + folder + ".";
        for (const std::string& problem : listing.problems)
            text += "\n" + problem;
        showNote(frame_.get(), pathText(text));
        return;
    }
    // No song runs before every output of every song is known to be neither
    // a song nor an output of an earlier song.
    run::PlanOptions planning;
    planning.adjustedPath = [](const std::string& song, const std::string& outputFolder) {
        return adjust::adjustedSongPath(song, outputFolder);
    };
    const std::vector<run::PlannedSong> plan =
        run::planOutputs(listing.songs, settings_.run, planning);

    frame_->statusBar()->clearMessage();
    folderSongs_.clear();
    for (const run::SongPlace& place : listing.songs) {
        auto song = std::make_shared<SongResult>();
        song->path = place.song;
        folderSongs_.push_back(song);
    }
    frame_->songs().setSongs(folder, folderSongs_);
    showSong(nullptr, true);
    frame_->showTab(Tab::Songs);
    observer_.beginFolder(static_cast<int>(folderSongs_.size()));
    std::size_t checked = 0;
    for (std::size_t k = 0; k < folderSongs_.size(); ++k) {
        SongResult& song = *folderSongs_[k];
        if (!plan[k].refusal.empty()) {
            song.state = SongState::Refused;
            song.stateText = plan[k].refusal;
            frame_->songs().songChanged(k);
            continue;
        }
        observer_.startFolderSong(static_cast<int>(k + 1), song.path);
        observer_.clearDisplay();
        settings::RunSettings runSettings = settings_.run;
        runSettings.outputFolder = listing.songs[k].outputFolder;
        runSettings.makeOutputFolder = listing.songs[k].belowFolder;
        runSong(song, runSettings);
        ++checked;
        frame_->songs().songChanged(k);
        if (observer_.abortWasPressed()) {
            for (std::size_t rest = k + 1; rest < folderSongs_.size(); ++rest) {
                folderSongs_[rest]->stateText = "Abort was pressed";
                frame_->songs().songChanged(rest);
            }
            break;
        }
    }
    observer_.endFolder();
    frame_->statusBar()->showMessage(
        QString("%1 of %2 songs checked").arg(checked).arg(folderSongs_.size()), kStatusMessageMs);
}

void CVormelApp::openRecent(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        showNote(frame_.get(), pathText(path + " is no longer there; it leaves the list."));
        removeRecent(profile_, path);
        fillRecentMenu();
        saveProfile();
        return;
    }
    if (run::isFolder(path))
        checkFolder(path);
    else
        checkSong(path);
}

void CVormelApp::showSong(std::shared_ptr<SongResult> song, bool withItsLines) {
    current_ = std::move(song);
    frame_->showSong(current_);
    if (withItsLines) {
        frame_->view().clearLines();
        if (current_)
            for (const std::string& line : current_->displayLines)
                frame_->view().appendLine(line);
    }
    frame_->setWindowTitle(current_ ? QString(kWindowTitle) + " - " +
                                          QFileInfo(pathText(current_->path)).fileName()
                                    : QString(kWindowTitle));
    watchCurrent();
}

void CVormelApp::settingsNew() {
    bool besideSong = profile_.outputBesideSong;
    CCheckerSettingsDlg dialog(settings_.record, chooser_, frame_.get(), &besideSong);
    if (dialog.exec() == QDialog::Accepted) {
        applyRecord();
        profile_.outputBesideSong = besideSong;
        saveProfile();
    }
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
    // The document holds nothing but the view's lines and the findings:
    // closing it leaves an empty one, and the program goes on (Exit ends it).
    observer_.clearDisplay();
    showSong(nullptr, false);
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

void CVormelApp::remember(const std::string& path) {
    addRecent(profile_, path);
    fillRecentMenu();
    saveProfile();
}

void CVormelApp::fillRecentMenu() {
    QMenu* menu = frame_->commands().recent;
    menu->clear();
    for (std::size_t i = 0; i < profile_.recent.size(); ++i) {
        const std::string path = profile_.recent[i];
        const QString shown =
            frame_->fontMetrics().elidedText(pathText(path), Qt::ElideMiddle, 480);
        // Access keys 1 to 9, then 0 for the tenth.
        QAction* item = menu->addAction(QString("&%1 %2").arg((i + 1) % 10).arg(shown));
        item->setToolTip(pathText(path));
        QObject::connect(item, &QAction::triggered, frame_.get(),
                         [this, path] { runCommand([this, path] { openRecent(path); }); });
    }
    if (profile_.recent.empty()) {
        menu->addAction("(none)")->setEnabled(false);
        return;
    }
    menu->addSeparator();
    QObject::connect(menu->addAction("Clear the List"), &QAction::triggered, frame_.get(), [this] {
        profile_.recent.clear();
        fillRecentMenu();
        saveProfile();
    });
}

void CVormelApp::saveProfile() {
    profile_.lastFolder = chooser_.startFolder();
    // A profile that cannot be written lasts until exit, as the settings do.
    writeProfile(profile_, profilePath());
}

void CVormelApp::setWatch(bool on) {
    if (profile_.watch != on) {
        profile_.watch = on;
        saveProfile();
    }
    watchCurrent();
}

void CVormelApp::watchCurrent() {
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (!profile_.watch || !current_)
        return;
    const QString song = pathText(current_->path);
    watcher_.addPath(song);
    watcher_.addPath(QFileInfo(song).absolutePath());
}

CVormelApp::FileStamp CVormelApp::stampOf(const std::string& path) {
    const QFileInfo info(pathText(path));
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void CVormelApp::changedOnDisk() {
    if (!profile_.watch || !current_)
        return;
    // A check or a dialog goes on: the song waits for it.
    if (inCommand_) {
        watchPause_.start();
        return;
    }
    const std::string path = current_->path;
    const FileStamp now = stampOf(path);
    // The folder changes with the check's own outputs; only a new song counts.
    // A song that is gone for the moment (a save that replaces it) is
    // checked once it is back.
    if (now.size < 0 || now == checkedStamp_) {
        watchCurrent();
        return;
    }
    runCommand([this, path] { checkSong(path); });
    frame_->statusBar()->showMessage(pathText(path) + " changed on disk: checked again",
                                     kStatusMessageMs);
}

}  // namespace vormel::app
