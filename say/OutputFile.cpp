// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace tavimar::say {

namespace {

// The temporary files being written, for removeTemporaryFiles.
std::mutex g_tempMutex;
std::set<std::string>& tempPaths()
{
    static std::set<std::string> paths;
    return paths;
}

std::string errnoText(int code) { return std::strerror(code); }

} // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error)
{
    m_path = path;
    m_size = 0;
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_ownFd = false;
        m_seekable = false; // a terminal, pipe or redirected file alike: written in order only
        return true;
    }

    std::string target = path;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::stat(path.c_str(), &st) != 0 || !::realpath(path.c_str(), resolved)) {
            *error = "cannot write " + path + ": a symbolic link to nothing";
            return false;
        }
        target = resolved;
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "cannot write " + path + ": " + errnoText(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, pipe or socket: the bytes go into it; it is never replaced. Opening a pipe
        // waits for its reader, as any writer does.
        m_fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) {
            *error = "cannot write " + path + ": " + errnoText(errno);
            return false;
        }
        m_ownFd = true;
        m_seekable = false;
        return true;
    }

    // A new name or a regular file: a temporary file beside it, renamed over it at the end.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".tmp-" + std::to_string(::getpid());
    std::lock_guard lock(g_tempMutex);
    for (int attempt = 0; m_fd < 0; ++attempt) {
        const std::string candidate = attempt == 0 ? temp : temp + "-" + std::to_string(attempt);
        m_fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt > 100)) {
            *error = "cannot write " + path + ": " + errnoText(errno);
            return false;
        }
        if (m_fd >= 0)
            temp = candidate;
    }
    // A file that was there keeps its permissions.
    if (exists)
        (void)::fchmod(m_fd, st.st_mode & 07777);
    m_tempPath = temp;
    m_finalPath = target;
    m_ownFd = true;
    m_seekable = true;
    tempPaths().insert(temp);
    return true;
}

bool OutputFile::write(const void* data, std::size_t length, std::string* error)
{
    if (m_seekable)
        return writeAt(m_size, data, length, error);
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = "cannot write " + name() + ": " + errnoText(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_size += length;
    return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t length, std::string* error)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(m_fd, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = "cannot write " + name() + ": " + errnoText(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (offset + length > m_size)
        m_size = offset + length;
    return true;
}

bool OutputFile::readAt(std::uint64_t offset, void* data, std::size_t length, std::string* error)
{
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = "cannot read back " + name() + ": " + errnoText(n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::commit(std::string* error)
{
    if (m_fd < 0) {
        *error = "cannot write " + name() + ": " + errnoText(EBADF);
        return false;
    }
    if (m_tempPath.empty()) {
        const int fd = m_fd;
        m_fd = -1;
        if (!m_ownFd)
            return true;
        if (::close(fd) != 0) {
            *error = "cannot write " + name() + ": " + errnoText(errno);
            return false;
        }
        return true;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        *error = "cannot write " + name() + ": " + errnoText(errno);
        discard();
        return false;
    }
    std::lock_guard lock(g_tempMutex);
    if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0) {
        *error = "cannot write " + name() + ": " + errnoText(errno);
        ::unlink(m_tempPath.c_str());
        tempPaths().erase(m_tempPath);
        m_tempPath.clear();
        return false;
    }
    tempPaths().erase(m_tempPath);
    m_tempPath.clear();
    return true;
}

void OutputFile::discard()
{
    if (m_fd >= 0 && m_ownFd)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty()) {
        std::lock_guard lock(g_tempMutex);
        ::unlink(m_tempPath.c_str());
        tempPaths().erase(m_tempPath);
        m_tempPath.clear();
    }
}

void removeTemporaryFilesForExit()
{
    // Left locked: no temporary file is made or renamed any more while the process ends.
    g_tempMutex.lock();
    for (const auto& path : tempPaths())
        ::unlink(path.c_str());
    tempPaths().clear();
}

} // namespace tavimar::say
