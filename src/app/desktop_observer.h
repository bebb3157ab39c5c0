// The check run's view of the desktop program: report lines into the main
// window's view, message boxes, the progress window and its Abort button.
#pragma once

#include <QElapsedTimer>

#include <memory>

#include "core/run_observer.h"

class QWidget;

namespace vormel::app {

class CMainFrame;
class CProgressDlg;

class DesktopObserver : public core::RunObserver {
public:
    explicit DesktopObserver(CMainFrame& frame);
    ~DesktopObserver() override;

    void appendDisplayLine(std::string_view line) override;
    int displayLineCount() const override;
    void clearDisplay() override;

    void messageBox(std::string_view title, std::string_view text, core::MessageIcon icon) override;

    // The progress window is application-modal: while a run goes, no other
    // command can start, and the only input that matters is Abort.
    void openProgress() override;
    void showProgress(std::string_view text, unsigned measure) override;
    void showProgressStatus(std::string_view text) override;
    void closeProgress() override;

    // The run stays on this thread and asks after every event. Every few
    // tens of milliseconds the pending events are handled, input included
    // (leaving it out would drop the very press on Abort), and repaints.
    bool abortPressed() override;

    void setBusyCursor(bool busy) override;

    CProgressDlg* progress() const { return progress_.get(); }

    static constexpr int kLookIntervalMs = 30;

private:
    QWidget* boxParent() const;

    CMainFrame& frame_;
    std::unique_ptr<CProgressDlg> progress_;
    QElapsedTimer sinceLook_;
    bool busy_ = false;
};

}  // namespace vormel::app
