/*
 * Asks for files and folders through Qt's own dialogs and returns the choice as a byte string, or
 * nothing when the user cancels. The public calls differ only in mode or title and pass through
 * ask or askFolder. Both of these open at startFolder_ and update it after an accepted choice, so
 * a folder picked in one kind of dialog is where the next one of either kind opens.
 */
#include "app/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/dialog_look.h"
#include "app/gui_text.h"
#include "run/settings_directory.h"

namespace vormel::app {

QString DialogFileChooser::openingFolder() const {
    // A folder that has gone since falls back to the current one.
    const QString folder = pathText(startFolder_);
    // The folder is checked at each opening, because it can be deleted or unmounted while the
    // program runs.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

std::optional<std::string> DialogFileChooser::ask(QWidget* parent, const FileQuestion& question,
                                                  bool save) {
    QFileDialog dialog(parent, question.title, openingFolder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog accepts the name of an existing file without asking, so a caller of saveFile must
    // expect that the path may already be in use.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving has to allow a name that does not exist yet, while opening insists on one that does.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(question.filter);
    dialog.setDefaultSuffix(question.defaultSuffix);
    applyDialogColours(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    // Only an accepted dialog gets this far; after a cancel the starting folder stays as it was.
    startFolder_ = pathBytes(QFileInfo(chosen).absolutePath());
    return pathBytes(chosen);
}

std::optional<std::string> DialogFileChooser::askFolder(QWidget* parent, const char* title) {
    QFileDialog dialog(parent, title, openingFolder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    applyDialogColours(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const std::string folder = pathBytes(dialog.selectedFiles().front());
    startFolder_ = folder;
    // The slash is added to the returned path alone, so a caller can append a file name directly;
    // startFolder_ keeps the folder as the dialog gave it.
    return run::withTrailingSlash(folder);
}

std::optional<std::string> DialogFileChooser::openFile(QWidget* parent,
                                                       const FileQuestion& question) {
    return ask(parent, question, false);
}

std::optional<std::string> DialogFileChooser::saveFile(QWidget* parent,
                                                       const FileQuestion& question) {
    return ask(parent, question, true);
}

std::optional<std::string> DialogFileChooser::chooseFolder(QWidget* parent) {
    return askFolder(parent, "Select Output Directory");
}

std::optional<std::string> DialogFileChooser::chooseSongFolder(QWidget* parent) {
    return askFolder(parent, "Open Folder");
}

}  // namespace vormel::app
