/*
 * Runs the desktop program on a temporary settings directory and checks its start-up, its menu
 * commands and its song runs. Each test makes a Bench, puts files in place if it needs them, then
 * calls start(), which builds the program and answers the modal windows of start-up from a list of
 * steps. For a modal window opened later, a ModalScript must exist before the command is
 * triggered; file dialogs take their answers from the Bench's chooser. Results are read from the
 * view, the status bar, the settings in memory and the files on disk, so a setting in force can be
 * told from one that was saved.
 */
#include "app/vormel_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/progress_dlg.h"
#include "app/settings_dialogs.h"
#include "gui_test_support.h"
#include "settings/preference_file.h"
#include "song_generator.h"
#include "support/adjust_song_builder.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using app::CVormelApp;
using settings::PreferenceRecord;
using Texts = std::vector<std::string>;

// The iterator pair keeps the zero bytes a song contains; building the string from a C string
// would stop at the first one.
std::string bytesOf(const std::vector<std::uint8_t>& song) {
    return std::string(song.begin(), song.end());
}

// A program on its own settings directory, started with Checker Settings
// left by OK, and the song files it is given.
struct Bench {
    // The order of these members matters: settingsDir is initialised from root, and since members
    // are destroyed in reverse, the program goes before the chooser it was given and before the
    // directory it works in.
    test::TempDir root;
    // A test that puts files here before start() has to create the directory itself.
    std::string settingsDir = root.file("config/vormel");
    test::ScriptedChooser chooser;
    std::unique_ptr<CVormelApp> app;

    void start(std::vector<test::ModalScript::Step> steps = {test::accept()},
               const std::optional<std::string>& song = std::nullopt) {
        // app is set before startUp runs, so a step can already look at the frame through
        // bench.app while a start-up window is open.
        app = std::make_unique<CVormelApp>(settingsDir, chooser);
        test::ModalScript script(std::move(steps));
        app->startUp(song);
        // The script ends with this method, so the captions are copied out here; its steps cannot
        // answer windows opened later.
        seen = script.seen;
    }
    std::string writeSong(const std::string& name, const std::string& bytes) {
        test::writeFile(root.file(name), bytes);
        return root.file(name);
    }
    std::string defaultFile() const { return settingsDir + "/vormeldef.set"; }
    // Reads the default file afresh at each call, so it shows what the program wrote and not what
    // it holds in memory. An unreadable file fails the test without stopping it, because
    // EXPECT_TRUE goes on to the return.
    PreferenceRecord saved() const {
        PreferenceRecord r = settings::defaultPreferenceRecord("");
        EXPECT_TRUE(settings::readPreferenceFile(r, defaultFile()));
        return r;
    }
    // The plain text has a bare line feed between lines and nothing after the last, which is why
    // expected lines lose their CR LF before they are compared.
    std::string shown() const { return app->frame().view().toPlainText().toStdString(); }

    Texts seen;  // the modal windows of start-up
};

TEST(DesktopStartUp, SettingsThenVoicesThenWindowThenCheckerSettings) {
    Bench bench;
    // Each flag starts at the opposite of the value expected, so a window that never opens fails
    // the test too.
    bool frameShownAtBox = true, frameShownAtSettings = false;
    bench.start({[&](QWidget& w) {
                     frameShownAtBox = bench.app->frame().isVisible();
                     test::answer()(w);
                 },
                 test::answer(),
                 [&](QWidget& w) {
                     frameShownAtSettings = bench.app->frame().isVisible();
                     test::accept()(w);
                 }});
    // The box that asks for a voice list, then where the program looked and
    // how to load one, as the command line says it.
    EXPECT_EQ(
        bench.seen,
        (Texts{"ERROR: Set a voice info file.  ",
               "Vormel Windows ｱﾌﾟﾘｹｰｼｮﾝ: No voice info file (*.vif) in " + bench.settingsDir +
                   ", so the timbre check and the voices' element counts in polyphony are "
                   "left out. Put one there, or load one with File, Load voice info.",
               "Checker Settings"}));
    EXPECT_FALSE(frameShownAtBox);
    EXPECT_TRUE(frameShownAtSettings);
    EXPECT_FALSE(bench.app->voicesLoaded());
    // The directory is made, and the defaults written to it: 408 bytes and
    // a CR before each of the two 0x0A bytes.
    EXPECT_EQ(std::filesystem::file_size(bench.defaultFile()), 410u);
}

