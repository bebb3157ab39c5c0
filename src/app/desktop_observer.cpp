/*
 * Carries a check run's output to the main window and, while a result is being collected, into
 * that result as well. Display lines go to both; findings and text lines go to the result alone
 * and are dropped without one. Outside a folder run, openProgress and closeProgress create and
 * destroy the progress window for one song; beginFolder creates one that lasts until endFolder.
 * The run occupies the GUI thread, so waiting events get their turn in abortPressed, and a change
 * that must be seen at once is repainted directly.
 */
#include "app/desktop_observer.h"

#include <QApplication>
#include <QMessageBox>

#include "app/dialog_look.h"
#include "app/gui_text.h"
#include "app/main_frame.h"
#include "app/progress_dlg.h"
#include "app/song_result.h"
#include "reports/midi_text.h"

namespace vormel::app {

DesktopObserver::DesktopObserver(CMainFrame& frame) : frame_(frame) {
    setTakesFindings(true);
    setTakesTextLines(true);
}

// The override cursor belongs to the application, not to this object, so a wait cursor still set
// here would outlive it.
DesktopObserver::~DesktopObserver() {
    destroyProgress();
    setBusyCursor(false);
}

void DesktopObserver::appendDisplayLine(std::string_view line) {
    frame_.view().appendLine(line);
    if (result_ != nullptr) {
        // The view gets the line with its CR LF; the copy in the result is kept without it.
        if (line.ends_with("\r\n"))
            line.remove_suffix(2);
        result_->displayLines.emplace_back(line);
    }
}

int DesktopObserver::displayLineCount() const {
    return frame_.view().lineCount();
}

void DesktopObserver::clearDisplay() {
    frame_.view().clearLines();
}

void DesktopObserver::messageBox(std::string_view title, std::string_view text,
                                 core::MessageIcon icon) {
    // Both conditions are needed: a folder run that collects no result has nowhere to note the
    // text and still shows the box.
    if (inFolder() && result_ != nullptr) {
        result_->boxes.push_back(std::string(title) + ": " + std::string(core::trimSpaces(text)));
        return;
    }
    QMessageBox box(icon == core::MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    displayText(title), displayText(text), QMessageBox::Ok, boxParent());
    applyDialogColours(box);
    box.exec();
}

QWidget* DesktopObserver::boxParent() const {
    // Over the progress window while a run shows it; without a parent
    // before the main window first opens.
    if (progress_)
        return progress_.get();
    return frame_.isVisible() ? &frame_ : nullptr;
}

void DesktopObserver::openProgress() {
    // Within a folder the existing window is only reset for the next song, and the interval for
    // handling events starts afresh.
    if (progress_ && inFolder()) {
        progress_->startSong();
        sinceLook_.start();
        return;
    }
    createProgress();
}

void DesktopObserver::createProgress() {
    progress_ = std::make_unique<CProgressDlg>(&frame_);
    progress_->setWindowModality(Qt::ApplicationModal);
    if (inFolder())
        progress_->showSongCount(1, folderSongs_);
    progress_->placeOver(frame_);
    progress_->show();
    // Painting and one round of events happen now, since the run that follows does not return to
    // the event loop.
    progress_->repaint();
    QCoreApplication::processEvents();
    sinceLook_.start();
}

void DesktopObserver::showProgress(std::string_view text, unsigned measure) {
    if (progress_)
        progress_->showProgress(text, measure);
}

void DesktopObserver::showProgressStatus(std::string_view text) {
    if (progress_) {
        progress_->showProgressStatus(text);
        progress_->repaint();
    }
}

void DesktopObserver::closeProgress() {
    // A folder's window stays from song to song.
    if (!inFolder())
        destroyProgress();
}

void DesktopObserver::destroyProgress() {
    if (!progress_)
        return;
    progress_.reset();
    // The keyboard goes back to the main window, with or without a window
    // manager to hand it over.
    if (frame_.isVisible())
        frame_.activateWindow();
}

bool DesktopObserver::abortPressed() {
    if (!progress_)
        return false;
    // The caller asks after every event of the song, so the clock limits the cost: at 30 ms an
    // interval, calls at 10 and 20 ms only read the flag, and the one at 30 ms handles events.
    if (sinceLook_.elapsed() >= kLookIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceLook_.restart();
    }
    // The pointer is tested again because handlers run by the event processing above may have
    // closed the window.
    return progress_ && progress_->abortPressed();
}

bool DesktopObserver::abortWasPressed() const {
    return progress_ && progress_->abortPressed();
}

void DesktopObserver::setBusyCursor(bool busy) {
    // Qt stacks override cursors, so each set needs exactly one restore; ignoring a repeated
    // request keeps the two in balance.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void DesktopObserver::finding(const core::Finding& finding) {
    if (result_ == nullptr)
        return;
    result_->findings->add(finding);
    result_->listing.noteFinding();
}

void DesktopObserver::textLine(const core::TextLine& line) {
    // The file's own head and end are no event's.
    if (result_ == nullptr || line.text == reports::kMidiTextHeader ||
        line.text == reports::kMidiTextTrackStart || line.text == reports::kMidiTextTrackEnd)
        return;
    result_->listing.addLine(line);
}

void DesktopObserver::beginFolder(int songs) {
    // The count has to be set first: createProgress reads it to decide whether to show "song 1 of
    // N".
    folderSongs_ = songs;
    createProgress();
}

void DesktopObserver::startFolderSong(int song, std::string_view path) {
    if (!progress_)
        return;
    progress_->showProgress(path, 0);
    progress_->startSong();
    progress_->showSongCount(song, folderSongs_);
    progress_->repaint();
}

void DesktopObserver::endFolder() {
    // A count of zero ends folder mode, so later message boxes are shown again and closeProgress
    // destroys the window.
    folderSongs_ = 0;
    destroyProgress();
}

}  // namespace vormel::app
