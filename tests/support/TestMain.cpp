// Test entry point: a QApplication (offscreen unless the test's environment picks a platform)
// around GoogleTest, so timers, sockets and widgets work in every test.
#include "platform/core/GivenUpWork.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep every test away from the user's real files.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work given up at a time limit may still run inside an engine: the process ends without the
    // destructors that would free what it uses.
    quillet::GivenUpWork::endProcessIfRunning(status);
    return status;
}
