// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/UserReadingsFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tavimar::msc {

UserReadingsFile::UserReadingsFile(std::string path, std::FILE* log)
    : m_path(std::move(path))
    , m_log(log)
{
}

std::shared_ptr<const frontend::UserReadings> UserReadingsFile::current()
{
    std::lock_guard lock(m_mutex);
    struct stat st {};
    Version version;
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        version.size = -3; // a folder, or a pipe that would never end
    } else if (::stat(m_path.c_str(), &st) == 0) {
        version = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    } else if (errno != ENOENT && errno != ENOTDIR) {
        version.size = -2; // there, but not to be looked at
    }
    if (!m_checked || version != m_version)
        reload(version);
    m_checked = true;
    m_version = version;
    return m_readings;
}

void UserReadingsFile::reload(const Version& version)
{
    m_readings.reset();
    if (version.size == -1)
        return; // no file: nothing to say, most users have none
    const auto note = [this](const std::string& what) {
        if (m_log)
            std::fprintf(m_log, "libmsc: readings file %s: %s\n", m_path.c_str(), what.c_str());
    };
    if (version.size == -3) {
        note("not a regular file; not read");
        return;
    }
    if (version.size > kMaxBytes) {
        note("larger than " + std::to_string(kMaxBytes >> 20) + " MB; not read");
        return;
    }
    std::ifstream in(m_path, std::ios::binary);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        note(std::string("cannot be read: ") + std::strerror(errno));
        return;
    }
    if (text.size() > static_cast<size_t>(kMaxBytes)) {
        note("larger than " + std::to_string(kMaxBytes >> 20) + " MB; not read");
        return;
    }
    auto parsed = frontend::UserReadings::parse(text);
    for (const auto& problem : parsed.problems)
        note("line " + std::to_string(problem.line) + ": " + problem.reason + "; the line is left out");
    if (!parsed.readings.empty())
        m_readings = std::make_shared<const frontend::UserReadings>(std::move(parsed.readings));
}

} // namespace tavimar::msc
