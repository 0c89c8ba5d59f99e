#include "Gbk.h"
#include "QtFatalError.h"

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

// The box closes by itself, the line reaches stderr, and the process ends at once with 255:
// exit routines registered before must not run.
TEST(QtFatalErrorDeathTest, ReportsThenEndsWith255WithoutExitRoutines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(exitRoutine);
            QtFatalError(50).fatal(gbk("找不到库 libmsc.so"));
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
            QtFatalError fatalError(500);
            QObject::connect(clock, &QTimer::timeout, [&] {
                std::fputs("tick\n", stderr);
                fatalError.fatal("second");
            });
            clock->start(1);
            window.show();
            QtFatalError(300).fatal("first");
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("运行时出错!first\n"), Not(HasSubstr("tick"))));

    EXPECT_EXIT(
        {
            QtFatalError outer(2000);
            QTimer::singleShot(0, [] { QtFatalError(2000).fatal("inner"); });
            outer.fatal("outer");
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("运行时出错!outer\n"), HasSubstr("运行时出错!inner\n")));
}

}  // namespace
}  // namespace tavimar
