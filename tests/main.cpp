#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Some core classes (sockets, timers, processes) need an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