TEST(DesktopStartUp, ANewUsersFilesGoBesideTheSongOrToTheCurrentFolderNotTheSettings) {
    Bench bench;
    bench.start({test::answer(), test::answer(), test::accept()});
    // The folder of the record is the current one, as the command line's.
    EXPECT_EQ(settings::outputFolderOf(bench.app->settings().record),
              std::filesystem::current_path().string() + "/");
    EXPECT_EQ(settings::outputFolderOf(bench.saved()),
              std::filesystem::current_path().string() + "/");
    EXPECT_TRUE(bench.app->profile().outputBesideSong);

    // Checker Settings says which: each song's folder, and with the box
    // cleared the record's folder.
    test::ModalScript script({test::act<app::CCheckerSettingsDlg>([](auto& d) {
        const auto& c = d.controls();
        EXPECT_TRUE(c.besideSong->isVisible());
        EXPECT_TRUE(c.besideSong->isChecked());
        EXPECT_EQ(c.folder->text().toStdString(), "(the folder of each song)");
        EXPECT_FALSE(c.change->isEnabled());
        // The click clears the box while the dialog is still open: the folder text and the Change
        // button have to follow at once, before OK.
        c.besideSong->click();
        EXPECT_EQ(c.folder->text().toStdString(), std::filesystem::current_path().string());
        EXPECT_TRUE(c.change->isEnabled());
        d.accept();
    })});
    // The trigger returns after the dialog has closed, so the script must be in place beforehand
    // and the lines below see the result.
    bench.app->frame().commands().settingsNew->trigger();
    EXPECT_EQ(script.seen, Texts{"Checker Settings"});
    EXPECT_FALSE(bench.app->profile().outputBesideSong);
    // Read back from the profile file to show that OK saved the choice and did not just change it
    // in memory.
    EXPECT_FALSE(app::readProfile(bench.app->profilePath()).outputBesideSong);

    // An earlier user's record keeps its folder.
    Bench earlier;
    // The record has to be on disk before start(), so that start-up finds it and does not write
    // defaults in its place.
    std::filesystem::create_directories(earlier.settingsDir);
    PreferenceRecord mine = settings::defaultPreferenceRecord("/songs/out/");
    ASSERT_TRUE(settings::writePreferenceFile(mine, earlier.defaultFile()));
    earlier.start({test::answer(), test::answer(), test::accept()});
    EXPECT_EQ(settings::outputFolderOf(earlier.app->settings().record), "/songs/out/");
}

TEST(DesktopRun, WithTheFilesBesideTheSongTheyGoToItsFolder) {
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "beside" : "output folder");
        Bench bench;
        bench.start({test::answer(), test::answer(), test::accept()});
        settings::ProgramSettings& s = bench.app->settings();
        s.record.outputErrorFile = 1;
        const std::string out = bench.root.file("out");
        std::filesystem::create_directories(out);
        settings::setOutputFolder(s.record, out + "/");
        // The run settings are derived from the record. Edits go to the record first, and without
        // this rebuild run would still hold the old values.
        s.run = settings::buildRunSettings(s.record);
        std::filesystem::create_directories(bench.root.file("songs"));
        const std::string song = bench.writeSong("songs/CLEAN.MID", bytesOf(test::cleanSong()));
        test::ModalScript script({test::act<app::CCheckerSettingsDlg>([beside](auto& d) {
            // The box starts checked for a new user, so just the pass with beside false clicks it.
            // Comparing first, not clicking blindly, lets one step serve both passes.
            if (d.controls().besideSong->isChecked() != beside)
                d.controls().besideSong->click();
            d.accept();
        })});
        bench.app->frame().commands().settingsNew->trigger();
        bench.app->checkSong(song);
        // Both places are looked at in each pass, so a report written twice, or to neither folder,
        // fails as well.
        EXPECT_EQ(std::filesystem::exists(bench.root.file("songs/CLEAN.ERR")), beside);
        EXPECT_EQ(std::filesystem::exists(out + "/CLEAN.ERR"), !beside);
    }
}

