#include "app/file_chooser.h"

#include <QDir>
#include <QFileDialog>

#include "app/dialog_look.h"
#include "app/gui_text.h"
#include "run/settings_directory.h"

namespace vormel::app {

namespace {

std::optional<std::string> ask(QWidget* parent, const FileQuestion& question,
                               QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, question.title, QDir::currentPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(question.filter);
    dialog.setDefaultSuffix(question.defaultSuffix);
    applyDialogColours(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return pathBytes(dialog.selectedFiles().front());
}

}  // namespace

std::optional<std::string> DialogFileChooser::openFile(QWidget* parent,
                                                       const FileQuestion& question) {
    return ask(parent, question, QFileDialog::AcceptOpen);
}

std::optional<std::string> DialogFileChooser::saveFile(QWidget* parent,
                                                       const FileQuestion& question) {
    return ask(parent, question, QFileDialog::AcceptSave);
}

std::optional<std::string> DialogFileChooser::chooseFolder(QWidget* parent) {
    QFileDialog dialog(parent, "Select Output Directory", QDir::currentPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    applyDialogColours(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return run::withTrailingSlash(pathBytes(dialog.selectedFiles().front()));
}

}  // namespace vormel::app
