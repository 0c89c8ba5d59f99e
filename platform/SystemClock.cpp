// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemClock.h"

#include <chrono>
#include <ctime>

namespace tavimar {

LocalDateTime toLocal(std::int64_t utcSeconds, long offsetSeconds)
{
    time_t shifted = static_cast<time_t>(utcSeconds + offsetSeconds);
    struct tm tm {};
    gmtime_r(&shifted, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalDateTime localNow(const Clock& clock)
{
    return toLocal(clock.nowUtc(), clock.utcOffsetNow());
}

std::int64_t SystemClock::nowUtc() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

long SystemClock::utcOffsetNow() const
{
    // Re-read the zone each time, so a change of time zone shows at once.
    tzset();
    time_t now = std::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    return tm.tm_gmtoff;
}

std::int64_t SystemClock::steadyMilliseconds() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tavimar