TEST(DesktopStartUp, ReadsTheSharedDefaultFileAndFirstVoiceList) {
    Bench bench;
    std::filesystem::create_directories(bench.settingsDir);
    PreferenceRecord mine = settings::defaultPreferenceRecord(bench.settingsDir + "/");
    // 26 differs from the default of 32, so finding it in force after start-up proves that this
    // file was read.
    mine.polyphonyLimit = 26;
    ASSERT_TRUE(settings::writePreferenceFile(mine, bench.defaultFile()));
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                               bench.settingsDir + "/sample.vif");
    bench.start();
    // With a voice list in the settings directory the two boxes about voices stay away, leaving
    // one window.
    EXPECT_EQ(bench.seen, Texts{"Checker Settings"});
    EXPECT_TRUE(bench.app->voicesLoaded());
    EXPECT_EQ(bench.app->settings().run.polyphonyLimit, 26);
}

// A file manager's Open With names the song: it is checked with the
// settings Checker Settings leaves, after it closes.
TEST(DesktopStartUp, ChecksTheSongOfTheCommandLineOnceCheckerSettingsCloses) {
    Bench bench;
    std::filesystem::create_directories(bench.settingsDir);
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                               bench.settingsDir + "/sample.vif");
    const std::string clean = bench.writeSong("CLEAN.MID", bytesOf(test::cleanSong()));
    // The starting text tells a step that never ran from a view that was empty when the step ran.
    std::string shownAtSettings = "not asked";
    bench.start({[&](QWidget& w) {
                    shownAtSettings = bench.shown();
                    test::accept()(w);
                }},
                clean);
    // (A slow machine shows the progress window of the check after it.)
    ASSERT_FALSE(bench.seen.empty());
    EXPECT_EQ(bench.seen.front(), "Checker Settings");
    EXPECT_EQ(shownAtSettings, "");
    // Meant for lines that end in CR LF, since the last two characters are cut whatever they are.
    const auto withoutCrLf = [](std::string line) { return line.substr(0, line.size() - 2); };
    EXPECT_EQ(bench.shown(),
              withoutCrLf(test::infoLine(1)) + "\n" + withoutCrLf(test::polyphonyLine(1)));
}

TEST(DesktopCommands, CheckerSettingsAppliesOnOkOnly) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Bench bench;
        bench.start();
        test::ModalScript script({test::act<app::CCheckerSettingsDlg>([ok](auto& d) {
            // One click turns the option from its default 0 to 1 inside the dialog; whether the
            // change gets out depends on accept or reject.
            d.controls().outputErrorFile->click();
            ok ? d.accept() : d.reject();
        })});
        bench.app->frame().commands().settingsNew->trigger();
        EXPECT_EQ(script.seen, Texts{"Checker Settings"});
        // Three places must agree: the run settings, the record they are built from and the file
        // on disk. After Cancel all three still hold 0.
        EXPECT_EQ(bench.app->settings().run.outputErrorFile, ok ? 1 : 0);
        EXPECT_EQ(bench.app->settings().record.outputErrorFile, ok ? 1 : 0);
        EXPECT_EQ(bench.saved().outputErrorFile, ok ? 1 : 0);
    }
}

