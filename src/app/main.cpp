// vormel-gui: the desktop program.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/file_chooser.h"
#include "app/vormel_app.h"
#include "run/settings_directory.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    try {
        vormel::app::DialogFileChooser chooser;
        vormel::app::CVormelApp program(vormel::run::defaultSettingsDirectory(), chooser);
        program.startUp();
        return application.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "Error", e.what());
        return 1;
    }
}
