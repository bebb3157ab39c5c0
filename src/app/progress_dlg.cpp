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
    border_ = new QFrame(this);
    border_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border_->setLineWidth(2);
    fitTo(52);

    auto* checking = new QLabel("Checking :", this);
    checking->setGeometry(dialogUnitRect(*this, 10, 10, 40, 10));
    path = new QLabel(this);
    path->setGeometry(dialogUnitRect(*this, 52, 10, 195, 10));
    measureLabel = new QLabel("Measure :", this);
    measureLabel->setGeometry(dialogUnitRect(*this, 10, 30, 40, 10));
    measure = new QLabel(this);
    measure->setGeometry(dialogUnitRect(*this, 52, 30, 195, 10));
    songLabel = new QLabel("Song :", this);
    songLabel->setGeometry(dialogUnitRect(*this, 10, 46, 40, 10));
    song = new QLabel(this);
    song->setGeometry(dialogUnitRect(*this, 52, 46, 195, 10));
    songLabel->hide();
    song->hide();
    abort = new QPushButton("Abort", this);
    abort->setGeometry(dialogUnitRect(*this, 255, 18, 50, 16));
    // The keyboard cannot abort (Space on a focused button would): a run
    // reacts only to a press of the pointer on the button.
    abort->setFocusPolicy(Qt::NoFocus);
    abort->setAutoDefault(false);
    // The press itself, not the release: the run stops as soon as it is seen.
    connect(abort, &QPushButton::pressed, this, [this] { abortPressed_ = true; });
}

void CProgressDlg::fitTo(int heightUnits) {
    setFixedSize(dialogUnitRect(*this, 0, 0, 315, heightUnits).size());
    border_->setGeometry(rect());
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

void CProgressDlg::showSongCount(int songNumber, int songs) {
    if (song->isHidden()) {
        fitTo(66);
        songLabel->show();
        song->show();
    }
    song->setText(QString("%1 of %2").arg(songNumber).arg(songs));
}

void CProgressDlg::startSong() {
    abort->setEnabled(true);
    measureLabel->setText("Measure :");
    measure->clear();
}

}  // namespace vormel::app
