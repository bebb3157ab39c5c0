/*
 * Checks the settings dialogs against the PreferenceRecord they edit. CCheckerSettingsDlg holds
 * the caller's record by reference and its sub-dialogs write to that same record as they close, so
 * changes land before the main dialog is left. OK stores the main controls on top, while Cancel
 * puts back the record as it was on opening. The tests click real controls, use a ScriptedChooser
 * in place of file and folder dialogs and a ModalScript for modal windows; both need their answers
 * set before the click that asks for them.
 */
#include "app/settings_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog_look.h"
#include "gui_test_support.h"
#include "settings/preference_file.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using app::CAdjustDlg;
using app::CCheckerSettingsDlg;
using app::CCheckFunctionListDlg;
using app::COtherSettingsDlg;
using settings::PreferenceRecord;
using test::ModalScript;
using Seen = std::vector<std::string>;

// Starting record for these tests. The folder ends in a slash as the record stores it; the
// dialog's label shows it without, as /cfg/vormel.
PreferenceRecord defaults() {
    return settings::defaultPreferenceRecord("/cfg/vormel/");
}

// Byte comparison covers every field, so a test also fails when a dialog writes something the test
// did not think to name.
bool sameRecord(const PreferenceRecord& a, const PreferenceRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Message boxes are expected as this title, a colon and a space, then the text.
const std::string kPromptTitle = "Vormel Windows ｱﾌﾟﾘｹｰｼｮﾝ";

// The enabled state of the three groups that the radio buttons govern: the Select button, the two
// measure edits and the track boxes. The defaulted comparison lets a test check all three at once.
struct Enabling {
    bool select, measureEdits, trackBoxes;
    bool operator==(const Enabling&) const = default;
};

// Reads the state from the live widgets. The track flag is true only if every box is enabled, so a
// partly enabled row reads as false. The two measure edits are expected to agree, which is why one
// flag can stand for both.
Enabling enablingOf(const CCheckerSettingsDlg& d) {
    const auto& c = d.controls();
    bool boxes = true;
    for (const QCheckBox* b : c.tracks)
        boxes = boxes && b->isEnabled();
    EXPECT_EQ(c.measureFrom->isEnabled(), c.measureTo->isEnabled());
    return {c.select->isEnabled(), c.measureFrom->isEnabled(), boxes};
}

TEST(CheckerSettings, OpensOnTheRecordWithItsEnabling) {
    struct Case {
        const char* name;
        std::function<void(PreferenceRecord&)> change;
        std::function<QRadioButton*(const CCheckerSettingsDlg::Controls&)> event;
        Enabling want;
    };
    // Each row alters the defaults, then names the radio button that must be checked and the
    // groups that must be enabled. In the last row an allMeasures of 2 enables the measure edits
    // just as 0 does, so a stored value need not be 0 or 1 to be shown.
    const Case cases[] = {
        {"defaults",
         [](PreferenceRecord&) {},
         [](const auto& c) { return c.eventAll; },
         {false, false, false}},
        {"custom, a range, chosen channels",
         [](PreferenceRecord& r) { r.eventMode = 2, r.allMeasures = 0, r.allTracks = 0; },
         [](const auto& c) { return c.eventCustom; },
         {true, true, true}},
        {"adjust only",
         [](PreferenceRecord& r) { r.eventMode = 0; },
         [](const auto& c) { return c.eventAdjustOnly; },
         {false, false, false}},
        // Any other stored mode runs every check, and shows so.
        {"mode 7",
         [](PreferenceRecord& r) { r.eventMode = 7, r.allMeasures = 2; },
         [](const auto& c) { return c.eventAll; },
         {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceRecord r = defaults();
        // Has to come before the dialog is built, since the controls take their state from the
        // record at that point.
        c.change(r);
        test::ScriptedChooser chooser;
        const CCheckerSettingsDlg d(r, chooser);
        EXPECT_TRUE(c.event(d.controls())->isChecked());
        EXPECT_EQ(enablingOf(d), c.want);
        EXPECT_EQ(d.controls().folder->text().toStdString(), "/cfg/vormel");
        EXPECT_EQ(d.controls().measureTo->text().toStdString(), "9999");
    }
}

TEST(CheckerSettings, RadioButtonsEnableWhatTheyGovern) {
    PreferenceRecord r = defaults();
    test::ScriptedChooser chooser;
    CCheckerSettingsDlg d(r, chooser);
    const auto& c = d.controls();
    struct Step {
        QRadioButton* click;
        Enabling want;
    };
    // The steps build on one another, as the dialog is not reset between them. After measuresFrom
    // and tracksChosen both groups are enabled; measuresAll then turns off the edits only, and
    // tracksAll the boxes. A step moved elsewhere needs a new expected state.
    const Step steps[] = {
        {c.eventCustom, {true, false, false}},  {c.eventAll, {false, false, false}},
        {c.eventCustom, {true, false, false}},  {c.eventAdjustOnly, {false, false, false}},
        {c.measuresFrom, {false, true, false}}, {c.tracksChosen, {false, true, true}},
        {c.measuresAll, {false, false, true}},  {c.tracksAll, {false, false, false}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click->text().toStdString());
        s.click->click();
        EXPECT_EQ(enablingOf(d), s.want);
    }
}

TEST(CheckerSettings, OkStoresTheControlsIntoTheRecord) {
    PreferenceRecord r = defaults();
    r.adjustMultipleNotes = 2;  // a sub-dialog's field: OK leaves it alone
    test::ScriptedChooser chooser;
    CCheckerSettingsDlg d(r, chooser);
    const auto& c = d.controls();
    c.eventCustom->click();
    c.measuresFrom->click();
    c.measureFrom->setText("5");
    c.measureTo->setText("-3");
    // The track boxes are disabled under the default choice, and click() does nothing on a
    // disabled button, so this must precede the click on a single box.
    c.tracksChosen->click();
    c.tracks[1]->click();
    c.onDisplay->click();
    c.outputMidiText->click();
    c.outputErrorFile->click();
    c.outputInfoFile->click();
    c.validSustainOn->click();
    d.accept();

    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Built from fresh defaults plus the expected changes, so the comparison proves that OK wrote
    // these fields and no others. Index 1 is the box clicked above, which started ticked. The
    // negative end measure is stored as typed: the start being 5 does not make -3 an error.
    PreferenceRecord want = defaults();
    want.adjustMultipleNotes = 2;
    want.eventMode = 2;
    want.allMeasures = 0;
    want.measureFrom = 5;
    want.measureTo = -3;
    want.allTracks = 0;
    want.trackSwitches[1] = 0;
    want.onDisplay = 0;
    want.outputMidiText = want.outputErrorFile = want.outputInfoFile = 1;
    want.validSustainOn = 1;
    EXPECT_TRUE(sameRecord(r, want));
}

TEST(CheckerSettings, MeasureEditsInUseMustHoldIntegers) {
    struct Case {
        const char* from;
        bool fromChosen;
        Seen prompts;
        std::int16_t measureFrom;  // after the dialog
    };
    // The limits are those of the 16-bit field: -32768 is accepted, 40000 is refused. Blanks
    // around a number are ignored, so " 12 " gives 12.
    const std::string prompt = kPromptTitle + ": Enter an integer from -32768 to 32767.";
    const Case cases[] = {
        {"abc", true, {prompt}, 1},
        {"", true, {prompt}, 1},
        {"-", true, {prompt}, 1},
        {"40000", true, {prompt}, 1},
        {"-32768", true, {}, -32768},
        {" 12 ", true, {}, 12},
        // Unchosen, the edit cannot be put right: it is not checked and its
        // field keeps its value unless it holds a number.
        {"abc", false, {}, 1},
        {"7", false, {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.fromChosen ? " chosen" : " unchosen"));
        PreferenceRecord r = defaults();
        test::ScriptedChooser chooser;
        CCheckerSettingsDlg d(r, chooser);
        d.show();
        // Without this click the default choice of all measures stays, and the edit is filled
        // although the user could not type in it.
        if (c.fromChosen)
            d.controls().measuresFrom->click();
        d.controls().measureFrom->setText(c.from);
        ModalScript script({test::answer()});
        d.accept();
        EXPECT_EQ(script.seen, c.prompts);
        const bool refused = !c.prompts.empty();
        EXPECT_EQ(d.isVisible(), refused);
        if (refused) {
            // The measure choice was clicked before OK, yet it must not be stored either: the
            // edits are checked before anything is written.
            EXPECT_TRUE(sameRecord(r, defaults()));
            EXPECT_EQ(d.focusWidget(), d.controls().measureFrom);
        }
        EXPECT_EQ(r.measureFrom, c.measureFrom);
        d.hide();
    }
}

TEST(CheckerSettings, CancelRestoresTheRecordAsOpened) {
    PreferenceRecord r = defaults();
    r.checkSwitches[0] = 2;  // Check Function List would write it as 0
    // Taken after the 2 is set, so the final comparison expects that 2 back and not the default.
    const PreferenceRecord opened = r;
    test::TempDir dir;
    test::ScriptedChooser chooser;
    chooser.answers = {dir.folder()};
    CCheckerSettingsDlg d(r, chooser);
    const auto& c = d.controls();

    // Writes the chosen folder to the record at once, without waiting for OK. It stands outside
    // the script's block because the chooser answers it, not a modal window.
    c.change->click();
    {
        // Each sub-dialog changes its fields and is left with OK.
        ModalScript script({test::act<QDialog>([](QDialog& w) {
                                test::withText<QCheckBox>(w, "Timbre")->click();
                                w.accept();
                            }),
                            test::act<QDialog>([](QDialog& w) {
                                test::withText<QCheckBox>(w, "Disp Channel Number")->click();
                                w.accept();
                            }),
                            test::act<QDialog>([](QDialog& w) {
                                test::withText<QCheckBox>(w, "End Of Exclusive")->click();
                                w.accept();
                            })});
        // Select is enabled only under the custom choice, and a disabled button would open
        // nothing. The clicks that follow must keep the order of the script's actions, because
        // each action looks for a box that belongs to its own dialog.
        c.eventCustom->click();
        c.select->click();
        c.other->click();
        c.adjust->click();
        EXPECT_EQ(script.seen, (Seen{"Check Function List", "Other Settings", "Adjust"}));
    }
    // All four changes are already in the record while the main dialog is still open. This makes
    // the restore below a real one.
    EXPECT_EQ(settings::outputFolderOf(r), dir.folder());
    EXPECT_EQ(r.checkSwitches[4], 0);
    EXPECT_EQ(r.dispChannelNumber, 1);
    EXPECT_EQ(r.adjustEndOfExclusive, 1);

    d.reject();
    // Covers the folder and all sub-dialog fields, although each sub-dialog was itself left with
    // OK.
    EXPECT_TRUE(sameRecord(r, opened));
}

TEST(CheckerSettings, SavePreferenceStoresTheControlsThenWritesTheRecord) {
    test::TempDir dir;
    const std::string path = dir.file("mine.set");
    PreferenceRecord r = defaults();
    r.polyphonyLimit = 26;  // written as the record holds it
    test::ScriptedChooser chooser;
    CCheckerSettingsDlg d(r, chooser);
    const auto& c = d.controls();
    c.measuresFrom->click();
    c.measureFrom->setText("x");  // no number: saved as 0
    c.measureTo->setText("12");
    c.outputErrorFile->click();

    // No answer has been given to the chooser yet, which counts as cancelling. The measure choice
    // was clicked above, but the record still says all measures: the controls are stored only once
    // a path is chosen.
    c.savePreference->click();  // the file dialog cancelled: nothing happens
    EXPECT_EQ(r.allMeasures, 1);
    EXPECT_TRUE(dir.names().empty());

    chooser.answers = {path};
    c.savePreference->click();
    // Both requests are listed, the cancelled one too, so the dialog must ask afresh on each
    // click.
    EXPECT_EQ(chooser.asked,
              (Seen{"save Preference Files (*.set) set", "save Preference Files (*.set) set"}));
    PreferenceRecord want = defaults();
    want.polyphonyLimit = 26;
    want.allMeasures = 0;
    // Unlike OK, saving does not refuse text that is no number; no prompt comes up and the field
    // is written as 0.
    want.measureFrom = 0;
    want.measureTo = 12;
    want.outputErrorFile = 1;
    EXPECT_TRUE(sameRecord(r, want));
    // The file is read back into a separate record, so the check rests on what was written to disk
    // and not on the dialog's own copy.
    PreferenceRecord saved = defaults();
    ASSERT_TRUE(settings::readPreferenceFile(saved, path));
    EXPECT_TRUE(sameRecord(saved, want));

    d.reject();
    // Saving does not make the changes final: Cancel still returns to the opening state. The limit
    // of 26 stays because it was set before the dialog opened.
    EXPECT_TRUE(sameRecord(r, [] {
        PreferenceRecord p = defaults();
        p.polyphonyLimit = 26;
        return p;
    }()));
}

TEST(CheckerSettings, ChangeTakesAFolderEndingInSlash) {
    test::TempDir dir;
    // One slash, 255 letters and a closing slash make 257 bytes, two more than the record can
    // take.
    const std::string tooLong = "/" + std::string(255, 'd') + "/";
    struct Case {
        std::optional<std::string> chosen;
        std::string folder, label;
        Seen boxes;
    };
    // The label is the folder less its final slash, which leaves an empty label for the root. A
    // cancelled chooser and a path too long both keep the old folder, but only the second says so
    // in a message box.
    const Case cases[] = {
        {dir.folder(), dir.folder(), dir.path(), {}},
        {"/", "/", "", {}},
        {std::nullopt, "/cfg/vormel/", "/cfg/vormel", {}},
        // Cut to the record's 255 bytes it would name another folder.
        {tooLong,
         "/cfg/vormel/",
         "/cfg/vormel",
         {kPromptTitle + ": The folder path is longer than 255 bytes; the output folder "
                         "stays as it was."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        PreferenceRecord r = defaults();
        test::ScriptedChooser chooser;
        chooser.answers = {c.chosen};
        CCheckerSettingsDlg d(r, chooser);
        ModalScript script({test::answer()});
        d.controls().change->click();
        EXPECT_EQ(script.seen, c.boxes);
        EXPECT_EQ(settings::outputFolderOf(r), c.folder);
        EXPECT_EQ(d.controls().folder->text().toStdString(), c.label);
    }
}

// The boxes of Check Function List by their labels.
QCheckBox* box(const CCheckFunctionListDlg& d, const char* text) {
    // Returns the first box whose label matches exactly, so labels must be spelt as the dialog
    // spells them. With no match it records a failure and returns the first box, which gives
    // callers a pointer they can use while the test runs on.
    for (QCheckBox* b : d.boxes)
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no box " << text;
    return d.boxes.front();
}

// Both ways of closing write to the record. OK writes the boxes as they stand; Cancel writes them
// as they were on opening, which is not the same as leaving the record alone: Timbre held 2, was
// shown unticked and becomes 0. A click made before Cancel is lost, so UJ Message stays 0.
TEST(CheckFunctionList, TicksExactOnesAndWritesOnesAndZerosOnClose) {
    struct Case {
        const char* name;
        std::function<void(CCheckFunctionListDlg&)> act;
        bool ok;
        std::int16_t timbre, pitchBend, uj, ext, runningStatus;
    };
    // Opened on: Timbre 2 (not ticked), Pitch Bend 1, UJ Message 0, [Ext.] 1,
    // the hidden Running Status 5.
    const Case cases[] = {
        {"Cancel writes what was shown", [](auto&) {}, false, 0, 1, 0, 1, 0},
        {"Cancel after clicks", [](auto& d) { box(d, "UJ Message")->click(); }, false, 0, 1, 0, 1,
         0},
        {"OK writes the boxes",
         [](auto& d) {
             box(d, "UJ Message")->click();
             box(d, "Timbre")->click();
             box(d, "Pitch Bend")->click();
         },
         true, 1, 0, 1, 1, 0},
        // Unticking Parameter Change greys [Ext.] Parameter but keeps it on.
        {"OK with Parameter Change off", [](auto& d) { box(d, "Parameter Change")->click(); }, true,
         0, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceRecord r = defaults();
        // Neither 2 here nor 5 below equals 1, so both boxes open unticked and both fields end as
        // 0 unless the box is clicked.
        r.checkSwitches[4] = 2;
        r.extParameter = 1;
        r.checkSwitches[7] = 5;
        CCheckFunctionListDlg d(r);
        c.act(d);
        c.ok ? d.accept() : d.reject();
        EXPECT_EQ(r.checkSwitches[4], c.timbre);
        EXPECT_EQ(r.checkSwitches[12], c.pitchBend);
        EXPECT_EQ(r.checkSwitches[9], c.uj);
        EXPECT_EQ(r.extParameter, c.ext);
        EXPECT_EQ(r.checkSwitches[7], c.runningStatus);
        // A hidden box is written back like the others, so it must be loaded from the record too,
        // or closing the dialog would switch its check off.
        EXPECT_EQ(r.checkSwitches[11], 1);  // SMF Info., hidden and on
    }
}

TEST(CheckFunctionList, SubordinateBoxesFollowTheirParent) {
    PreferenceRecord r = defaults();
    // Switches off the parent of the report box, while the other parent, Parameter Change, keeps
    // its default. The test thus sees one child disabled on opening and later enabled, and the
    // other the reverse.
    r.checkSwitches[1] = 0;
    r.reportInAllCases = 1;
    CCheckFunctionListDlg d(r);
    EXPECT_FALSE(box(d, "Report in all cases")->isEnabled());
    // Disabling a child does not untick it, so its setting survives while the parent is off.
    EXPECT_TRUE(box(d, "Report in all cases")->isChecked());
    EXPECT_TRUE(box(d, "[Ext.] Parameter")->isEnabled());
    box(d, "Multipule Note On")->click();
    EXPECT_TRUE(box(d, "Report in all cases")->isEnabled());
    box(d, "Parameter Change")->click();
    EXPECT_FALSE(box(d, "[Ext.] Parameter")->isEnabled());
    for (const char* hidden : {"Running Status", "SMF Info."}) {
        // isHidden() tells whether the box itself was hidden. isVisible() would be false for every
        // box here, as the dialog is never shown.
        EXPECT_TRUE(box(d, hidden)->isHidden()) << hidden;
        EXPECT_FALSE(box(d, hidden)->isEnabled()) << hidden;
    }
}

TEST(SwitchDialogs, OkWritesTheBoxesAndCancelNothing) {
    struct Case {
        const char* name;
        // Returns a new dialog without an owner; the loop below puts it in a unique_ptr.
        std::function<QDialog*(PreferenceRecord&)> open;
        const char* boxText;
        std::int16_t PreferenceRecord::*field;
    };
    const Case cases[] = {
        {"Other Settings", [](PreferenceRecord& r) { return new COtherSettingsDlg(r); },
         "Disp Channel Number", &PreferenceRecord::dispChannelNumber},
        {"Adjust", [](PreferenceRecord& r) { return new CAdjustDlg(r); }, "MIDI Master Volume",
         &PreferenceRecord::adjustMasterVolume},
        {"Adjust", [](PreferenceRecord& r) { return new CAdjustDlg(r); }, "Control + Note On",
         &PreferenceRecord::adjustControlNoteOn},
    };
    for (const Case& c : cases) {
        for (const bool ok : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + " " + c.boxText + (ok ? " OK" : " Cancel"));
            PreferenceRecord r = defaults();
            // A 2 separates the two ways out: OK writes the ticked box as 1, Cancel must leave the
            // 2. These dialogs therefore tick on a value that Check Function List would show
            // unticked.
            r.*c.field = 2;  // on, shown ticked
            r.shortDurationTracks[3] = 1;
            std::unique_ptr<QDialog> d(c.open(r));
            EXPECT_EQ(d->windowTitle().toStdString(), c.name);
            EXPECT_TRUE(test::withText<QCheckBox>(*d, c.boxText)->isChecked());
            // Not every dialog here needs to have such a box, so the result is tested before the
            // click. Box 4 stands for index 3, since labels count from 1; where it exists, the
            // click turns the 1 set above to 0, but only OK stores it.
            if (QCheckBox* track = test::withText<QCheckBox>(*d, "4"))
                track->click();
            ok ? d->accept() : d->reject();
            EXPECT_EQ(r.*c.field, ok ? 1 : 2);
            EXPECT_EQ(r.shortDurationTracks[3],
                      ok && c.field == &PreferenceRecord::dispChannelNumber ? 0 : 1);
        }
    }
}

}  // namespace
}  // namespace vormel
