// The file and folder dialogs behind one small interface, so that the
// commands can be driven with chosen answers where no one sits at the screen.
#pragma once

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace vormel::app {

struct FileQuestion {
    const char* title;
    const char* filter;         // Qt's form: "MIDI Files (*.mid)"
    const char* defaultSuffix;  // added to a name typed without one
};

// The filters list the files the way the typed pattern "*.MID" would; names
// match them whatever their case. Songs go by the names the folder runs take.
inline constexpr FileQuestion kSongQuestion{"Open", "MIDI Files (*.mid *.midi *.kar *.rmi)", "MID"};
inline constexpr FileQuestion kPreferenceLoadQuestion{"Open", "Preference Files (*.set)", "set"};
inline constexpr FileQuestion kPreferenceSaveQuestion{"Save As", "Preference Files (*.set)", "set"};
inline constexpr FileQuestion kVoiceInfoQuestion{"Open", "*.VIF", "VIF"};

class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The chosen path; empty when the user cancels.
    virtual std::optional<std::string> openFile(QWidget* parent, const FileQuestion& question) = 0;
    // Overwrites without asking: a preference file is small and remade at will.
    virtual std::optional<std::string> saveFile(QWidget* parent, const FileQuestion& question) = 0;
    // The chosen output folder, ending in '/'.
    virtual std::optional<std::string> chooseFolder(QWidget* parent) = 0;
    // A folder whose songs are to be checked, ending in '/'.
    virtual std::optional<std::string> chooseSongFolder(QWidget* parent) = 0;

    // The folder the next dialog opens on (empty: the current one); each
    // answer moves it to the folder answered.
    virtual std::string startFolder() const { return {}; }
    virtual void setStartFolder(const std::string& /*folder*/) {}
};

// Qt's own dialogs rather than the desktop's: the same on every desktop, a
// path can always be typed into them, and each opens on the folder the last
// one was left in.
class DialogFileChooser : public FileChooser {
public:
    std::optional<std::string> openFile(QWidget* parent, const FileQuestion& question) override;
    std::optional<std::string> saveFile(QWidget* parent, const FileQuestion& question) override;
    std::optional<std::string> chooseFolder(QWidget* parent) override;
    std::optional<std::string> chooseSongFolder(QWidget* parent) override;

    std::string startFolder() const override { return startFolder_; }
    void setStartFolder(const std::string& folder) override { startFolder_ = folder; }

private:
    std::optional<std::string> ask(QWidget* parent, const FileQuestion& question, bool save);
    std::optional<std::string> askFolder(QWidget* parent, const char* title);
    QString openingFolder() const;

    std::string startFolder_;
};

}  // namespace vormel::app
