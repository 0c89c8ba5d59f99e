// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/EntryGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <new>
#include <stdexcept>
#include <system_error>

namespace tavimar::msc {
namespace {

struct ThrowCase {
    const char* name;
    std::function<void()> fault;
    int status;
};

class EntryGuardThrowTest : public testing::TestWithParam<ThrowCase> {};

TEST_P(EntryGuardThrowTest, NoExceptionLeavesAndTheFailureIsToldInOneLine)
{
    const ThrowCase& c = GetParam();
    testing::internal::CaptureStderr();
    const int status = guarded("QTTSSessionEnd", [&](std::string& why) -> int {
        why = "a reason from before the fault";
        c.fault();
        return MscOk;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err, "libmsc: QTTSSessionEnd: " + std::string(statusReason(c.status)) + " (" + std::to_string(c.status) + ")\n");
}

INSTANTIATE_TEST_SUITE_P(Table, EntryGuardThrowTest,
    testing::Values(ThrowCase{"bad_alloc", [] { throw std::bad_alloc(); }, MscOutOfResources},
        ThrowCase{"no_thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
            MscOutOfResources},
        ThrowCase{"lock_fault", [] { throw std::system_error(std::make_error_code(std::errc::operation_not_permitted)); },
            MscInternalError},
        ThrowCase{"logic_error", [] { throw std::out_of_range("index"); }, MscInternalError},
        ThrowCase{"not_an_exception_class", [] { throw 42; }, MscInternalError}),
    [](const testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

TEST(EntryGuardTest, SuccessIsSilentAndAFailureGivesItsOwnReason)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(guarded("QTTSFini", [](std::string&) { return int{MscOk}; }), MscOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    EXPECT_EQ(guarded("QTTSInit", [](std::string& why) {
        why = "no Chinese reading data in /opt/zh (missing)";
        return int{MscNoReadingData};
    }), MscNoReadingData);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "libmsc: QTTSInit: no Chinese reading data in /opt/zh (missing) (10012)\n");
}

TEST(EntryGuardTest, EveryStatusHasItsOwnReason)
{
    std::set<std::string> reasons;
    for (int status : {MscNotInitialised, MscAlreadyInitialised, MscNullArgument, MscBadConfig, MscBadParams,
             MscUnknownSession, MscEngineUnavailable, MscTimeout, MscOutOfResources, MscEngineFailed, MscInternalError,
             MscNoReadingData, MscLibraryNotLoaded, MscExportMissing})
        EXPECT_TRUE(reasons.insert(statusReason(status)).second) << status;
    EXPECT_FALSE(reasons.contains(statusReason(12345)));
}

} // namespace
} // namespace tavimar::msc
