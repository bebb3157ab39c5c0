#include "app/progress_dlg.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_look.h"
#include "app/gui_text.h"

namespace vormel::app {

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // Never shown as a caption; it names the window to tools that look for it.
    setWindowTitle("Progress");
    applyDialogColours(*this);
    setFixedSize(dialogUnitRect(*this, 0, 0, 315, 52).size());

    auto* border = new QFrame(this);
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setLineWidth(2);
    border->setGeometry(rect());

    auto* checking = new QLabel("Checking :", this);
    checking->setGeometry(dialogUnitRect(*this, 10, 10, 40, 10));
    path = new QLabel(this);
    path->setGeometry(dialogUnitRect(*this, 52, 10, 195, 10));
    measureLabel = new QLabel("Measure :", this);
    measureLabel->setGeometry(dialogUnitRect(*this, 10, 30, 40, 10));
    measure = new QLabel(this);
    measure->setGeometry(dialogUnitRect(*this, 52, 30, 195, 10));
    abort = new QPushButton("Abort", this);
    abort->setGeometry(dialogUnitRect(*this, 255, 18, 50, 16));
    // The keyboard cannot abort (Space on a focused button would): a run
    // reacts only to a press of the pointer on the button.
    abort->setFocusPolicy(Qt::NoFocus);
    abort->setAutoDefault(false);
    // The press itself, not the release: the run stops as soon as it is seen.
    connect(abort, &QPushButton::pressed, this, [this] { abortPressed_ = true; });
}

void CProgressDlg::placeOver(const QWidget& window) {
    const QRect below = window.frameGeometry();
    move(below.x() + (below.width() - width()) / 2, below.y() + (below.height() - height()) / 3);
}

void CProgressDlg::showProgress(std::string_view songPath, unsigned measureNumber) {
    // A long path keeps its start and its file name.
    const QString text = pathText(songPath);
    path->setText(path->fontMetrics().elidedText(text, Qt::ElideMiddle, path->width()));
    path->setToolTip(text);
    measure->setText(QString::number(measureNumber));
}

void CProgressDlg::showProgressStatus(std::string_view text) {
    abort->setEnabled(false);
    measureLabel->clear();
    measure->setText(displayText(text));
}

}  // namespace vormel::app
