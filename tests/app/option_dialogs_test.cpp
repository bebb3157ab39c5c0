/*
 * Opens each kind of COptionDlg on a default PreferenceRecord and checks what it shows, what it
 * refuses and what it stores. Every dialog works on the record it was given: edits are filled from
 * it on opening, and accept() writes them back once they pass the range check. A value out of
 * range brings up a modal prompt instead, leaving the dialog open and the record as it was. A
 * ModalScript has to exist before accept() or the Return key, because it answers that prompt while
 * the call is still running.
 */
#include "app/option_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <cstring>

#include <string>
#include <vector>

#include "gui_test_support.h"

namespace vormel {
namespace {

using app::COptionDlg;
using app::OptionDialog;
using settings::PreferenceRecord;
using Texts = std::vector<std::string>;

TEST(OptionDialogs, ShowTheirFieldsAndRanges) {
    struct Case {
        OptionDialog kind;
        std::string caption;
        Texts labels;
        Texts edits;
    };
    // Labels and edits are compared in the order the dialog holds them, so a row fails on a
    // swapped pair as well as on a wrong text. The edit texts are the record's defaults: Tempo
    // shows its low limit, 32, before its high one, 240.
    const Case cases[] = {
        {OptionDialog::DataTraffic,
         "Data Traffic",
         {"Ticks:", "100", "Data:", "(0〜100%)"},
         {"80"}},
        {OptionDialog::ErrorControl, "Error Control", {"1〜99:"}, {"50"}},
        {OptionDialog::Polyphony, "Polyphony", {"0〜256:"}, {"32"}},
        {OptionDialog::LowVelocity, "Low Velocity", {"1〜127:"}, {"10"}},
        {OptionDialog::Duration, "Duration", {"1〜480:"}, {"10"}},
        {OptionDialog::Tempo, "Tempo", {"32〜240:", "〜"}, {"32", "240"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        PreferenceRecord r = settings::defaultPreferenceRecord("/");
        const COptionDlg d(c.kind, r);
        EXPECT_EQ(d.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(test::labelTexts(d), c.labels);
        Texts edits;
        for (const QLineEdit* e : d.edits)
            edits.push_back(e->text().toStdString());
        EXPECT_EQ(edits, c.edits);
        // The check box pointer is null for every kind but ErrorControl, so code that handles all
        // kinds must test it before use.
        EXPECT_EQ(d.noAbortion != nullptr, c.kind == OptionDialog::ErrorControl);
    }
}

// The fields each dialog edits, in the order of OptionDialog.
const std::vector<std::int16_t PreferenceRecord::*> kFieldsOf[] = {
    {&PreferenceRecord::dataTrafficPercent},
    {&PreferenceRecord::errorLimit},
    {&PreferenceRecord::polyphonyLimit},
    {&PreferenceRecord::lowVelocity},
    {&PreferenceRecord::shortDuration},
    {&PreferenceRecord::tempoLow, &PreferenceRecord::tempoHigh},
};

// Each row types into the edits, presses OK and compares the stored fields. A refused row expects
// the defaults back, so 257 for Polyphony leaves 32, while the limits themselves, such as 0 or
// 480, are accepted and stored.
TEST(OptionDialogs, OkKeepsEachValueToItsRange) {
    const std::string title = "Vormel Windows ｱﾌﾟﾘｹｰｼｮﾝ: ";
    struct Case {
        OptionDialog kind;
        Texts typed;
        std::string prompt;  // empty: accepted
        std::vector<std::int16_t> stored;
        // Index into d.edits, read only for rows with a prompt. The default of 0 suits dialogs
        // with one edit; the Tempo row with 241 sets 1 because its first value, 100, is in range.
        std::size_t refused = 0;  // the edit that keeps the focus
    };
    const Case cases[] = {
        {OptionDialog::Polyphony, {"257"}, "Enter an integer from 0 to 256.", {32}},
        {OptionDialog::Polyphony, {"0"}, "", {0}},
        {OptionDialog::Polyphony, {"abc"}, "Enter an integer from 0 to 256.", {32}},
        {OptionDialog::Polyphony, {""}, "Enter an integer from 0 to 256.", {32}},
        {OptionDialog::LowVelocity, {"0"}, "Enter an integer from 1 to 127.", {10}},
        {OptionDialog::LowVelocity, {"127"}, "", {127}},
        {OptionDialog::Duration, {"481"}, "Enter an integer from 1 to 480.", {10}},
        {OptionDialog::Duration, {"480"}, "", {480}},
        {OptionDialog::DataTraffic, {"101"}, "Enter an integer from 0 to 100.", {80}},
        {OptionDialog::DataTraffic, {"0"}, "", {0}},
        {OptionDialog::ErrorControl, {"0"}, "Enter an integer from 1 to 99.", {50}},
        {OptionDialog::ErrorControl, {"99"}, "", {99}},
        // Tempo puts the two in order; each must be in range first.
        {OptionDialog::Tempo, {"200", "100"}, "", {100, 200}},
        {OptionDialog::Tempo, {"100", "200"}, "", {100, 200}},
        {OptionDialog::Tempo, {"31", "100"}, "Enter an integer from 32 to 240.", {32, 240}},
        {OptionDialog::Tempo, {"100", "241"}, "Enter an integer from 32 to 240.", {32, 240}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.front() + " " + std::to_string(static_cast<int>(c.kind)));
        PreferenceRecord r = settings::defaultPreferenceRecord("/");
        COptionDlg d(c.kind, r);
        d.show();
        for (std::size_t i = 0; i < c.typed.size(); ++i)
            d.edits[i]->setText(QString::fromStdString(c.typed[i]));
        // Made before accept(), since the prompt opens and has to be answered inside that call. An
        // accepted row must leave the script's seen list empty.
        test::ModalScript script({test::answer()});
        d.accept();
        EXPECT_EQ(script.seen, c.prompt.empty() ? Texts{} : Texts{title + c.prompt});
        EXPECT_EQ(d.isVisible(), !c.prompt.empty());
        std::vector<std::int16_t> stored;
        // The enum value is used as an index, so kFieldsOf must gain or move a row whenever
        // OptionDialog does. For Tempo this collects two values, and typing 200 then 100 gives
        // 100, 200.
        for (std::int16_t PreferenceRecord::*field : kFieldsOf[static_cast<int>(c.kind)])
            stored.push_back(r.*field);
        EXPECT_EQ(stored, c.stored);
        if (!c.prompt.empty()) {
            // The refused edit has the focus, its text selected for retyping.
            QLineEdit* refused = d.edits[c.refused];
            // Focus and selection are both checked because together they let the next key typed
            // replace the refused text.
            EXPECT_EQ(d.focusWidget(), refused);
            EXPECT_EQ(refused->selectedText(), refused->text());
        }
        // After a refusal the dialog is still on screen; it is hidden before the next case opens
        // its own.
        d.hide();
    }
}

// Issue 21: the fields took no more digits than their maximum has, and no
// sign, so what was typed was cut and then accepted.
TEST(OptionDialogs, AFieldKeepsWhatIsTypedAndOkRefusesItOutOfRange) {
    const std::string title = "Vormel Windows ｱﾌﾟﾘｹｰｼｮﾝ: ";
    struct Case {
        OptionDialog kind;
        const char* typed;
        std::string prompt;
    };
    // The last row is the accepted one: a leading plus is kept in the edit, and +100 still counts
    // as 100, the top of the range.
    const Case cases[] = {
        {OptionDialog::ErrorControl, "100", "Enter an integer from 1 to 99."},
        {OptionDialog::Polyphony, "1000", "Enter an integer from 0 to 256."},
        {OptionDialog::LowVelocity, "-1", "Enter an integer from 1 to 127."},
        {OptionDialog::Duration, "1a0", "Enter an integer from 1 to 480."},
        {OptionDialog::DataTraffic, "+100", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PreferenceRecord r = settings::defaultPreferenceRecord("/");
        // Copied before the dialog is built, so the comparison below also catches a write made on
        // opening.
        const PreferenceRecord before = r;
        COptionDlg d(c.kind, r);
        d.show();
        QLineEdit* edit = d.edits.front();
        // Typed keys replace a selection. Without this, the digits would join the default text,
        // and 100 typed into the error limit would no longer be the whole text.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        test::ModalScript script({test::answer()});
        QTest::keyClick(edit, Qt::Key_Return);  // OK is the default button
        EXPECT_EQ(script.seen, c.prompt.empty() ? Texts{} : Texts{title + c.prompt});
        EXPECT_EQ(d.isVisible(), !c.prompt.empty());
        if (!c.prompt.empty()) {
            // Compares the whole record, not just the edited field, so a refused OK may not have
            // written anything at all.
            EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
            EXPECT_EQ(edit->text().toStdString(), c.typed);
        }
        d.hide();
    }
}

TEST(OptionDialogs, ErrorControlStoresNoAbortionOnOkOnly) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        PreferenceRecord r = settings::defaultPreferenceRecord("/");
        // A value other than 0 and 1 tells the outcomes apart: 3 shows as ticked, the click
        // unticks it, OK writes 0, and Cancel must leave the 3 itself rather than a tidied 1.
        r.noAbortion = 3;
        COptionDlg d(OptionDialog::ErrorControl, r);
        EXPECT_TRUE(d.noAbortion->isChecked());
        d.noAbortion->click();
        d.edits.front()->setText("7");
        ok ? d.accept() : d.reject();
        EXPECT_EQ(r.noAbortion, ok ? 0 : 3);
        EXPECT_EQ(r.errorLimit, ok ? 7 : 50);
    }
}

}  // namespace
}  // namespace vormel
