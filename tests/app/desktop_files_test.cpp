// Files and folders as people hand them to the desktop program: dropped on
// the window, a folder's songs in one run, the recent files, the window's
// place, File, Watch, and the stages of a run and what Adjust Only shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

#include "app/file_chooser.h"
#include "app/findings_pane.h"
#include "app/progress_dlg.h"
#include "app/songs_pane.h"
#include "app/vormel_app.h"
#include "gui_test_support.h"
#include "settings/preference_file.h"
#include "song_generator.h"
#include "support/adjust_song_builder.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using app::CVormelApp;
using app::SongState;
using app::Tab;
using test::SmfBuilder;
using Texts = std::vector<std::string>;

std::string bytesOf(const std::vector<std::uint8_t>& song) {
    return std::string(song.begin(), song.end());
}

// A note of low velocity: one warning.
test::Bytes oneWarning() {
    SmfBuilder b;
    test::cleanHead(b.track()).track().delta(1920).noteOn(0, 60, 5).delta(480).noteOn(0, 60, 0);
    return b.bytes();
}

// A program with a voice list in its settings directory (so that start-up
// asks nothing but Checker Settings, left by OK), the error report file on,
// and the songs it is given below root.
struct Desk {
    test::TempDir root;
    std::string settingsDir = root.file("config/vormel");
    test::ScriptedChooser chooser;
    std::unique_ptr<CVormelApp> app;

    Desk() {
        std::filesystem::create_directories(settingsDir);
        std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                                   settingsDir + "/sample.vif");
        settings::PreferenceRecord record =
            settings::defaultPreferenceRecord(root.file("out") + "/");
        record.outputErrorFile = 1;
        settings::writePreferenceFile(record, settingsDir + "/vormeldef.set");
    }
    void start() {
        app = std::make_unique<CVormelApp>(settingsDir, chooser);
        test::ModalScript script({test::accept()});
        app->startUp();
    }
    std::string song(const std::string& name, const std::string& bytes) {
        const std::string path = root.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::writeFile(path, bytes);
        return path;
    }
    app::CMainFrame& frame() { return app->frame(); }
    int tab() { return frame().tabs().currentIndex(); }
};

// A drag that enters the window over the point, moves and drops there, as
// the window system hands it to Qt. True when the window took the drop.
bool drop(app::CMainFrame& frame, const QList<QUrl>& urls, QPoint at, const QString& text = {}) {
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QWindow* window = frame.windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
    // The check starts once the drop has ended.
    QCoreApplication::processEvents();
    return dropped.isAccepted();
}

QUrl fileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// The point at the middle of a widget, in its window.
QPoint middleOf(const QWidget& w) {
    return w.mapTo(w.window(), w.rect().center());
}

TEST(DesktopDrop, ASongDroppedOnTheWindowIsChecked) {
    Desk desk;
    desk.start();
    desk.frame().resize(900, 600);
    desk.frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk.frame()));
    const std::string song = desk.song("DROP.MID", bytesOf(oneWarning()));
    // Over the findings table, which takes no drop itself.
    const QPoint overTable = middleOf(*desk.frame().findings().controls().table->viewport());
    EXPECT_FALSE(drop(desk.frame(), {}, overTable, "6:1:0 not a file"));
    EXPECT_EQ(desk.app->current(), nullptr);
    ASSERT_TRUE(drop(desk.frame(), {fileUrl(song)}, overTable));
    ASSERT_NE(desk.app->current(), nullptr);
    EXPECT_EQ(desk.app->current()->path, song);
    EXPECT_EQ(desk.app->current()->findings->size(), 1u);
    EXPECT_EQ(desk.frame().findings().model().rowCount(), 1);
    EXPECT_EQ(desk.frame().findingCounts().text().toStdString(), "1 findings");
    EXPECT_TRUE(std::filesystem::exists(desk.root.file("DROP.ERR")));  // beside the song

    // Over the report lines, a folder: a folder run.
    desk.song("more/ONE.MID", bytesOf(test::cleanSong()));
    desk.frame().showTab(Tab::ReportLines);
    ASSERT_TRUE(drop(desk.frame(), {fileUrl(desk.root.file("more"))},
                     middleOf(*desk.frame().view().viewport())));
    EXPECT_EQ(desk.tab(), static_cast<int>(Tab::Songs));
    ASSERT_EQ(desk.app->folderSongs().size(), 1u);
    EXPECT_EQ(desk.app->folderSongs().front()->state, SongState::Checked);

    // Several at once: the songs and the folders' songs in one run.
    ASSERT_TRUE(drop(desk.frame(), {fileUrl(song), fileUrl(desk.root.file("more"))},
                     middleOf(desk.frame())));
    EXPECT_EQ(desk.app->folderSongs().size(), 2u);
}

