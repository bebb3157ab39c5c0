// The desktop program's tests run inside one QApplication, on the offscreen
// platform unless told otherwise, so that they need no screen.
#include <gtest/gtest.h>

#include <QApplication>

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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qtDefault = qInstallMessageHandler(quietOffscreen);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
