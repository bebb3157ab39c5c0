// A window of its own process that a file can be dragged from, for the
// end-to-end test to drop a song on the program as a file manager would:
// a press on it and a move start the drag of the file's URL, and the
// process ends soon after the drag does, printing "dropped" or "not dropped".
#pragma once

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace vormel::test {

inline constexpr const char* kDragSourceTitle = "Drag source";
inline constexpr int kLingerMs = 3000;

class DragSource : public QLabel {
public:
    explicit DragSource(const QString& path) : path_(path) {
        setWindowTitle(kDragSourceTitle);
        setText(path);
        setAlignment(Qt::AlignCenter);
        setFrameStyle(QFrame::Box);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - pressedAt_).manhattanLength() <
                QApplication::startDragDistance())
            return;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path_)});
        QDrag drag(this);
        drag.setMimeData(mime);
        const Qt::DropAction done = drag.exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::CopyAction ? "dropped" : "not dropped");
        std::fflush(stdout);
        // The drop's last messages, and the target's asks for the data, are
        // answered before the window goes.
        QTimer::singleShot(kLingerMs, qApp, &QApplication::quit);
    }

private:
    QString path_;
    QPoint pressedAt_;
};

// The window at (x, y) on the display of the environment, until the drag ends.
inline int runDragSource(int argc, char** argv, const QString& path, int x, int y) {
    QApplication application(argc, argv);
    DragSource source(path);
    source.setGeometry(x, y, 240, 80);
    source.show();
    return application.exec();
}

}  // namespace vormel::test