TEST(DesktopFolder, ChecksEverySongBelowItThenListsThem) {
    Desk desk;
    desk.start();
    desk.song("songs/b/TWO.MID", bytesOf(oneWarning()));
    desk.song("songs/ONE.mid", bytesOf(test::cleanSong()));
    desk.song("songs/JUNK.kar", "not a song");
    desk.song("songs/notes.txt", "not a song either, and not named as one");
    desk.chooser.answers = {desk.root.file("songs") + "/"};
    desk.frame().commands().openFolder->trigger();
    EXPECT_EQ(desk.chooser.asked, Texts{"song folder"});
    EXPECT_EQ(desk.tab(), static_cast<int>(Tab::Songs));

    const app::CSongsModel& model = desk.frame().songs().model();
    Texts rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        std::string row;
        for (int c = 0; c < model.columnCount(); ++c)
            row += (c ? " | " : "") + model.index(r, c).data().toString().toStdString();
        rows.push_back(row);
    }
    EXPECT_EQ(rows,
              (Texts{"JUNK.kar | unreadable: file too short for a MIDI header |  |  |  | ",
                     "ONE.mid | checked | 0 | 0 | 0 | 1", "b/TWO.MID | checked | 0 | 1 | 0 | 1"}));
    // Each song's outputs beside it.
    EXPECT_TRUE(std::filesystem::exists(desk.root.file("songs/b/TWO.ERR")));
    EXPECT_TRUE(std::filesystem::exists(desk.root.file("songs/ONE.ERR")));

    // A double click opens a song's findings and its report lines.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk.frame()));
    QTableView& table = *desk.frame().songs().table;
    const QModelIndex two = table.model()->index(2, 0);
    const QPoint at = table.visualRect(two).center();
    // The press that a double click starts with, then the double click.
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(desk.tab(), static_cast<int>(Tab::Findings));
    ASSERT_NE(desk.app->current(), nullptr);
    EXPECT_EQ(desk.app->current()->path, desk.root.file("songs/b/TWO.MID"));
    EXPECT_EQ(desk.frame().findings().model().rowCount(), 1);
    EXPECT_TRUE(desk.frame().view().toPlainText().contains("low velocity"));
}

TEST(DesktopFolder, AbortStopsTheFolderAndLeavesTheRestUnchecked) {
    Desk desk;
    desk.start();
    const std::string big = bytesOf(bench::generateLargeSong(400000, 4, 1));
    for (const char* name : {"A.MID", "B.MID", "C.MID"})
        desk.song(std::string("big/") + name, big);
    std::string shown;
    QTimer::singleShot(0, [&] {
        app::CProgressDlg* progress = desk.app->observer().progress();
        if (progress == nullptr)
            return;
        shown =
            progress->songLabel->text().toStdString() + " " + progress->song->text().toStdString();
        QTest::mousePress(progress->abort, Qt::LeftButton);
    });
    desk.app->checkFolder(desk.root.file("big"));
    EXPECT_EQ(shown, "Song : 1 of 3");
    const auto& songs = desk.app->folderSongs();
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0]->state, SongState::Aborted);
    EXPECT_EQ(songs[1]->state, SongState::Waiting);
    EXPECT_EQ(songs[2]->state, SongState::Waiting);
    EXPECT_EQ(desk.frame().songs().model().index(1, 1).data().toString().toStdString(),
              "not checked: Abort was pressed");
    EXPECT_EQ(desk.app->observer().progress(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(desk.root.file("big/B.ERR")));
}

