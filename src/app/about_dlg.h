// The About box: the program icon, its version and what it is.
#pragma once

#include <QDialog>

class QPushButton;

namespace vormel::app {

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QPushButton* ok;
};

}  // namespace vormel::app
