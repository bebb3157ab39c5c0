/*
 * Drives the main window and its smaller windows through their real widgets and compares what a
 * user would read or set off: menu texts, shortcuts, decoded lines, labels and positions. The
 * later tests put a DesktopObserver on a frame, which opens and closes the progress window, shows
 * message boxes and sets the busy cursor. Input for the progress window is posted to the Qt event
 * queue first, and abortPressed is then asked whether it amounts to an abort. Message boxes block
 * their caller, so the script that answers them is set up before the first one opens.
 */
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/desktop_observer.h"
#include "app/progress_dlg.h"
#include "core/messages.h"
#include "gui_test_support.h"

namespace vormel {
namespace {

using app::CMainFrame;
using app::CProgressDlg;
using app::DesktopObserver;
using Texts = std::vector<std::string>;

// Writes a menu as text, one line for each entry, and calls itself for submenus, whose entries
// follow their parent two spaces deeper. An entry reads like "  Open(&O)... [Ctrl+O]", with "
// (disabled)" at the end when it cannot be chosen.
void outline(const QMenu& menu, const std::string& indent, Texts& out) {
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            out.push_back(indent + "---");
            continue;
        }
        std::string line = indent + a->text().toStdString();
        if (!a->shortcut().isEmpty())
            line += " [" + a->shortcut().toString().toStdString() + "]";
        if (!a->isEnabled())
            line += " (disabled)";
        out.push_back(line);
        if (a->menu())
            outline(*a->menu(), indent + "  ", out);
    }
}

TEST(MainFrame, MenusCarryTheirItemsAccessLettersAndShortcuts) {
    const CMainFrame frame;
    Texts got;
    for (const QAction* top : frame.menuBar()->actions()) {
        got.push_back(top->text().toStdString());
        // The menu is used without a null check, so each entry of the menu bar has to carry a
        // menu.
        outline(*top->menu(), "  ", got);
    }
    // Every item is handled, so every item is enabled (Duration too).
    const Texts want = {
        "File(&F)",
        "  Open(&O)... [Ctrl+O]",
        "  Open Folder(&D)... [Ctrl+Shift+O]",
        "  Recent Files(&R)",
        "  Watch(&W)",
        "  ---",
        "  Settings(&T)",
        "    New(&N) ...",
        "    Load(&L) ...",
        "  Close(&C)",
        "  Load voice info(&V) ...",
        "  ---",
        "  Exit(&X)",
        "View(&V)",
        "  Next Finding(&N) [F8]",
        "  Previous Finding(&P) [Shift+F8]",
        "  ---",
        "  Findings(&F) [Ctrl+1]",
        "  Report Lines(&R) [Ctrl+2]",
        "  Timeline(&T) [Ctrl+3]",
        "  Songs(&S) [Ctrl+4]",
        "Option(&O)",
        "  Data Traffic ...",
        "  Error Control ...",
        "  Polyphony ...",
        "  Low velocity ...",
        "  Duration ...",
        "  Tempo ...",
        "Help(&H)",
        "  About RQ Checker(&A)...",
    };
    EXPECT_EQ(got, want);
    // No menu line shows Ctrl+N, so the outline cannot prove it; the same goes for Watch being
    // checkable, below.
    EXPECT_EQ(frame.commands().newDocument->shortcut().toString().toStdString(), "Ctrl+N");
    EXPECT_EQ(frame.windowTitle().toStdString(), "Vormel Windows Application");
    EXPECT_TRUE(frame.commands().watch->isCheckable());
    // The idle prompt in English, and the findings' count (none yet).
    EXPECT_EQ(test::labelTexts(*frame.statusBar()), (Texts{"Ready", ""}));
}

TEST(MainFrame, ShortcutsReachTheirCommands) {
    CMainFrame frame;
    frame.show();
    frame.activateWindow();
    // Qt gives a shortcut to its command only while the window is active, and activation may
    // arrive later than the request. Without the wait the key presses could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    Texts triggered;
    QObject::connect(frame.commands().open, &QAction::triggered,
                     [&] { triggered.push_back("open"); });
    QObject::connect(frame.commands().newDocument, &QAction::triggered,
                     [&] { triggered.push_back("new"); });
    QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(triggered, (Texts{"open", "new"}));
}