TEST(DesktopRecentFiles, TheLastTenSongsAndFoldersNewestFirstKeptInTheSettings) {
    Desk desk;
    desk.start();
    std::vector<std::string> songs;
    for (int i = 0; i < 12; ++i)
        songs.push_back(desk.song("S" + std::to_string(i) + ".MID", bytesOf(test::cleanSong())));
    for (const std::string& s : songs)
        desk.app->checkSong(s);
    desk.app->checkSong(songs[5]);  // again: to the top, once
    std::filesystem::create_directories(desk.root.file("folder"));
    {
        test::ModalScript none({test::answer()});  // the empty folder's note
        desk.app->checkFolder(desk.root.file("folder"));
        EXPECT_EQ(none.seen.size(), 1u);
    }
    Texts items;
    for (const QAction* a : desk.frame().commands().recent->actions())
        items.push_back(a->isSeparator() ? "---" : a->text().toStdString());
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[0], "&1 " + desk.root.file("folder"));
    EXPECT_EQ(items[1], "&2 " + songs[5]);
    EXPECT_EQ(items[2], "&3 " + songs[11]);
    EXPECT_EQ(items[9], "&0 " + songs[3]);
    EXPECT_EQ(items[10], "---");
    EXPECT_EQ(items[11], "Clear the List");
    // In the settings directory, CR LF lines, for the next start.
    const std::string file = test::readFile(desk.app->profilePath()).value_or("");
    EXPECT_TRUE(
        file.starts_with("recent=" + desk.root.file("folder") + "\r\nrecent=" + songs[5] + "\r\n"));
    CVormelApp next(desk.settingsDir, desk.chooser);
    {
        test::ModalScript script({test::accept()});
        next.startUp();
    }
    EXPECT_EQ(next.profile().recent.size(), 10u);
    EXPECT_EQ(next.frame().commands().recent->actions().front()->text(),
              QString::fromStdString("&1 " + desk.root.file("folder")));

    // A song that has gone since leaves the list, with a word why.
    std::filesystem::remove(songs[5]);
    test::ModalScript script({test::answer()});
    desk.frame().commands().recent->actions()[1]->trigger();
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_TRUE(
        script.seen.front().ends_with(songs[5] + " is no longer there; it leaves the list."));
    EXPECT_EQ(desk.app->profile().recent.size(), 9u);
    // One still there is checked.
    desk.frame().commands().recent->actions()[1]->trigger();
    EXPECT_EQ(desk.app->current()->path, songs[11]);
}

TEST(DesktopWindow, ComesBackWhereItWasLeft) {
    Desk desk;
    desk.start();
    desk.frame().setGeometry(120, 80, 760, 540);
    const QRect left = desk.frame().geometry();
    desk.frame().commands().exit->trigger();  // closes the window first
    EXPECT_FALSE(desk.frame().isVisible());
    desk.app.reset();
    EXPECT_FALSE(app::readProfile(desk.settingsDir + "/" + app::kProfileName).geometry.empty());
    desk.start();
    EXPECT_EQ(desk.frame().geometry(), left);
}

TEST(DesktopWatch, TheSongIsCheckedAgainWhenItChangesOnDisk) {
    Desk desk;
    desk.start();
    const std::string song = desk.song("W.MID", bytesOf(test::cleanSong()));
    desk.frame().commands().watch->trigger();
    EXPECT_TRUE(desk.frame().commands().watch->isChecked());
    EXPECT_TRUE(app::readProfile(desk.app->profilePath()).watch);
    desk.app->checkSong(song);
    const auto first = desk.app->current();
    // Its own output files, written beside it, are no change of the song.
    QTest::qWait(3 * CVormelApp::kWatchPauseMs);
    EXPECT_EQ(desk.app->current(), first);
    // A save that replaces the file, as a sequencer's does.
    test::writeFile(song + ".new", bytesOf(oneWarning()));
    std::filesystem::rename(song + ".new", song);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.app->current() != first; }, 5000));
    EXPECT_EQ(desk.app->current()->findings->count(core::Severity::Warning), 1u);
    // And again, into the same file.
    const auto second = desk.app->current();
    test::writeFile(song, bytesOf(test::cleanSong()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.app->current() != second; }, 5000));
    EXPECT_EQ(desk.app->current()->findings->count(core::Severity::Warning), 0u);

    // Off, a change goes unchecked.
    desk.frame().commands().watch->trigger();
    const auto third = desk.app->current();
    test::writeFile(song, bytesOf(oneWarning()));
    QTest::qWait(3 * CVormelApp::kWatchPauseMs);
    EXPECT_EQ(desk.app->current(), third);
}

