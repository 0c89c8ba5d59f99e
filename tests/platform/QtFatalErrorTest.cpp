// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"
#include "platform/qt/QtFatalError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace tavimar {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

void exitRoutine()
{
    std::fputs("exit routine ran\n", stderr);
}

// Pressing the button later, as a user would.
void pressOkAfter(int milliseconds)
{
    QTimer::singleShot(milliseconds, [] { QtFatalError::dismissShownBox(); });
}

// The line reaches stderr, the box waits for its button, and then the process ends at once
// with 255: exit routines registered before must not run.
TEST(QtFatalErrorDeathTest, ReportsThenEndsWith255WithoutExitRoutines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(exitRoutine);
            pressOkAfter(50);
            QtFatalError().fatal(gbk("找不到库 libmsc.so"));
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("运行时出错!找不到库 libmsc.so\n"), Not(HasSubstr("exit routine ran"))));
}

// While the box waits, the window's timer must not run the program's handlers; a second
// failure raised inside the box still reports and ends the process.
TEST(QtFatalErrorDeathTest, NothingOfTheProgramRunsWhileTheBoxWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QWidget window;
            auto* clock = new QTimer(&window);
            QtFatalError fatalError;
            QObject::connect(clock, &QTimer::timeout, [&] {
                std::fputs("tick\n", stderr);
                fatalError.fatal("second");
            });
            clock->start(1);
            window.show();
            pressOkAfter(300);
            QtFatalError().fatal("first");
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("运行时出错!first\n"), Not(HasSubstr("tick"))));

    EXPECT_EXIT(
        {
            QtFatalError outer;
            QTimer::singleShot(0, [] { QtFatalError().fatal("inner"); });
            outer.fatal("outer");
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("运行时出错!outer\n"), HasSubstr("运行时出错!inner\n")));
}

// Nothing closes the box but its button: a box left alone is still up long after the five
// seconds it once waited.
TEST(QtFatalErrorDeathTest, TheBoxWaitsForItsButton)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTimer::singleShot(6000, [] {
                std::fputs("still waiting\n", stderr);
                QtFatalError::dismissShownBox();
            });
            QtFatalError().fatal("waits");
        },
        ::testing::ExitedWithCode(255), HasSubstr("still waiting"));
    EXPECT_FALSE(QtFatalError::dismissShownBox());
}

}  // namespace
}  // namespace tavimar
