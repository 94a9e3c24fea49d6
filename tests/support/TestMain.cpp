#include <QCoreApplication>

#include <gtest/gtest.h>

// The main of the tests of the core libraries: an event loop and nothing of a display.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
