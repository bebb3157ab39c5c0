// Checker Settings and the three dialogs it leads to. Each works on the
// Preference record it is handed; the caller applies the record after OK.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "settings/check_settings.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vormel::app {

class FileChooser;

// Check boxes bound to switches of the record: a box is ticked for any value
// but 0, the meaning of a switch, and stores 1 or 0.
class SwitchBoxes {
public:
    void bind(QCheckBox* box, std::int16_t& field);
    void store() const;

private:
    std::vector<std::pair<QCheckBox*, std::int16_t*>> bound_;
};

class CCheckerSettingsDlg : public QDialog {
public:
    // outputBesideSong, when given, is the desktop's choice of writing the
    // outputs into each song's folder instead of the record's output folder;
    // the dialog offers it beside the folder (and Cancel puts it back too).
    CCheckerSettingsDlg(settings::PreferenceRecord& record, FileChooser& chooser,
                        QWidget* parent = nullptr, bool* outputBesideSong = nullptr);

    // OK: the measure edits must hold integers; then the controls go into the record.
    void accept() override;
    // Cancel: the record as it was when the dialog opened, sub-dialogs' changes included.
    void reject() override;

    struct Controls {
        QRadioButton* eventAdjustOnly;
        QRadioButton* eventAll;
        QRadioButton* eventCustom;
        QPushButton* select;
        QRadioButton* measuresAll;
        QRadioButton* measuresFrom;
        QLineEdit* measureFrom;
        QLineEdit* measureTo;
        QRadioButton* tracksAll;
        QRadioButton* tracksChosen;
        std::array<QCheckBox*, settings::kChannelCount> tracks;
        QLabel* folder;
        QPushButton* change;
        QCheckBox* besideSong;  // hidden when the choice is not offered
        QCheckBox* onDisplay;
        QCheckBox* outputMidiText;
        QCheckBox* outputErrorFile;
        QCheckBox* outputInfoFile;
        QCheckBox* validSustainOn;
        QPushButton* savePreference;
        QPushButton* other;
        QPushButton* adjust;
        QPushButton* ok;
        QPushButton* cancel;
    };
    const Controls& controls() const { return c_; }

private:
    void updateEnabling();
    void showFolder();
    void changeFolder();
    void savePreference();
    // Save takes a measure edit that holds no integer as 0, where OK refuses it.
    enum class MeasureText { Checked, ZeroIfNotANumber };
    bool storeControls(MeasureText measures);

    settings::PreferenceRecord& record_;
    const settings::PreferenceRecord opened_;
    bool* besideSong_;
    const bool besideSongOpened_;
    FileChooser& chooser_;
    Controls c_{};
    QButtonGroup* events_;
    SwitchBoxes switches_;
};

class CCheckFunctionListDlg : public QDialog {
public:
    explicit CCheckFunctionListDlg(settings::PreferenceRecord& record, QWidget* parent = nullptr);

    // Closing by OK or Cancel writes every field as 1 or 0: OK from the boxes,
    // Cancel from what the boxes showed when the dialog opened.
    void done(int result) override;

    // In the order of the list; the last two are the hidden, disabled boxes.
    std::vector<QCheckBox*> boxes;

private:
    void updateEnabling();

    settings::PreferenceRecord& record_;
    std::vector<bool> shown_;
};

class COtherSettingsDlg : public QDialog {
public:
    explicit COtherSettingsDlg(settings::PreferenceRecord& record, QWidget* parent = nullptr);
    void accept() override;

private:
    SwitchBoxes switches_;
};

class CAdjustDlg : public QDialog {
public:
    explicit CAdjustDlg(settings::PreferenceRecord& record, QWidget* parent = nullptr);
    void accept() override;

private:
    SwitchBoxes switches_;
};

// OK and Cancel at the foot of a dialog, OK the default.
std::pair<QPushButton*, QPushButton*> addOkCancel(QDialog& dialog, QBoxLayout& layout);

}  // namespace vormel::app
