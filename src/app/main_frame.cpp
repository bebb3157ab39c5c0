#include "app/main_frame.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUrl>

#include "app/dialog_look.h"
#include "app/findings_pane.h"
#include "app/gui_text.h"
#include "app/song_result.h"
#include "app/songs_pane.h"
#include "app/timeline_view.h"

namespace vormel::app {

CVormelView::CVormelView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A display line is 81 columns before its message; wrapping would split
    // its columns and make a line count more than once.
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CVormelView::appendLine(std::string_view line) {
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    appendPlainText(displayText(line));
    ++lines_;
}

void CVormelView::clearLines() {
    clear();
    lines_ = 0;
}

std::vector<std::string> droppedPaths(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths.push_back(pathBytes(url.toLocalFile()));
    return paths;
}

CMainFrame::CMainFrame()
    : view_(new CVormelView(this)),
      findings_(new CFindingsPane(this)),
      songs_(new CSongsPane(this)),
      timeline_(new CTimelinePane(this)),
      tabs_(new QTabWidget(this)),
      findingCounts_(new QLabel(this)) {
    setWindowTitle(kWindowTitle);
    setWindowIcon(programIcon());
    tabs_->setDocumentMode(true);
    tabs_->addTab(findings_, "Findings");
    tabs_->addTab(view_, "Report Lines");
    tabs_->addTab(timeline_, "Timeline");
    tabs_->addTab(songs_, "Songs");
    setCentralWidget(tabs_);
    resize(1000, 620);

    // In the window rather than a desktop-wide menu bar, on every desktop.
    menuBar()->setNativeMenuBar(false);
    MenuCommands& c = commands_;
    QMenu* file = menuBar()->addMenu("File(&F)");
    c.open = file->addAction("Open(&O)...");
    c.open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    c.open->setStatusTip("Open a song and check it");
    c.openFolder = file->addAction("Open Folder(&D)...");
    c.openFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    c.openFolder->setStatusTip("Check every song below a folder");
    c.recent = file->addMenu("Recent Files(&R)");
    c.watch = file->addAction("Watch(&W)");
    c.watch->setCheckable(true);
    c.watch->setStatusTip("Check the open song again whenever it changes on disk");
    file->addSeparator();
    QMenu* settingsMenu = file->addMenu("Settings(&T)");
    c.settingsNew = settingsMenu->addAction("New(&N) ...");
    c.settingsNew->setStatusTip("Edit the checker settings");
    c.settingsLoad = settingsMenu->addAction("Load(&L) ...");
    c.settingsLoad->setStatusTip("Load a preference file");
    c.close = file->addAction("Close(&C)");
    c.close->setStatusTip("Empty the report lines and the findings");
    c.loadVoiceInfo = file->addAction("Load voice info(&V) ...");
    c.loadVoiceInfo->setStatusTip("Load a voice info file");
    file->addSeparator();
    c.exit = file->addAction("Exit(&X)");
    c.exit->setStatusTip("Quit the program");

    QMenu* viewMenu = menuBar()->addMenu("View(&V)");
    c.nextFinding = viewMenu->addAction("Next Finding(&N)");
    c.nextFinding->setShortcut(QKeySequence(Qt::Key_F8));
    c.nextFinding->setStatusTip("Choose the next finding of the table");
    c.previousFinding = viewMenu->addAction("Previous Finding(&P)");
    c.previousFinding->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    c.previousFinding->setStatusTip("Choose the previous finding of the table");
    viewMenu->addSeparator();
    const char* const tabItems[] = {"Findings(&F)", "Report Lines(&R)", "Timeline(&T)",
                                    "Songs(&S)"};
    for (int i = 0; i < 4; ++i) {
        c.tabs[i] = viewMenu->addAction(tabItems[i]);
        c.tabs[i]->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)));
        connect(c.tabs[i], &QAction::triggered, this, [this, i] { tabs_->setCurrentIndex(i); });
    }
    connect(c.nextFinding, &QAction::triggered, this, [this] {
        showTab(Tab::Findings);
        findings_->stepFinding(1);
    });
    connect(c.previousFinding, &QAction::triggered, this, [this] {
        showTab(Tab::Findings);
        findings_->stepFinding(-1);
    });

    QMenu* option = menuBar()->addMenu("Option(&O)");
    for (std::size_t i = 0; i < kOptionDialogs.size(); ++i)
        c.options[i] = option->addAction(kOptionDialogs[i].menuLabel);

    QMenu* help = menuBar()->addMenu("Help(&H)");
    c.about = help->addAction("About RQ Checker(&A)...");
    c.about->setStatusTip("Show the program's version");

    // Of the standard accelerators only Ctrl+N has work here: a new document
    // is an empty view. Saving stores nothing (so Ctrl+S is left free), and
    // copying is the read-only view's own (Ctrl+C, Ctrl+Insert).
    c.newDocument = new QAction(this);
    c.newDocument->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addAction(c.newDocument);

    // The tool bar holds the two commands of the standard set that this
    // program has, Open and About, and the folder check beside Open.
    QToolBar* tools = addToolBar("Standard");
    tools->setMovable(false);
    tools->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), "Open", c.open,
                     &QAction::trigger);
    tools->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), "Open Folder", c.openFolder,
                     &QAction::trigger);
    tools->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), "About", c.about,
                     &QAction::trigger);

    // Songs and folders are dropped on the window as a whole: the fields and
    // views inside (the search field would take a URL as text) take none.
    for (QWidget* w : findChildren<QWidget*>())
        w->setAcceptDrops(false);
    setAcceptDrops(true);

    // A normal widget: menu prompts cover it while they show.
    statusBar()->addWidget(new QLabel(kIdlePrompt, this));
    statusBar()->addPermanentWidget(findingCounts_);
    findings_->onCountsChanged = [this](std::size_t shown, std::size_t total) {
        showFindingCounts(shown, total);
    };
    // A finding chosen in the table stands out in the timeline, and a marker
    // clicked there is chosen in the table.
    findings_->onFindingChosen = [this](std::size_t finding) { timeline_->markFinding(finding); };
    timeline_->view->onFindingClicked = [this](std::size_t finding, bool opened) {
        findings_->selectFinding(finding);
        if (opened)
            showTab(Tab::Findings);
    };
}

