/*
 * Builds the checker settings window and its three sub-dialogs, and moves values between their
 * controls and one shared Preference record. The main dialog copies the record on opening, fills
 * its controls from it and hands the same record to the sub-dialogs, which write into it when they
 * close. OK checks the measure edits and stores the controls; Cancel puts the opening copy back,
 * which also undoes what the sub-dialogs and the folder choice changed. Plain switches go through
 * SwitchBoxes, while the check list uses a table whose row numbers also index its boxes.
 */
#include "app/settings_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <limits>
#include <string>

#include "app/dialog_look.h"
#include "app/file_chooser.h"
#include "app/gui_text.h"
#include "settings/preference_file.h"

namespace vormel::app {

using settings::CheckBit;
using settings::kChannelCount;
using settings::PreferenceRecord;

namespace {

// The measure fields are 16 bits wide while the edits are read as int, so values are held to these
// limits before they are narrowed.
constexpr int kWordLow = std::numeric_limits<std::int16_t>::min();
constexpr int kWordHigh = std::numeric_limits<std::int16_t>::max();

// The event-mode radio buttons by the value they stand for.
constexpr int kEventAdjustOnly = 0;
constexpr int kEventAll = 1;
constexpr int kEventCustom = 2;

// Adding the new layout to the parent hands over ownership, so callers only fill the row and never
// delete it.
QHBoxLayout* row(QBoxLayout& parent) {
    auto* layout = new QHBoxLayout;
    parent.addLayout(layout);
    return layout;
}

// Sixteen boxes "1".."16" in two rows of eight, from the given column on.
std::array<QCheckBox*, kChannelCount> addChannelBoxes(QDialog& dialog, QGridLayout& grid,
                                                      int firstColumn) {
    std::array<QCheckBox*, kChannelCount> boxes{};
    for (int i = 0; i < kChannelCount; ++i) {
        boxes[i] = new QCheckBox(QString::number(i + 1), &dialog);
        // The index splits into row i / 8 and column i % 8. With firstColumn 3, box "1" (i = 0)
        // lands at row 0, column 3 and box "16" (i = 15) at row 1, column 10.
        grid.addWidget(boxes[i], i / 8, firstColumn + i % 8);
    }
    return boxes;
}

std::int16_t switchOf(const QCheckBox& box) {
    return box.isChecked() ? 1 : 0;
}

}  // namespace

// Keeps the address of the field, not its value, so the record must stay in place for as long as
// the dialog can still store. The box shows the field as it is now; a later change to the field
// doesn't reach the box.
void SwitchBoxes::bind(QCheckBox* box, std::int16_t& field) {
    box->setChecked(field != 0);
    bound_.emplace_back(box, &field);
}

// Writes every bound box, disabled ones included, so a greyed-out tick is kept. Any nonzero value
// is normalised on the way: a field holding 5 shows as ticked and is stored as 1.
void SwitchBoxes::store() const {
    for (const auto& [box, field] : bound_)
        *field = switchOf(*box);
}

// The buttons are connected to the virtual accept and reject of QDialog, so a dialog that
// overrides them gets its own version called. A dialog that stores its values in accept needs no
// further wiring.
std::pair<QPushButton*, QPushButton*> addOkCancel(QDialog& dialog, QBoxLayout& layout) {
    auto* buttons = row(layout);
    buttons->addStretch();
    auto* ok = new QPushButton("OK", &dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {ok, cancel};
}

// The copy in opened_ is taken before any control exists or any sub-dialog can run, which is what
// lets Cancel restore the record exactly. The record, the chooser and the flag are held by
// reference or pointer and must outlive the dialog.
CCheckerSettingsDlg::CCheckerSettingsDlg(PreferenceRecord& record, FileChooser& chooser,
                                         QWidget* parent, bool* outputBesideSong)
    : QDialog(parent),
      record_(record),
      opened_(record),
      besideSong_(outputBesideSong),
      besideSongOpened_(outputBesideSong != nullptr && *outputBesideSong),
      chooser_(chooser) {
    setWindowTitle("Checker Settings");
    applyDialogColours(*this);
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel("RQ Checker", this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* eventRow = row(*layout);
    eventRow->addWidget(new QLabel("Events :", this));
    c_.eventAdjustOnly = new QRadioButton("Adjust Only", this);
    c_.eventAll = new QRadioButton("All", this);
    c_.eventCustom = new QRadioButton("Custom", this);
    c_.select = new QPushButton("Select...", this);
    // The radio buttons share one parent, and Qt would treat them as a single exclusive set
    // without separate groups. This group also carries ids equal to the event-mode values, which
    // storeControls reads back with checkedId.
    events_ = new QButtonGroup(this);
    events_->addButton(c_.eventAdjustOnly, kEventAdjustOnly);
    events_->addButton(c_.eventAll, kEventAll);
    events_->addButton(c_.eventCustom, kEventCustom);
    for (QWidget* w :
         {static_cast<QWidget*>(c_.eventAdjustOnly), static_cast<QWidget*>(c_.eventAll),
          static_cast<QWidget*>(c_.eventCustom), static_cast<QWidget*>(c_.select)})
        eventRow->addWidget(w);
    eventRow->addStretch();

    auto* measureRow = row(*layout);
    measureRow->addWidget(new QLabel("Measures :", this));
    c_.measuresAll = new QRadioButton("All", this);
    c_.measuresFrom = new QRadioButton("From", this);
    c_.measureFrom = makeIntegerEdit(this);
    c_.measureTo = makeIntegerEdit(this);
    // Room for "-32768" and no more.
    for (QLineEdit* edit : {c_.measureFrom, c_.measureTo})
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("-000000") + 12);
    auto* measures = new QButtonGroup(this);
    measures->addButton(c_.measuresAll);
    measures->addButton(c_.measuresFrom);
    measureRow->addWidget(c_.measuresAll);
    measureRow->addWidget(c_.measuresFrom);
    measureRow->addWidget(c_.measureFrom);
    measureRow->addWidget(new QLabel("To", this));
    measureRow->addWidget(c_.measureTo);
    measureRow->addStretch();

    // One grid, so that the radio buttons line up with the first row of boxes.
    auto* trackGrid = new QGridLayout;
    layout->addLayout(trackGrid);
    trackGrid->addWidget(new QLabel("Tracks :", this), 0, 0);
    c_.tracksAll = new QRadioButton("All", this);
    c_.tracksChosen = new QRadioButton(this);
    auto* tracks = new QButtonGroup(this);
    tracks->addButton(c_.tracksAll);
    tracks->addButton(c_.tracksChosen);
    trackGrid->addWidget(c_.tracksAll, 0, 1);
    trackGrid->addWidget(c_.tracksChosen, 0, 2);
    c_.tracks = addChannelBoxes(*this, *trackGrid, 3);
    // The boxes fill columns 3 to 10, so the empty column 11 takes the spare width and the boxes
    // stay close together.
    trackGrid->setColumnStretch(3 + 8, 1);

    auto* output = new QGroupBox("Error Message Control", this);
    auto* outputLayout = new QVBoxLayout(output);
    auto* folderRow = row(*outputLayout);
    folderRow->addWidget(new QLabel("Output Folder :", output));
    c_.folder = new QLabel(output);
    c_.folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderRow->addWidget(c_.folder, 1);
    c_.change = new QPushButton("Change...", output);
    folderRow->addWidget(c_.change);
    c_.besideSong = new QCheckBox("Write the files beside each song, in the song's folder", output);
    // Without the caller's flag the box is hidden and also unticked, since besideSongOpened_ is
    // then false. The folder display and the Change button therefore behave as for an ordinary
    // output folder.
    c_.besideSong->setVisible(besideSong_ != nullptr);
    c_.besideSong->setChecked(besideSongOpened_);
    outputLayout->addWidget(c_.besideSong);
    c_.onDisplay = new QCheckBox("On Display", output);
    c_.outputMidiText = new QCheckBox("Output Midi Text File", output);
    c_.outputErrorFile = new QCheckBox("Output Error File", output);
    c_.outputInfoFile = new QCheckBox("Output Information File", output);
    for (QCheckBox* box : {c_.onDisplay, c_.outputMidiText, c_.outputErrorFile, c_.outputInfoFile})
        outputLayout->addWidget(box);
    layout->addWidget(output);

    c_.validSustainOn = new QCheckBox("Valid sustain/sostenuto on ( polyphony check )", this);
    layout->addWidget(c_.validSustainOn);

    auto* commandRow = row(*layout);
    c_.savePreference = new QPushButton("Save Preference...", this);
    c_.other = new QPushButton("Other...", this);
    c_.adjust = new QPushButton("Adjust...", this);
    commandRow->addWidget(c_.savePreference);
    commandRow->addWidget(c_.other);
    commandRow->addWidget(c_.adjust);
    std::tie(c_.ok, c_.cancel) = addOkCancel(*this, *layout);

    // The record's values. An event mode other than 0 and 2 runs every
    // check, so it shows as All.
    switch (record_.eventMode) {
        case kEventAdjustOnly:
            c_.eventAdjustOnly->setChecked(true);
            break;
        case kEventCustom:
            c_.eventCustom->setChecked(true);
            break;
        default:
            c_.eventAll->setChecked(true);
            break;
    }
    (record_.allMeasures == 1 ? c_.measuresAll : c_.measuresFrom)->setChecked(true);
    c_.measureFrom->setText(QString::number(record_.measureFrom));
    c_.measureTo->setText(QString::number(record_.measureTo));
    (record_.allTracks == 1 ? c_.tracksAll : c_.tracksChosen)->setChecked(true);
    // The fields bound here are separate from those the sub-dialogs edit. Storing them on OK or
    // Save therefore can't overwrite what a sub-dialog has just put into the record.
    for (int i = 0; i < kChannelCount; ++i)
        switches_.bind(c_.tracks[i], record_.trackSwitches[i]);
    switches_.bind(c_.onDisplay, record_.onDisplay);
    switches_.bind(c_.outputMidiText, record_.outputMidiText);
    switches_.bind(c_.outputErrorFile, record_.outputErrorFile);
    switches_.bind(c_.outputInfoFile, record_.outputInfoFile);
    switches_.bind(c_.validSustainOn, record_.validSustainOn);
    showFolder();
    // Called directly because the toggled signals are connected only below, after the controls
    // have been filled. Setting the initial states thus triggers no handler on a half-built
    // dialog.
    updateEnabling();

    for (QRadioButton* radio : {c_.eventAdjustOnly, c_.eventAll, c_.eventCustom, c_.measuresAll,
                                c_.measuresFrom, c_.tracksAll, c_.tracksChosen})
        connect(radio, &QRadioButton::toggled, this, &CCheckerSettingsDlg::updateEnabling);
    // The sub-dialogs run modally on the same record, so their changes are in it as soon as exec
    // returns, before this dialog's own OK. Only this dialog's Cancel takes them back.
    connect(c_.select, &QPushButton::clicked, this,
            [this] { CCheckFunctionListDlg(record_, this).exec(); });
    connect(c_.other, &QPushButton::clicked, this,
            [this] { COtherSettingsDlg(record_, this).exec(); });
    connect(c_.adjust, &QPushButton::clicked, this, [this] { CAdjustDlg(record_, this).exec(); });
    connect(c_.change, &QPushButton::clicked, this, &CCheckerSettingsDlg::changeFolder);
    // The caller's flag follows the box at once instead of waiting for OK, which is why reject has
    // to restore it.
    connect(c_.besideSong, &QCheckBox::toggled, this, [this](bool beside) {
        if (besideSong_ != nullptr)
            *besideSong_ = beside;
        showFolder();
        updateEnabling();
    });
    connect(c_.savePreference, &QPushButton::clicked, this, &CCheckerSettingsDlg::savePreference);
}

// When a measure edit is refused, storeControls returns before it has written anything, so the
// dialog stays open with the record unchanged by this attempt.
void CCheckerSettingsDlg::accept() {
    if (storeControls(MeasureText::Checked))
        QDialog::accept();
}

// Escape and the window's close button also end up here through QDialog. The assignment overwrites
// the record in place, so the references and field pointers to it stay valid.
void CCheckerSettingsDlg::reject() {
    record_ = opened_;
    if (besideSong_ != nullptr)
        *besideSong_ = besideSongOpened_;
    QDialog::reject();
}

// Derives every state from the buttons alone, so it can run any number of times; choosing another
// radio button calls it twice, once for each button that toggles. storeControls relies on the
// result: a disabled "From" edit means that the measure range isn't in use and isn't checked.
void CCheckerSettingsDlg::updateEnabling() {
    c_.select->setEnabled(c_.eventCustom->isChecked());
    c_.measureFrom->setEnabled(c_.measuresFrom->isChecked());
    c_.measureTo->setEnabled(c_.measuresFrom->isChecked());
    for (QCheckBox* box : c_.tracks)
        box->setEnabled(c_.tracksChosen->isChecked());
    c_.change->setEnabled(!c_.besideSong->isChecked());
}

void CCheckerSettingsDlg::showFolder() {
    // Which folder the files go to, said in words when it is each song's.
    if (c_.besideSong->isChecked()) {
        c_.folder->setText("(the folder of each song)");
        return;
    }
    // The folder without its closing '/'.
    std::string folder = settings::outputFolderOf(record_);
    // An empty folder has no last character to drop, and pop_back on an empty string is undefined.
    if (!folder.empty())
        folder.pop_back();
    c_.folder->setText(pathText(folder));
}

// A cancelled chooser or a path that is too long leaves the record alone. An accepted folder goes
// into the record immediately and is undone only by Cancel of the whole dialog.
void CCheckerSettingsDlg::changeFolder() {
    const std::optional<std::string> folder = chooser_.chooseFolder(this);
    if (!folder)
        return;
    // A longer path would be cut short in the record and name another folder.
    if (folder->size() > settings::kOutputFolderSize - 1) {
        QMessageBox refusal(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle),
                            QString("The folder path is longer than %1 bytes; the output "
                                    "folder stays as it was.")
                                .arg(settings::kOutputFolderSize - 1),
                            QMessageBox::Ok, this);
        applyDialogColours(refusal);
        refusal.exec();
        return;
    }
    // The label is refreshed from the record, not from the chosen path, so it shows what was
    // really stored.
    settings::setOutputFolder(record_, *folder);
    showFolder();
}

// The path is asked for first, so backing out of the chooser changes nothing. After that the
// controls are stored in the record itself, because the file is written from it; the dialog stays
// open, and a later Cancel restores the record but not the saved file.
void CCheckerSettingsDlg::savePreference() {
    const std::optional<std::string> path = chooser_.saveFile(this, kPreferenceSaveQuestion);
    if (!path)
        return;
    // An edit without a number sets its field to 0 here. If that edit is disabled at a later OK,
    // the value kept is this 0, not the one the dialog opened with.
    storeControls(MeasureText::ZeroIfNotANumber);
    // A file that cannot be written is skipped silently, like every
    // preference file.
    settings::savePreferenceFile(record_, *path);
}

// Works in two stages: first both measures are settled, and only then is the record written. The
// early returns must stay ahead of the first assignment, or a refused OK would leave the record
// half changed.
bool CCheckerSettingsDlg::storeControls(MeasureText measures) {
    // Out of the 16-bit range counts as no number: it would wrap to another measure.
    const auto inWord = [](std::optional<int> v) { return v && *v >= kWordLow && *v <= kWordHigh; };
    std::optional<int> from = integerValue(*c_.measureFrom);
    std::optional<int> to = integerValue(*c_.measureTo);
    // A disabled edit cannot be put right by the user, so OK checks only the
    // edits in use, and one that holds no number keeps its field.
    if (measures == MeasureText::Checked && c_.measureFrom->isEnabled()) {
        // The second edit is looked at only once the first has passed.
        from = checkedInteger(*c_.measureFrom, kWordLow, kWordHigh);
        if (!from)
            return false;
        to = checkedInteger(*c_.measureTo, kWordLow, kWordHigh);
        if (!to)
            return false;
    }
    const bool zeroIfNotANumber = measures == MeasureText::ZeroIfNotANumber;
    // From here on both values are present and fit 16 bits, which the dereferences and casts below
    // depend on. For example, 40000 in a disabled edit becomes 0 on Save and keeps the record's
    // value on OK; a bare cast would have made it -25536.
    if (!inWord(from))
        from = zeroIfNotANumber ? 0 : record_.measureFrom;
    if (!inWord(to))
        to = zeroIfNotANumber ? 0 : record_.measureTo;

    // checkedId gives -1 when no button is checked, and that falls to Custom. A record that came
    // in with mode 7 was shown as All, so it is stored as 1.
    const int event = events_->checkedId();
    record_.eventMode = static_cast<std::int16_t>(
        event == kEventAdjustOnly || event == kEventAll ? event : kEventCustom);
    // Only an exact 1 was shown as All, so another value such as 2 shows as From and is written
    // back as 0. The track choice below works the same way.
    record_.allMeasures = c_.measuresAll->isChecked() ? 1 : 0;
    record_.measureFrom = static_cast<std::int16_t>(*from);
    record_.measureTo = static_cast<std::int16_t>(*to);
    record_.allTracks = c_.tracksAll->isChecked() ? 1 : 0;
    switches_.store();
    return true;
}

namespace {

using FieldOf = std::int16_t& (*)(PreferenceRecord&);

// Each check bit yields a function of its own, so the table can hold plain pointers that work on
// whichever record is passed in, and the assertions below can compare them at compile time.
template <CheckBit bit>
std::int16_t& checkSwitch(PreferenceRecord& r) {
    return r.checkSwitches[static_cast<int>(bit)];
}

// This field and the next lie outside the checkSwitches array, so they need their own accessors to
// fit into the same table.
std::int16_t& reportInAllCasesField(PreferenceRecord& r) {
    return r.reportInAllCases;
}

std::int16_t& extParameterField(PreferenceRecord& r) {
    return r.extParameter;
}

constexpr int kNoParent = -1;
// Positions in kFunctionRows, counted from 0. They must be changed when a row is inserted above
// them.
constexpr int kMultipleNoteOnRow = 1;
constexpr int kParameterChangeRow = 7;

// One line of the list: its label, the way to its record field, and how it is shown.
struct FunctionRow {
    const char* text;
    FieldOf field;
    int parent;   // the row whose tick enables this one, or kNoParent
    bool hidden;  // kept in the record but not offered
};

// The list top to bottom. Running Status never acts and SMF Info. follows
// the information-file switch, so neither is offered.
constexpr FunctionRow kFunctionRows[] = {
    {"Polyphony", checkSwitch<CheckBit::Polyphony>, kNoParent, false},
    {"Multipule Note On", checkSwitch<CheckBit::MultipleNoteOn>, kNoParent, false},
    {"Report in all cases", reportInAllCasesField, kMultipleNoteOnRow, false},
    {"RQ Initialization", checkSwitch<CheckBit::RqInitialization>, kNoParent, false},
    {"Note Range (Note On)", checkSwitch<CheckBit::NoteRangeOn>, kNoParent, false},
    {"Note Range (Note Off)", checkSwitch<CheckBit::NoteRangeOff>, kNoParent, false},
    {"Timbre", checkSwitch<CheckBit::Timbre>, kNoParent, false},
    {"Parameter Change", checkSwitch<CheckBit::ParameterChange>, kNoParent, false},
    {"[Ext.] Parameter", extParameterField, kParameterChangeRow, false},
    {"Data Traffic", checkSwitch<CheckBit::DataTraffic>, kNoParent, false},
    {"Control Change", checkSwitch<CheckBit::ControlChange>, kNoParent, false},
    {"UJ Message", checkSwitch<CheckBit::UjMessage>, kNoParent, false},
    {"Low Velocity", checkSwitch<CheckBit::LowVelocity>, kNoParent, false},
    {"Pitch Bend", checkSwitch<CheckBit::PitchBend>, kNoParent, false},
    {"Pressure Data", checkSwitch<CheckBit::PressureData>, kNoParent, false},
    {"Mulitiple Control Event", checkSwitch<CheckBit::MultipleControlEvent>, kNoParent, false},
    {"Short Duration", checkSwitch<CheckBit::ShortDuration>, kNoParent, false},
    {"Running Status", checkSwitch<CheckBit::RunningStatus>, kNoParent, true},
    {"SMF Info.", checkSwitch<CheckBit::InfoGathering>, kNoParent, true},
};

// Stops the build if a row is moved without its index constant being updated; otherwise a
// dependent box would follow the wrong parent.
static_assert(kFunctionRows[kMultipleNoteOnRow].field == checkSwitch<CheckBit::MultipleNoteOn>);
static_assert(kFunctionRows[kParameterChangeRow].field == checkSwitch<CheckBit::ParameterChange>);

}  // namespace

// Every row adds one entry to boxes and one to shown_, in table order, so a single index serves
// all three. The layout differs for indented rows, but the numbering doesn't.
CCheckFunctionListDlg::CCheckFunctionListDlg(PreferenceRecord& record, QWidget* parent)
    : QDialog(parent), record_(record) {
    setWindowTitle("Check Function List");
    applyDialogColours(*this);
    auto* layout = new QVBoxLayout(this);
    for (const FunctionRow& r : kFunctionRows) {
        auto* box = new QCheckBox(r.text, this);
        // Only an exact 1 shows as ticked here: the list writes back 1 or 0.
        const bool ticked = r.field(record_) == 1;
        box->setChecked(ticked);
        shown_.push_back(ticked);
        // A hidden row still gets a box, which keeps the indexes aligned and carries its value
        // through to done.
        if (r.hidden) {
            box->setEnabled(false);
            box->setVisible(false);
        }
        if (r.parent != kNoParent) {
            auto* indented = new QHBoxLayout;
            indented->addSpacing(24);
            indented->addWidget(box);
            layout->addLayout(indented);
        } else {
            layout->addWidget(box);
        }
        boxes.push_back(box);
    }
    addOkCancel(*this, *layout);
    updateEnabling();
    // These are the two rows that others name as parent. A new parent row has to be added here, or
    // its dependants won't react to its tick.
    for (QCheckBox* box : {boxes[kMultipleNoteOnRow], boxes[kParameterChangeRow]})
        connect(box, &QCheckBox::toggled, this, &CCheckFunctionListDlg::updateEnabling);
}

// Only the enabled state changes. A dependent box keeps its tick while greyed out, and done still
// writes that tick to the record.
void CCheckFunctionListDlg::updateEnabling() {
    for (std::size_t i = 0; i < std::size(kFunctionRows); ++i)
        if (kFunctionRows[i].parent != kNoParent)
            boxes[i]->setEnabled(boxes[kFunctionRows[i].parent]->isChecked());
}

// QDialog's accept and reject both pass through done, so this one override covers OK, Cancel and
// Escape. Even Cancel can change the record: a field holding 2 was shown unticked and is written
// back as 0.
void CCheckFunctionListDlg::done(int result) {
    for (std::size_t i = 0; i < std::size(kFunctionRows); ++i) {
        const bool ticked = result == QDialog::Accepted ? boxes[i]->isChecked() : shown_[i];
        kFunctionRows[i].field(record_) = ticked ? 1 : 0;
    }
    QDialog::done(result);
}

// The record isn't kept as a member; the dialog reaches it only through the field addresses held
// in switches_.
COtherSettingsDlg::COtherSettingsDlg(PreferenceRecord& record, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Other Settings");
    applyDialogColours(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Short Duration : Track", this));
    auto* grid = new QGridLayout;
    const std::array<QCheckBox*, kChannelCount> tracks = addChannelBoxes(*this, *grid, 0);
    layout->addLayout(grid);
    for (int i = 0; i < kChannelCount; ++i)
        switches_.bind(tracks[i], record.shortDurationTracks[i]);
    layout->addWidget(new QLabel("Note Off Velocity Check:", this));
    auto* channelNumber = new QCheckBox("Disp Channel Number", this);
    layout->addWidget(channelNumber);
    switches_.bind(channelNumber, record.dispChannelNumber);
    addOkCancel(*this, *layout);
}

// The bound fields are written only here, so Cancel needs no undo and leaves them exactly as they
// were, including values other than 0 and 1.
void COtherSettingsDlg::accept() {
    switches_.store();
    QDialog::accept();
}

CAdjustDlg::CAdjustDlg(PreferenceRecord& record, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Adjust");
    applyDialogColours(*this);
    auto* layout = new QVBoxLayout(this);
    // The table is local, but the pointers in it lead to the caller's record, so the bindings
    // remain valid after the constructor returns.
    const std::pair<const char*, std::int16_t*> rows[] = {
        {"Multiple Notes", &record.adjustMultipleNotes},
        {"Control On Same Tick", &record.adjustControlSameTick},
        {"Control + Note On", &record.adjustControlNoteOn},
        {"SysEx. Device Number", &record.adjustSysExDevice},
        {"MIDI Master Volume", &record.adjustMasterVolume},
        {"End Of Exclusive", &record.adjustEndOfExclusive},
    };
    for (const auto& [text, field] : rows) {
        auto* box = new QCheckBox(text, this);
        layout->addWidget(box);
        switches_.bind(box, *field);
    }
    addOkCancel(*this, *layout);
}

// As in the other switch dialog, nothing reaches the record before OK; the main dialog's Cancel
// can still revert it afterwards.
void CAdjustDlg::accept() {
    switches_.store();
    QDialog::accept();
}

}  // namespace vormel::app
