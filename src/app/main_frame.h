// The main window: the menu, the status bar and the read-only text view
// that holds the report lines. The document of such a window holds nothing
// (nothing is saved or loaded), so the view is all there is to it.
#pragma once

#include <QMainWindow>
#include <QPlainTextEdit>

#include <array>
#include <string_view>

#include "app/option_dialogs.h"

class QAction;

namespace vormel::app {

// The window title of the document string; the application title names the prompts.
inline constexpr const char* kWindowTitle = "Vormel Windows Application";
// The status bar's idle prompt.
inline constexpr const char* kIdlePrompt = "ﾚﾃﾞｨ";

class CVormelView : public QPlainTextEdit {
public:
    explicit CVormelView(QWidget* parent = nullptr);

    // One display line; its closing CR LF, when present, ends it.
    void appendLine(std::string_view line);
    // The report lines held: lines are never wrapped, so each is one.
    int lineCount() const { return lines_; }
    void clearLines();

private:
    int lines_ = 0;
};

struct MenuCommands {
    QAction* open;
    QAction* settingsNew;
    QAction* settingsLoad;
    QAction* close;
    QAction* loadVoiceInfo;
    QAction* exit;
    std::array<QAction*, kOptionDialogs.size()> options;  // in kOptionDialogs order
    QAction* about;
    QAction* newDocument;  // Ctrl+N: empties the view; no menu item
};

class CMainFrame : public QMainWindow {
public:
    CMainFrame();

    CVormelView& view() { return *view_; }
    const MenuCommands& commands() const { return commands_; }

private:
    CVormelView* view_;
    MenuCommands commands_{};
};

}  // namespace vormel::app