TEST(VormelView, ShowsDisplayLinesWhole) {
    struct Case {
        std::string bytes;
        std::string shown;  // UTF-8
    };
    // UTF-8 has to be tried before Shift-JIS, because the bytes C3 A9 of "é" are also two valid
    // half-width katakana. The katakana line starts with 83, which cannot start a UTF-8 character,
    // and so falls through to Shift-JIS. In the last case FF and FD become the characters U+00FF
    // and U+00FD.
    const Case cases[] = {
        {"plain line\r\n", "plain line"},
        {"no line end", "no line end"},
        {"caf\xC3\xA9\r\n", "café"},
        // Shift-JIS song text: "テスト" (katakana) and "ｱ" (half-width).
        {"\x83\x65\x83\x58\x83\x67 \xB1\r\n", "テスト ｱ"},
        // Neither UTF-8 nor Shift-JIS: one character per byte.
        {"\xFF\xFD\r\n", "\xC3\xBF\xC3\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        app::CVormelView view;
        // A line already present shows that the next one starts on a line of its own, and that the
        // line end taken off leaves no empty line behind.
        view.appendLine("first\r\n");
        view.appendLine(c.bytes);
        EXPECT_EQ(view.toPlainText().toStdString(), "first\n" + c.shown);
        EXPECT_EQ(view.lineCount(), 2);
        view.clearLines();
        // A cleared view must report 0 lines, although the document of an empty QPlainTextEdit
        // still holds one empty block.
        EXPECT_EQ(view.lineCount(), 0);
        EXPECT_TRUE(view.toPlainText().isEmpty());
    }
    const app::CVormelView view;
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    // The first test asks what the font requests, the second what the system really matched;
    // either is enough, as the fonts installed differ between machines.
    EXPECT_TRUE(view.font().fixedPitch() || QFontInfo(view.font()).fixedPitch());
}

TEST(AboutBox, ShowsVersionAndName) {
    const app::CAboutDlg about;
    EXPECT_EQ(about.windowTitle().toStdString(), "バージョン情報(Vormel)");
    // Labels come in creation order. The first has no text because it holds the picture, which the
    // next check looks for.
    EXPECT_EQ(test::labelTexts(about), (Texts{"", "Vormel Version 2.02", "RQ FORMAT CHECKER"}));
    EXPECT_FALSE(about.findChildren<QLabel*>().front()->pixmap().isNull());
    EXPECT_EQ(about.ok->text().toStdString(), "OK");
}

TEST(ProgressWindow, SitsCentredAThirdOfTheWayDownTheMainWindow) {
    CMainFrame frame;
    frame.setGeometry(100, 60, 900, 600);
    CProgressDlg progress(&frame);
    progress.placeOver(frame);
    const QRect below = frame.frameGeometry();
    // The centres are compared with a tolerance of one pixel, since halving an odd width cannot
    // land on a whole pixel.
    EXPECT_NEAR(progress.x() + progress.width() / 2.0, below.x() + below.width() / 2.0, 1.0);
    // The space left over is split one part above to two below: a window 150 high over a frame 600
    // high would sit 150 down. Whole-number division rounds the result down.
    EXPECT_EQ(progress.y() - below.y(), (below.height() - progress.height()) / 3);
    EXPECT_TRUE(progress.windowFlags() & Qt::FramelessWindowHint);
}

TEST(ProgressWindow, ShowsSongMeasureAndStatus) {
    CProgressDlg progress(nullptr);
    progress.showProgress("/songs/demo.mid", 12);
    EXPECT_EQ(progress.path->text().toStdString(), "/songs/demo.mid");
    EXPECT_EQ(progress.measure->text().toStdString(), "12");
    EXPECT_EQ(progress.measureLabel->text().toStdString(), "Measure :");
    EXPECT_TRUE(progress.abort->isEnabled());

    // A path too long for its field keeps its start and the file name.
    const std::string longPath = "/" + std::string(300, 'd') + "/last.mid";
    // The shortened path must contain U+2026, the ellipsis, and the tooltip must still give the
    // path in full.
    progress.showProgress(longPath, 13);
    EXPECT_TRUE(progress.path->text().endsWith("last.mid"));
    EXPECT_TRUE(progress.path->text().contains(QChar(0x2026)));
    EXPECT_EQ(progress.path->toolTip().toStdString(), longPath);

    // A status takes over the measure's field, leading spaces included, empties the label before
    // it and disables Abort until measures are shown again.
    progress.showProgressStatus("     Loading...");
    EXPECT_FALSE(progress.abort->isEnabled());
    EXPECT_EQ(progress.measureLabel->text().toStdString(), "");
    EXPECT_EQ(progress.measure->text().toStdString(), "     Loading...");
}

// An input event as the queue would carry it to the Abort button.
void post(QWidget& target, QEvent* event) {
    // The queue owns the event from here and deletes it after delivery, so it must come from new.
    // Nothing is delivered yet; it waits until the queue is next processed.
    QCoreApplication::postEvent(&target, event);
}
// Builds a press in the middle of the widget, with both the local and the global position, as real
// pointer input has.
QEvent* press(const QWidget& w, Qt::MouseButton button) {
    const QPointF centre = QRectF(w.rect()).center();
    return new QMouseEvent(QEvent::MouseButtonPress, centre, w.mapToGlobal(centre), button, button,
                           Qt::NoModifier);
}

TEST(DesktopObserver, OnlyAPointerPressOnAbortAbortsAndTheQueueIsSeenEveryFewTensOfMs) {
    struct Case {
        const char* name;
        std::function<void(CProgressDlg&)> input;
        bool aborts;
    };
    const Case cases[] = {
        {"left press on Abort",
         [](CProgressDlg& p) { post(*p.abort, press(*p.abort, Qt::LeftButton)); }, true},
        {"right press on Abort",
         [](CProgressDlg& p) { post(*p.abort, press(*p.abort, Qt::RightButton)); }, false},
        {"left press beside it",
         [](CProgressDlg& p) { post(*p.path, press(*p.path, Qt::LeftButton)); }, false},
        {"Escape",
         [](CProgressDlg& p) {
             // Keys are posted to the progress window itself, not to the button. Neither Escape,
             // which closes an ordinary dialog, nor Space, which clicks a focused button, may
             // count as an abort.
             post(p, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         },
         false},
        {"Space",
         [](CProgressDlg& p) {
             post(p, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
         },
         false},
    };
    // Each case gets its own frame and observer, so that an abort in one cannot carry over to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainFrame frame;
        frame.show();
        DesktopObserver observer(frame);
        EXPECT_FALSE(observer.abortPressed());  // no run, no progress window
        observer.openProgress();
        CProgressDlg& progress = *observer.progress();
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(progress.windowModality(), Qt::ApplicationModal);
        c.input(progress);
        // Too soon: the queue is not looked at yet.
        EXPECT_FALSE(observer.abortPressed());
        // qSleep blocks without processing events, so the posted input is still waiting when
        // abortPressed looks at the queue. The extra 10 ms put the call clearly past the interval.
        QTest::qSleep(DesktopObserver::kLookIntervalMs + 10);
        EXPECT_EQ(observer.abortPressed(), c.aborts);
        // Whatever the input, the window stays up until closeProgress is called. The reference to
        // it is not used after that, when progress() gives null.
        EXPECT_TRUE(progress.isVisible());
        observer.closeProgress();
        EXPECT_EQ(observer.progress(), nullptr);
        // With the window gone the answer is false again, even in the case that has just aborted.
        EXPECT_FALSE(observer.abortPressed());
    }
}

TEST(DesktopObserver, MessageBoxesCarryTitleTextAndIcon) {
    CMainFrame frame;
    DesktopObserver observer(frame);
    // The script notes each box as title and text before answering it, so the order of the calls
    // below is the order in both lists. It needs one answer for each box.
    test::ModalScript script({test::answer(), test::answer(), test::answer()});
    core::showMessageBox(observer, 62, "");
    core::showErrorBox(observer, core::kDiskFullText);
    core::showMemoryError(observer);
    EXPECT_EQ(script.seen, (Texts{"ERROR: Set a voice info file.  ", "Error: Disk Full!",
                                  "Memory Error: Not Enough Memory!"}));
    EXPECT_EQ(script.icons,
              (std::vector<QMessageBox::Icon>{QMessageBox::Critical, QMessageBox::Critical,
                                              QMessageBox::Warning}));
}

TEST(DesktopObserver, BusyCursorIsSetOnceAndTakenOffOnce) {
    CMainFrame frame;
    {
        DesktopObserver observer(frame);
        observer.setBusyCursor(true);
        // Qt keeps override cursors on a stack, and each one set needs its own restore. If the
        // second call set another, the single setBusyCursor(false) below would leave a wait cursor
        // in place.
        observer.setBusyCursor(true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        observer.setBusyCursor(false);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Taking the cursor off when it is not set must do nothing.
        observer.setBusyCursor(false);
        // Left busy on purpose, so that the end of this block has a cursor for the observer's
        // destructor to take off.
        observer.setBusyCursor(true);
    }
    // An observer that goes while busy gives the arrow back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vormel