// Issue 21: once the walk had ended, a click on Abort was ignored while the
// button still looked enabled; now the window says the run reads the song
// for its repairs, with Abort disabled.
TEST(DesktopRun, AbortIsDisabledWithTheStageNamedOnceTheRepairsBegin) {
    Desk desk;
    desk.start();
    settings::ProgramSettings& s = desk.app->settings();
    // The walk ends with measure 1; the song's bytes fail at measure 4,
    // where only the repairs read, so that they show a box meanwhile.
    s.record.allMeasures = 0;
    s.record.measureFrom = 1;
    s.record.measureTo = 1;
    s.record.adjustMultipleNotes = 1;
    s.run = settings::buildRunSettings(s.record);
    SmfBuilder b;
    b.track().noteOn(0, 60).delta(480).noteOn(0, 60, 0).delta(1920 * 3).raw({0xF4});
    const std::string song = desk.song("LATE.MID", bytesOf(b.bytes()));
    bool abortEnabled = true;
    std::string stage;
    test::ModalScript script({[&](QWidget& w) {
        if (app::CProgressDlg* p = desk.app->observer().progress()) {
            abortEnabled = p->abort->isEnabled();
            stage = p->measure->text().toStdString();
        }
        test::answer()(w);
    }}, test::isMessageBox);
    desk.app->checkSong(song);
    ASSERT_EQ(script.seen.size(), 1u) << testing::PrintToString(script.seen);
    EXPECT_TRUE(script.seen.front().starts_with("ERROR: File data error.")) << script.seen.front();
    EXPECT_FALSE(abortEnabled);
    EXPECT_EQ(stage, "     Reading the song for its repairs...");
}

// Issue 21: Adjust Only showed nothing in the window.
TEST(DesktopRun, AdjustOnlyShowsTheRepairReport) {
    struct Case {
        const char* name;
        std::string song;
        Texts lines;
    };
    const std::string changed =
        bytesOf(test::smf(1, 480,
                          {test::TrackData()
                               .ev(0, {0xF0, 0x08, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                               .end(960)}));
    Desk desk;
    const Case cases[] = {
        {"a change",
         changed,
         {"Adjust SysEx Device Number.: 1 changes",
          "1:1:0\ttrack 0\trewritten\tF0 08 43 13 4C 00 00 7E 00 F7 -> F0 08 43 10 4C 00 00 7E 00 "
          "F7",
          "Adjusted song written to " + desk.root.file("ADJ$.MID")}},
        {"nothing to change",
         bytesOf(test::cleanSong()),
         {"Adjust SysEx Device Number.: 0 changes", "Nothing changed: no adjusted song written."}},
    };
    desk.start();
    settings::ProgramSettings& s = desk.app->settings();
    s.record.eventMode = 0;  // Adjust Only
    s.record.adjustSysExDevice = 1;
    s.run = settings::buildRunSettings(s.record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.app->checkSong(desk.song("ADJ.MID", c.song));
        const QStringList shown = desk.frame().view().toPlainText().split('\n');
        Texts lines;
        for (const QString& line : shown)
            lines.push_back(line.toStdString());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(desk.tab(), static_cast<int>(Tab::ReportLines));
    }
}

// Issue 21: the file dialogs opened on the current folder every time.
TEST(FileDialogs, OpenOnTheFolderLastUsed) {
    const test::TempDir dir;
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    test::writeFile(dir.file("b/SONG.MID"), bytesOf(test::cleanSong()));
    app::DialogFileChooser chooser;
    chooser.setStartFolder(dir.file("a"));
    std::vector<std::string> opened;
    const auto note = [&](QFileDialog& d) {
        opened.push_back(d.directory().absolutePath().toStdString());
    };
    test::ModalScript script({test::act<QFileDialog>([&](QFileDialog& d) {
                                  note(d);
                                  // Typed, as a user may: the path and Return.
                                  auto* name = d.findChild<QLineEdit*>("fileNameEdit");
                                  ASSERT_NE(name, nullptr);
                                  name->setText(QString::fromStdString(dir.file("b/SONG.MID")));
                                  QTest::keyClick(name, Qt::Key_Return);
                              }),
                              test::act<QFileDialog>([&](QFileDialog& d) {
                                  note(d);
                                  d.reject();
                              }),
                              test::act<QFileDialog>([&](QFileDialog& d) {
                                  note(d);
                                  d.reject();
                              })});
    EXPECT_EQ(chooser.openFile(nullptr, app::kSongQuestion), dir.file("b/SONG.MID"));
    EXPECT_EQ(chooser.openFile(nullptr, app::kPreferenceLoadQuestion), std::nullopt);
    EXPECT_EQ(chooser.chooseSongFolder(nullptr), std::nullopt);
    EXPECT_EQ(opened, (Texts{dir.file("a"), dir.file("b"), dir.file("b")}));
    EXPECT_EQ(chooser.startFolder(), dir.file("b"));
}

}  // namespace
}  // namespace vormel
