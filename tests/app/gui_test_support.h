// Helpers for the desktop program's tests: answers to the modal windows a
// command opens, a file chooser with set answers, and finding controls.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/file_chooser.h"

namespace vormel::test {

// Answers, in order, the modal windows that open while it lives: each step
// gets the window. A window with no step left is rejected, so a test never
// hangs on it. Message boxes are noted as "TITLE: TEXT", other windows by title.
class ModalScript {
public:
    using Step = std::function<void(QWidget&)>;

    // Which modal windows the script meets; the others it leaves alone.
    using Meets = std::function<bool(QWidget&)>;

    explicit ModalScript(std::vector<Step> steps = {}, Meets meets = {})
        : steps_(std::move(steps)), meets_(std::move(meets)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(5);
    }

    std::vector<std::string> seen;
    std::vector<QMessageBox::Icon> icons;  // of the message boxes, in order

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || (meets_ && !meets_(*modal)))
            return;
        for (const QPointer<QWidget>& done : handled_)
            if (done == modal)
                return;
        handled_.emplace_back(modal);
        if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            icons.push_back(box->icon());
        } else {
            seen.push_back(modal->windowTitle().toStdString());
        }
        if (next_ < steps_.size()) {
            steps_[next_++](*modal);
        } else if (auto* dialog = dynamic_cast<QDialog*>(modal)) {
            QTimer::singleShot(0, dialog, &QDialog::reject);
        }
    }

    QTimer timer_;
    std::vector<Step> steps_;
    Meets meets_;
    std::size_t next_ = 0;
    std::vector<QPointer<QWidget>> handled_;
};

// Only message boxes: a run's progress window is modal too, and a slow run
// can show it to the script before the box a test waits for.
inline bool isMessageBox(QWidget& w) {
    return dynamic_cast<QMessageBox*>(&w) != nullptr;
}

// Steps. Each acts after the step returns, so that a click that opens
// another modal window does not hold up the script.
inline ModalScript::Step accept() {
    return
        [](QWidget& w) { QTimer::singleShot(0, &w, [&w] { static_cast<QDialog&>(w).accept(); }); };
}
inline ModalScript::Step reject() {
    return
        [](QWidget& w) { QTimer::singleShot(0, &w, [&w] { static_cast<QDialog&>(w).reject(); }); };
}
// A message box: its OK.
inline ModalScript::Step answer() {
    return accept();
}
template <class Dialog>
ModalScript::Step act(std::function<void(Dialog&)> action) {
    return [action](QWidget& w) {
        QTimer::singleShot(0, &w, [&w, action] { action(dynamic_cast<Dialog&>(w)); });
    };
}

// Returns the set answers in turn (nothing, a cancel, once they run out)
// and notes each question as "open|save|folder|song folder FILTER".
class ScriptedChooser : public app::FileChooser {
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> asked;

    std::optional<std::string> openFile(QWidget*, const app::FileQuestion& q) override {
        asked.push_back(std::string("open ") + q.filter + " " + q.defaultSuffix);
        return next();
    }
    std::optional<std::string> saveFile(QWidget*, const app::FileQuestion& q) override {
        asked.push_back(std::string("save ") + q.filter + " " + q.defaultSuffix);
        return next();
    }
    std::optional<std::string> chooseFolder(QWidget*) override {
        asked.push_back("folder");
        return next();
    }
    std::optional<std::string> chooseSongFolder(QWidget*) override {
        asked.push_back("song folder");
        return next();
    }
    std::string startFolder() const override { return startFolder_; }
    void setStartFolder(const std::string& folder) override { startFolder_ = folder; }

private:
    std::string startFolder_;
    std::optional<std::string> next() {
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
};

// The first child of the given kind with exactly this text.
template <class Widget>
Widget* withText(const QWidget& parent, const QString& text) {
    for (Widget* w : parent.findChildren<Widget*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

// The texts of every label, in creation order.
inline std::vector<std::string> labelTexts(const QWidget& parent) {
    std::vector<std::string> out;
    for (const QLabel* label : parent.findChildren<QLabel*>())
        out.push_back(label->text().toStdString());
    return out;
}

}  // namespace vormel::test
