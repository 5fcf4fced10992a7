#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Widgets need a platform; without a display they render offscreen. This
    // must be decided before the application object exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
