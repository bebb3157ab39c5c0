#include "app/desktop_observer.h"

#include <QApplication>
#include <QMessageBox>

#include "app/dialog_look.h"
#include "app/gui_text.h"
#include "app/main_frame.h"
#include "app/progress_dlg.h"

namespace vormel::app {

DesktopObserver::DesktopObserver(CMainFrame& frame) : frame_(frame) {}

DesktopObserver::~DesktopObserver() {
    closeProgress();
    setBusyCursor(false);
}

void DesktopObserver::appendDisplayLine(std::string_view line) {
    frame_.view().appendLine(line);
}

int DesktopObserver::displayLineCount() const {
    return frame_.view().lineCount();
}

void DesktopObserver::clearDisplay() {
    frame_.view().clearLines();
}

void DesktopObserver::messageBox(std::string_view title, std::string_view text,
                                 core::MessageIcon icon) {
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
    progress_ = std::make_unique<CProgressDlg>(&frame_);
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->placeOver(frame_);
    progress_->show();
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
    if (sinceLook_.elapsed() >= kLookIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceLook_.restart();
    }
    return progress_ && progress_->abortPressed();
}

void DesktopObserver::setBusyCursor(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace vormel::app
