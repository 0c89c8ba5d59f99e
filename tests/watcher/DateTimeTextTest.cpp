// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTimeText.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace tavimar {
namespace {

// One function names both the saved sound files and the watched file's time stamps.
TEST(DateTimeText, ShowsTimePartsUpToTheLastNonZeroOne)
{
    struct Case {
        LocalDateTime t;
        const char* text;
    };
    const Case cases[] = {
        {{2013, 5, 5, 10, 5, 3}, "2013年5月5日10时5分3秒"},
        {{2013, 5, 5, 10, 5, 0}, "2013年5月5日10时5分"},
        {{2013, 5, 5, 10, 0, 0}, "2013年5月5日10时"},
        {{2013, 5, 5, 0, 0, 7}, "2013年5月5日0时0分7秒"},
        {{2013, 5, 5, 0, 7, 0}, "2013年5月5日0时7分"},
        {{2013, 5, 5, 0, 0, 0}, "2013年5月5日"},
        {{2024, 12, 31, 23, 59, 59}, "2024年12月31日23时59分59秒"},
        {{100, 1, 1, 0, 0, 0}, "100年1月1日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeText(c.t), gbk(c.text)) << c.text;
}

TEST(DateTimeText, LocalTimeComesFromTheOffsetGiven)
{
    // 2024-03-05 06:00:00 UTC.
    EXPECT_EQ(toLocal(1709618400, 8 * 3600), (LocalDateTime{2024, 3, 5, 14, 0, 0}));
    EXPECT_EQ(toLocal(1709618400, -7 * 3600), (LocalDateTime{2024, 3, 4, 23, 0, 0}));
}

}  // namespace
}  // namespace tavimar
