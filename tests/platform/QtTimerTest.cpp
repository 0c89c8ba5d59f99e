// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtTimer.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace tavimar {
namespace {

TEST(QtTimer, PositivePeriodStartsAndZeroStops)
{
    QTimer timer;
    QtTimer adapter(&timer);

    adapter.setPeriod(1000);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);

    adapter.setPeriod(250);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 250);

    adapter.setPeriod(0);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace tavimar
