#include "Gbk.h"
#include "QtFatalError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavimar
