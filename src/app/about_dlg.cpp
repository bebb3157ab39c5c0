/*
 * Builds a fixed-size dialog in its constructor, with labels and a button placed in dialog units
 * and owned by the dialog as their Qt parent, and closes it through accept() on OK.
 */
#include "app/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/dialog_look.h"

namespace vormel::app {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("バージョン情報(Vormel)"));
    applyDialogColours(*this);
    // Only the size of the rectangle counts here; it comes from the dialog's font, as the child
    // rectangles below do.
    setFixedSize(dialogUnitRect(*this, 0, 0, 217, 58).size());

    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setGeometry(dialogUnitRect(*this, 11, 17, 20, 20));
    auto* version = new QLabel("Vormel Version 2.02", this);
    version->setGeometry(dialogUnitRect(*this, 40, 10, 119, 10));
    auto* what = new QLabel("RQ FORMAT CHECKER", this);
    what->setGeometry(dialogUnitRect(*this, 40, 25, 119, 10));
    ok = new QPushButton("OK", this);
    ok->setGeometry(dialogUnitRect(*this, 178, 7, 32, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vormel::app