void CMainFrame::showTab(Tab tab) {
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

void CMainFrame::showSong(std::shared_ptr<const SongResult> song) {
    findings_->showSong(song);
    timeline_->showSong(std::move(song));
}

void CMainFrame::showFindingCounts(std::size_t shown, std::size_t total) {
    if (total == 0)
        findingCounts_->clear();
    else if (shown == total)
        findingCounts_->setText(QString("%1 findings").arg(total));
    else
        findingCounts_->setText(QString("%1 of %2 findings shown").arg(shown).arg(total));
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    dragged_ = droppedPaths(*event->mimeData());
    if (!dragged_.empty())
        event->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
    if (!dragged_.empty())
        event->acceptProposedAction();
}

void CMainFrame::dragLeaveEvent(QDragLeaveEvent* event) {
    dragged_.clear();
    QMainWindow::dragLeaveEvent(event);
}

void CMainFrame::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = droppedPaths(*event->mimeData());
    // Over X a source may no longer hand its data over at the drop itself
    // (a file manager's, or a toolkit's that ends its drag on the drop): the
    // paths it named while the drag moved stand.
    if (paths.empty())
        paths = std::move(dragged_);
    dragged_.clear();
    if (paths.empty())
        return;
    event->acceptProposedAction();
    // The drag's source waits for the drop to end: the check starts after it.
    if (onDrop)
        QMetaObject::invokeMethod(
            this, [this, paths] { onDrop(paths); }, Qt::QueuedConnection);
}

}  // namespace vormel::app
