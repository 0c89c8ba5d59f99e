// SPDX-License-Identifier: GPL-3.0-or-later
// One QApplication for every widget test of a test program, on the offscreen platform
// unless the caller picked another (a real X server, to watch).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
