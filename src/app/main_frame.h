// The main window: the menu, the status bar and four tabs: the findings
// table with the song's events around the finding chosen, the read-only
// text view of the report lines, the song's timeline, and the songs of a
// folder run. Songs and folders dropped on it are handed to the program.
#pragma once

#include <QMainWindow>
#include <QPlainTextEdit>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_dialogs.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;

namespace vormel::app {

class CFindingsPane;
class CSongsPane;
class CTimelinePane;

// The window title of the document string; the application title names the prompts.
inline constexpr const char* kWindowTitle = "Vormel Windows Application";
// The status bar's idle prompt.
inline constexpr const char* kIdlePrompt = "Ready";

class CVormelView : public QPlainTextEdit {
public:
    explicit CVormelView(QWidget* parent = nullptr);

    // One display line; its closing CR LF, when present, ends it.
    void appendLine(std::string_view line);
    // The report lines held: lines are never wrapped, so each is one.
    int lineCount() const { return lines_; }
    void clearLines();

private:
    int lines_ = 0;
};

struct MenuCommands {
    QAction* open;
    QAction* openFolder;
    QMenu* recent;   // filled by the program
    QAction* watch;  // checkable
    QAction* settingsNew;
    QAction* settingsLoad;
    QAction* close;
    QAction* loadVoiceInfo;
    QAction* exit;
    QAction* nextFinding;
    QAction* previousFinding;
    std::array<QAction*, 4> tabs;                         // in Tab order
    std::array<QAction*, kOptionDialogs.size()> options;  // in kOptionDialogs order
    QAction* about;
    QAction* newDocument;  // Ctrl+N: empties the view; no menu item
};

enum class Tab { Findings, ReportLines, Timeline, Songs };

class CMainFrame : public QMainWindow {
public:
    CMainFrame();

    CVormelView& view() { return *view_; }
    const CVormelView& view() const { return *view_; }
    CFindingsPane& findings() { return *findings_; }
    CSongsPane& songs() { return *songs_; }
    CTimelinePane& timeline() { return *timeline_; }
    QTabWidget& tabs() { return *tabs_; }
    const MenuCommands& commands() const { return commands_; }

    void showTab(Tab tab);
    // The findings table, the listing and the timeline on one song.
    void showSong(std::shared_ptr<const struct SongResult> song);

    // The count of findings shown and held, in the status bar.
    void showFindingCounts(std::size_t shown, std::size_t total);
    QLabel& findingCounts() { return *findingCounts_; }

    // Local files and folders dropped on the window, in the order dropped.
    std::function<void(const std::vector<std::string>& paths)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CVormelView* view_;
    CFindingsPane* findings_;
    CSongsPane* songs_;
    CTimelinePane* timeline_;
    QTabWidget* tabs_;
    QLabel* findingCounts_;
    MenuCommands commands_{};
    std::vector<std::string> dragged_;  // the paths of the drag over the window
};

// The local paths among a drop's URLs.
std::vector<std::string> droppedPaths(const class QMimeData& data);

}  // namespace vormel::app
