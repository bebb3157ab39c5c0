// The window a check run shows: the song, the measure it has reached or
// what it is doing, and the Abort button.
#pragma once

#include <QDialog>

#include <string_view>

class QLabel;
class QPushButton;

namespace vormel::app {

class CProgressDlg : public QDialog {
public:
    explicit CProgressDlg(QWidget* parent);

    // Centred across the window below it, a third of the way down.
    void placeOver(const QWidget& window);

    void showProgress(std::string_view path, unsigned measure);
    // Disables Abort, empties the "Measure :" label, shows the text.
    void showProgressStatus(std::string_view text);

    bool abortPressed() const { return abortPressed_; }

    // Escape is not an abort: only a press on the button is.
    void reject() override {}

    QLabel* measureLabel;
    QLabel* path;
    QLabel* measure;
    QPushButton* abort;

private:
    bool abortPressed_ = false;
};

}  // namespace vormel::app
