// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/System.h"
#include "platform/Text.h"

namespace tavimar {

// "2024年3月5日14时7分9秒": the date, then hours, minutes and seconds only as far as needed
// to reach the last non-zero one (midnight gives the date alone). GBK bytes.
Text DateTimeText(const LocalDateTime& t);

}  // namespace tavimar
