// vormel-gui: the desktop program.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <optional>
#include <string>

#include "app/file_chooser.h"
#include "app/vormel_app.h"
#include "run/settings_directory.h"

int main(int argc, char** argv) {
    // Qt takes its own options out of argv; what is left is the song a file
    // manager's Open With names (its desktop entry passes one).
    QApplication application(argc, argv);
    std::optional<std::string> song;
    if (argc > 1)
        song = argv[1];
    try {
        vormel::app::DialogFileChooser chooser;
        vormel::app::CVormelApp program(vormel::run::defaultSettingsDirectory(), chooser);
        program.startUp(song);
        return application.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "Error", e.what());
        return 1;
    }
}
