#include "app/main_frame.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "app/dialog_look.h"
#include "app/gui_text.h"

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

CMainFrame::CMainFrame() : view_(new CVormelView(this)) {
    setWindowTitle(kWindowTitle);
    setWindowIcon(programIcon());
    setCentralWidget(view_);
    resize(1000, 620);

    // In the window rather than a desktop-wide menu bar, on every desktop.
    menuBar()->setNativeMenuBar(false);
    MenuCommands& c = commands_;
    QMenu* file = menuBar()->addMenu("File(&F)");
    c.open = file->addAction("Open(&O)...");
    c.open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    c.open->setStatusTip("Open a song and check it");
    QMenu* settingsMenu = file->addMenu("Settings(&T)");
    c.settingsNew = settingsMenu->addAction("New(&N) ...");
    c.settingsNew->setStatusTip("Edit the checker settings");
    c.settingsLoad = settingsMenu->addAction("Load(&L) ...");
    c.settingsLoad->setStatusTip("Load a preference file");
    c.close = file->addAction("Close(&C)");
    c.close->setStatusTip("Empty the report lines");
    c.loadVoiceInfo = file->addAction("Load voice info(&V) ...");
    c.loadVoiceInfo->setStatusTip("Load a voice info file");
    file->addSeparator();
    c.exit = file->addAction("Exit(&X)");
    c.exit->setStatusTip("Quit the program");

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
    // program has: Open and About.
    QToolBar* tools = addToolBar("Standard");
    tools->setMovable(false);
    tools->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), "Open", c.open,
                     &QAction::trigger);
    tools->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), "About", c.about,
                     &QAction::trigger);

    // A normal widget: menu prompts cover it while they show.
    statusBar()->addWidget(new QLabel(QString::fromUtf8(kIdlePrompt), this));
}

}  // namespace vormel::app
