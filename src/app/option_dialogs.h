// The six option dialogs of the Option menu, each editing one or two
// thresholds of the Preference record within the range the settings give.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

#include "settings/check_settings.h"
#include "settings/settings_fields.h"

class QCheckBox;
class QLineEdit;

namespace vormel::app {

enum class OptionDialog { DataTraffic, ErrorControl, Polyphony, LowVelocity, Duration, Tempo };

struct OptionDialogInfo {
    OptionDialog kind;
    const char* menuLabel;
    const char* caption;
};

// In the order of the Option menu.
inline constexpr std::array<OptionDialogInfo, 6> kOptionDialogs{{
    {OptionDialog::DataTraffic, "Data Traffic ...", "Data Traffic"},
    {OptionDialog::ErrorControl, "Error Control ...", "Error Control"},
    {OptionDialog::Polyphony, "Polyphony ...", "Polyphony"},
    {OptionDialog::LowVelocity, "Low velocity ...", "Low Velocity"},
    {OptionDialog::Duration, "Duration ...", "Duration"},
    {OptionDialog::Tempo, "Tempo ...", "Tempo"},
}};

class COptionDlg : public QDialog {
public:
    COptionDlg(OptionDialog kind, settings::PreferenceRecord& record, QWidget* parent = nullptr);

    // Each edit must hold an integer within its range, else a prompt and
    // the dialog stays open; Tempo puts its two values in order.
    void accept() override;

    std::vector<QLineEdit*> edits;    // top to bottom, left to right
    QCheckBox* noAbortion = nullptr;  // Error Control only

private:
    struct Field {
        QLineEdit* edit;
        std::int16_t* value;
        settings::DialogRange range;
    };
    QLineEdit* addEdit(const char* fieldName, std::int16_t& value);

    OptionDialog kind_;
    settings::PreferenceRecord& record_;
    std::vector<Field> fields_;
};

}  // namespace vormel::app
