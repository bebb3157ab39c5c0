// The window a check run shows: the song, the measure it has reached or
// what it is doing, and the Abort button.
#pragma once

#include <QDialog>

#include <string_view>

class QFrame;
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

    // A folder run keeps one window for all its songs: a row more for
    // "song K of N", and Abort back for each song.
    void showSongCount(int song, int songs);
    void startSong();

    bool abortPressed() const { return abortPressed_; }

    // Escape is not an abort: only a press on the button is.
    void reject() override {}

    QLabel* measureLabel;
    QLabel* path;
    QLabel* measure;
    QLabel* songLabel;
    QLabel* song;
    QPushButton* abort;

private:
    void fitTo(int heightUnits);

    bool abortPressed_ = false;
    QFrame* border_;
};

}  // namespace vormel::app
