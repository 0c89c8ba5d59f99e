// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/System.h"

namespace tavimar {

class SystemClock : public Clock {
public:
    std::int64_t nowUtc() const override;
    long utcOffsetNow() const override;
    std::int64_t steadyMilliseconds() const override;
};

}  // namespace tavimar
