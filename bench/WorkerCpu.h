// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// CPU time of this process's engine workers (tavimar-engine) and everything they ran, read
// from /proc while they live: a worker's own time, the time of its piece processes that
// have ended (which it waited for) and of the one running now.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ProcessTimes {
    long ppid = 0;
    double ownMs = 0;      // utime + stime
    double childrenMs = 0; // cutime + cstime
};

inline bool readProcessTimes(const std::filesystem::path& dir, ProcessTimes& times)
{
    std::ifstream in(dir / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(tavimar-engine)") == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks[4] = {};
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i == 4)
            times.ppid = std::atol(field.c_str());
        if (i >= 14)
            ticks[i - 14] = std::atof(field.c_str());
    }
    const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    times.ownMs = (ticks[0] + ticks[1]) * msPerTick;
    times.childrenMs = (ticks[2] + ticks[3]) * msPerTick;
    return true;
}

inline double workersCpuMs()
{
    const long self = getpid();
    double total = 0;
    std::error_code error;
    std::vector<long> workers;
    std::vector<ProcessTimes> all;
    std::vector<long> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        ProcessTimes times;
        if (readProcessTimes(entry.path(), times)) {
            all.push_back(times);
            pids.push_back(std::atol(entry.path().filename().c_str()));
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].ppid == self) {
            total += all[i].ownMs + all[i].childrenMs;
            workers.push_back(pids[i]);
        }
    }
    for (const auto& times : all) {
        for (long worker : workers) {
            if (times.ppid == worker)
                total += times.ownMs;
        }
    }
    return total;
}
