// The desktop program's tests run inside one QApplication, on the offscreen
// platform unless told otherwise, so that they need no screen. The same
// program is also the end-to-end test's drag source, when it is started
// with VORMEL_DRAG_SOURCE=PATH,X,Y.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>

#include "drag_source.h"

namespace {

QtMessageHandler qtDefault = nullptr;

// The offscreen platform says this of every dialog it sizes; it is no failure.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == "This plugin does not support propagateSizeHints()")
        return;
    qtDefault(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("VORMEL_DRAG_SOURCE")) {
        const QStringList place = qEnvironmentVariable("VORMEL_DRAG_SOURCE").split(',');
        if (place.size() == 3)
            return vormel::test::runDragSource(argc, argv, place[0], place[1].toInt(),
                                               place[2].toInt());
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qtDefault = qInstallMessageHandler(quietOffscreen);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
