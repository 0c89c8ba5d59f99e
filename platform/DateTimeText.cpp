// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTimeText.h"

#include "platform/Gbk.h"

#include <string>

namespace tavimar {

Text DateTimeText(const LocalDateTime& t)
{
    static const Text year = gbk("年"), month = gbk("月"), day = gbk("日");
    static const Text hour = gbk("时"), minute = gbk("分"), second = gbk("秒");
    auto n = [](int v) { return std::to_string(v); };

    Text s = n(t.year) + year + n(t.month) + month + n(t.day) + day;
    if (t.second != 0)
        s += n(t.hour) + hour + n(t.minute) + minute + n(t.second) + second;
    else if (t.minute != 0)
        s += n(t.hour) + hour + n(t.minute) + minute;
    else if (t.hour != 0)
        s += n(t.hour) + hour;
    return s;
}

}  // namespace tavimar