TEST(DesktopCommands, LoadPutsAPreferenceFileInForceAtOnce) {
    struct Case {
        const char* name;
        bool chosen, exists;
        std::int16_t polyphony;
    };
    const Case cases[] = {
        {"loaded", true, true, 26},
        {"file missing", true, false, 32},
        {"dialog cancelled", false, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.start();
        PreferenceRecord other = settings::defaultPreferenceRecord("/elsewhere/");
        other.polyphonyLimit = 26;
        const std::string path = bench.root.file("other.set");
        // In the "file missing" case the chooser still names this path, but nothing is there to
        // read.
        if (c.exists)
            settings::writePreferenceFile(other, path);
        // A chooser without an answer behaves like a dialog that was cancelled.
        if (c.chosen)
            bench.chooser.answers = {path};
        bench.app->frame().commands().settingsLoad->trigger();
        EXPECT_EQ(bench.chooser.asked, Texts{"open Preference Files (*.set) set"});
        EXPECT_EQ(bench.app->settings().run.polyphonyLimit, c.polyphony);
        // A successful load is also saved as the new default, so 26 is on disk; a failed or
        // cancelled one leaves 32 there.
        EXPECT_EQ(bench.saved().polyphonyLimit, c.polyphony);
    }
}

TEST(DesktopCommands, EachOptionItemOpensItsDialogAndOkApplies) {
    Bench bench;
    bench.start();
    const auto& options = bench.app->frame().commands().options;
    Texts captions;
    for (QAction* item : options) {
        // Each dialog is cancelled, so the settings are still the defaults when the Tempo dialog
        // is tried below. A fresh script per item keeps the captions from being collected twice.
        test::ModalScript script({test::reject()});
        item->trigger();
        captions.insert(captions.end(), script.seen.begin(), script.seen.end());
    }
    EXPECT_EQ(captions, (Texts{"Data Traffic", "Error Control", "Polyphony", "Low Velocity",
                               "Duration", "Tempo"}));

    test::ModalScript script({test::act<app::COptionDlg>([](app::COptionDlg& d) {
        // The first edit field is the upper limit and the second the lower: 200 ends up in
        // tempoHigh and 100 in tempoLow.
        d.edits[0]->setText("200");
        d.edits[1]->setText("100");
        d.accept();
    })});
    // Index 5 is the last of the six captions above, Tempo.
    options[5]->trigger();
    EXPECT_EQ(bench.app->settings().run.tempoLow, 100);
    EXPECT_EQ(bench.app->settings().run.tempoHigh, 200);
    EXPECT_EQ(bench.saved().tempoLow, 100);
}

TEST(DesktopCommands, FileOpenEmptiesTheViewThenChecksTheSong) {
    Bench bench;
    bench.start();
    const std::string clean = bench.writeSong("CLEAN.MID", bytesOf(test::cleanSong()));
    const std::string junk = bench.writeSong("JUNK.MID", "not a song");
    const auto& commands = bench.app->frame().commands();

    bench.chooser.answers = {clean};
    commands.open->trigger();
    EXPECT_EQ(bench.chooser.asked, Texts{"open MIDI Files (*.mid *.midi *.kar *.rmi) MID"});
    const std::string checked = bench.shown();
    const auto withoutCrLf = [](std::string line) { return line.substr(0, line.size() - 2); };
    EXPECT_EQ(checked, withoutCrLf(test::infoLine(1)) + "\n" + withoutCrLf(test::polyphonyLine(1)));

    // The chooser's one answer was spent on the first open, so it has none to give here.
    commands.open->trigger();  // cancelled: the view stays
    EXPECT_EQ(bench.shown(), checked);

    // A song that cannot be read clears the view all the same; the status bar says why.
    bench.chooser.answers = {junk};
    commands.open->trigger();
    EXPECT_EQ(bench.shown(), "");
    EXPECT_TRUE(bench.app->frame().statusBar()->currentMessage().startsWith(
        QString::fromStdString(junk + ": ")));

    bench.chooser.answers = {clean};
    // The junk song left the view empty, so it is filled again first; otherwise closing would show
    // nothing.
    commands.open->trigger();
    commands.close->trigger();
    EXPECT_EQ(bench.shown(), "");
}

TEST(DesktopCommands, LoadVoiceInfoTellsOfAFileThatCannotBeOpened) {
    Bench bench;
    bench.start({test::answer(), test::answer(), test::accept()});
    EXPECT_FALSE(bench.app->voicesLoaded());
    const std::string missing = bench.root.file("none.vif");
    // The answers are used in order: the first load gets the missing file, the second the real
    // list.
    bench.chooser.answers = {missing, std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif"};
    test::ModalScript script({test::answer()});
    bench.app->frame().commands().loadVoiceInfo->trigger();
    EXPECT_EQ(script.seen, Texts{"ERROR: Can't open the file.  " + missing});
    EXPECT_FALSE(bench.app->voicesLoaded());
    bench.app->frame().commands().loadVoiceInfo->trigger();
    EXPECT_TRUE(bench.app->voicesLoaded());
    EXPECT_EQ(bench.chooser.asked, (Texts{"open *.VIF VIF", "open *.VIF VIF"}));
}

TEST(DesktopRun, TheStatusBarNamesAnAdjustedCopy) {
    Bench bench;
    bench.start();
    settings::ProgramSettings& s = bench.app->settings();
    s.record.eventMode = 0;  // Adjust Only
    // Turns on the repair the song below is made for. In its SysEx, 0x13 carries device 3 in the
    // low half, and the 8 after 0xF0 is the length in bytes, from 0x43 to the closing 0xF7.
    s.record.adjustSysExDevice = 1;
    settings::setOutputFolder(s.record, bench.root.folder());
    s.run = settings::buildRunSettings(s.record);
    // A parameter change for device 3, which the repair sets to device 0.
    const std::string song = bench.writeSong(
        "ADJ.MID",
        bytesOf(test::smf(1, 480,
                          {test::TrackData()
                               .ev(0, {0xF0, 0x08, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                               .end(960)})));
    bench.chooser.answers = {song};
    bench.app->frame().commands().open->trigger();
    // The copy gets a $ before the extension, so ADJ.MID is not overwritten although the output
    // folder is the song's own.
    EXPECT_EQ(bench.app->frame().statusBar()->currentMessage().toStdString(),
              "Adjusted song written to " + bench.root.file("ADJ$.MID"));
    EXPECT_TRUE(std::filesystem::exists(bench.root.file("ADJ$.MID")));
}

TEST(DesktopRun, AbortStopsTheRunAndNoOtherCommandStartsMeanwhile) {
    Bench bench;
    bench.start();
    settings::ProgramSettings& s = bench.app->settings();
    s.record.outputErrorFile = 1;
    settings::setOutputFolder(s.record, bench.root.folder());
    s.run = settings::buildRunSettings(s.record);
    const std::string song =
        bench.writeSong("BIG.MID", bytesOf(bench::generateLargeSong(400000, 4, 1)));

    // While the run lets events through: another command, then a press on Abort.
    bool progressShown = false;
    // A zero timer fires at the next turn of an event loop. Nothing before the open command below
    // turns one, so it comes due inside the run. It must be set first, as the trigger returns only
    // after the run ends.
    QTimer::singleShot(0, [&] {
        app::CProgressDlg* progress = bench.app->observer().progress();
        progressShown = progress != nullptr && progress->isVisible();
        // An Open that got through would add a second entry to chooser.asked, and Checker Settings
        // would open with no script to answer it.
        bench.app->frame().commands().open->trigger();
        bench.app->frame().commands().settingsNew->trigger();
        // Without a progress window progressShown is already false and fails the test; this guard
        // keeps it from crashing first.
        if (progress)
            QTest::mousePress(progress->abort, Qt::LeftButton);
    });
    bench.chooser.answers = {song};
    bench.app->frame().commands().open->trigger();

    EXPECT_TRUE(progressShown);
    EXPECT_EQ(bench.chooser.asked, Texts{"open MIDI Files (*.mid *.midi *.kar *.rmi) MID"});
    EXPECT_EQ(bench.app->observer().progress(), nullptr);
    const std::string report = test::readFile(bench.root.file("BIG.ERR")).value_or("");
    const std::size_t abort = report.find("\r\nABORT.....\r\n");
    ASSERT_NE(abort, std::string::npos);
    // Stopped near its start, the file closed whole: the settings summary ends it.
    EXPECT_LT(abort, 200000u);
    // The search starts at the abort mark, so a summary standing before it would not count.
    EXPECT_NE(report.find("<OPTION setting data>", abort), std::string::npos);
    EXPECT_TRUE(report.ends_with("\r\n"));
    // An override cursor still set here would mean that the run did not restore the pointer after
    // the abort.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vormel
