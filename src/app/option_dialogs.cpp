/*
 * Builds one small settings dialog per option kind and writes its values back when accepted. The
 * constructor fills the form through addEdit, which ties each edit to a field of the record and
 * its permitted range. Accepting walks those ties in the order they were added, checks every edit
 * first and only then changes the record, so cancelling or a bad entry leaves it as it was.
 */
#include "app/option_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "app/dialog_look.h"
#include "app/settings_dialogs.h"

namespace vormel::app {

namespace {

// The labels give each range as "1〜99", with a wave dash (U+301C).
const QString kWaveDash = QString::fromUtf8("〜");

QString rangeText(settings::DialogRange range) {
    return QString::number(range.low) + kWaveDash + QString::number(range.high);
}

// The search result is dereferenced unchecked, so every kind passed in needs an entry in
// kOptionDialogs.
const OptionDialogInfo& infoOf(OptionDialog kind) {
    return *std::find_if(kOptionDialogs.begin(), kOptionDialogs.end(),
                         [kind](const OptionDialogInfo& i) { return i.kind == kind; });
}

}  // namespace

COptionDlg::COptionDlg(OptionDialog kind, settings::PreferenceRecord& record, QWidget* parent)
    : QDialog(parent), kind_(kind), record_(record) {
    setWindowTitle(infoOf(kind).caption);
    applyDialogColours(*this);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    switch (kind) {
        case OptionDialog::DataTraffic: {
            grid->addWidget(new QLabel("Ticks:", this), 0, 0);
            grid->addWidget(new QLabel("100", this), 0, 1);
            grid->addWidget(new QLabel("Data:", this), 1, 0);
            grid->addWidget(addEdit("dataTrafficPercent", record_.dataTrafficPercent), 1, 1);
            // fields_.back() is the edit added just before, so addEdit has to run ahead of the
            // label that shows its range.
            grid->addWidget(new QLabel("(" + rangeText(fields_.back().range) + "%)", this), 1, 2);
            break;
        }
        case OptionDialog::ErrorControl: {
            QLineEdit* limit = addEdit("errorLimit", record_.errorLimit);
            grid->addWidget(new QLabel(rangeText(fields_.back().range) + ":", this), 0, 0);
            grid->addWidget(limit, 0, 1);
            noAbortion = new QCheckBox("No abortion", this);
            // Any nonzero value ticks the box, but accepting stores 1 or 0, so a 5 in the record
            // becomes 1.
            noAbortion->setChecked(record_.noAbortion != 0);
            grid->addWidget(noAbortion, 1, 0, 1, 2);
            break;
        }
        case OptionDialog::Polyphony:
        case OptionDialog::LowVelocity:
        case OptionDialog::Duration: {
            // These three kinds share one form; pairing the name with the pointer keeps the range
            // looked up and the value edited on the same field.
            const auto [name, value] = kind == OptionDialog::Polyphony
                                           ? std::pair{"polyphonyLimit", &record_.polyphonyLimit}
                                       : kind == OptionDialog::LowVelocity
                                           ? std::pair{"lowVelocity", &record_.lowVelocity}
                                           : std::pair{"shortDuration", &record_.shortDuration};
            QLineEdit* edit = addEdit(name, *value);
            grid->addWidget(new QLabel(rangeText(fields_.back().range) + ":", this), 0, 0);
            grid->addWidget(edit, 0, 1);
            break;
        }
        // The low edit must be added before the high one, as accept takes values[0] as low and
        // values[1] as high. The one range label shows the high edit's range.
        case OptionDialog::Tempo: {
            QLineEdit* low = addEdit("tempoLow", record_.tempoLow);
            QLineEdit* high = addEdit("tempoHigh", record_.tempoHigh);
            grid->addWidget(new QLabel(rangeText(fields_.back().range) + ":", this), 0, 0);
            grid->addWidget(low, 0, 1);
            grid->addWidget(new QLabel(kWaveDash, this), 0, 2);
            grid->addWidget(high, 0, 3);
            break;
        }
    }
    addOkCancel(*this, *layout);
}

// Keeps the address of value for accept to write through, so it must refer to something that lasts
// as long as the dialog, not to a temporary copy. The field name must be one that dialogRangeOf
// knows.
QLineEdit* COptionDlg::addEdit(const char* fieldName, std::int16_t& value) {
    const settings::DialogRange range = settings::dialogRangeOf(fieldName).value();
    QLineEdit* edit = makeIntegerEdit(this);
    edit->setText(QString::number(value));
    fields_.push_back({edit, &value, range});
    edits.push_back(edit);
    return edit;
}

void COptionDlg::accept() {
    std::vector<std::int16_t> values;
    for (const Field& f : fields_) {
        // Without a usable number the function returns before QDialog::accept, so the dialog stays
        // open and nothing has been written, even if earlier edits passed.
        const std::optional<int> value = checkedInteger(*f.edit, f.range.low, f.range.high);
        if (!value)
            return;
        values.push_back(static_cast<std::int16_t>(*value));
    }
    // A tempo pair typed in reverse is put in order: 200 and 80 are stored as low 80 and high 200.
    if (kind_ == OptionDialog::Tempo && values[1] < values[0])
        std::swap(values[0], values[1]);
    // values was filled in the order of fields_, so one index serves both.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        *fields_[i].value = values[i];
    if (noAbortion)
        record_.noAbortion = noAbortion->isChecked() ? 1 : 0;
    // Closing comes last, so the record already holds the new values when the caller learns of the
    // acceptance.
    QDialog::accept();
}

}  // namespace vormel::app
