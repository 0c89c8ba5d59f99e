// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/UserReadings.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace tavimar::msc {

// The user's readings file (readings= in the init text), read again whenever it changes. Each
// session takes the entries in force when it starts: checking costs one stat().
class UserReadingsFile {
public:
    // Notes (a bad line, a file that cannot be read) go to log, once for each version of the file.
    explicit UserReadingsFile(std::string path, std::FILE* log = stderr);

    // The entries as the file now stands; null when there is no file or nothing in it.
    std::shared_ptr<const frontend::UserReadings> current();

    // Larger files are refused: the whole file is held in memory.
    static constexpr long long kMaxBytes = 8 << 20;

private:
    struct Version {
        unsigned long long device = 0, inode = 0;
        long long size = -1, mtimeNs = 0;
        bool operator==(const Version&) const = default;
    };
    void reload(const Version& version);

    const std::string m_path;
    std::FILE* const m_log;
    std::mutex m_mutex;
    bool m_checked = false;
    Version m_version;
    std::shared_ptr<const frontend::UserReadings> m_readings;
};

} // namespace tavimar::msc
