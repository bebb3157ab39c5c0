// The check run's view of the desktop program: report lines into the main
// window's view, message boxes, the progress window and its Abort button,
// and the findings and MIDI text lines kept for the song's result.
#pragma once

#include <QElapsedTimer>

#include <memory>

#include "core/run_observer.h"

class QWidget;

namespace vormel::app {

class CMainFrame;
class CProgressDlg;
struct SongResult;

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

    // Each copied once into the result being collected.
    void finding(const core::Finding& finding) override;
    void textLine(const core::TextLine& line) override;

    // Where the runs from now on leave their findings, lines and boxes; null
    // keeps nothing.
    void collectInto(SongResult* result) { result_ = result; }

    // A folder run: one progress window from the first song to the last,
    // "song K of N" in it, and message boxes noted in each song's result
    // rather than shown, so that a folder of songs runs through unattended.
    void beginFolder(int songs);
    void startFolderSong(int song, std::string_view path);
    void endFolder();
    bool inFolder() const { return folderSongs_ > 0; }
    // A press on Abort, as against a run that ended early on its own (the
    // error limit, say): it stops the folder.
    bool abortWasPressed() const;

    CProgressDlg* progress() const { return progress_.get(); }

    static constexpr int kLookIntervalMs = 30;

private:
    QWidget* boxParent() const;
    void createProgress();
    void destroyProgress();

    CMainFrame& frame_;
    std::unique_ptr<CProgressDlg> progress_;
    QElapsedTimer sinceLook_;
    bool busy_ = false;
    SongResult* result_ = nullptr;
    int folderSongs_ = 0;
};

}  // namespace vormel::app
