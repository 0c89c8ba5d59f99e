// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PosixFileSystem.h"

#include <cerrno>
#include <climits>
#include <new>
#include <cstdio>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavimar {

namespace {
// Put between a file's name and mkstemp's characters while it is being written.
constexpr const char* kTemporarySuffix = ".tmp-";
}  // namespace

std::int64_t PosixFileSystem::fileSize(const std::string& path) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<FileTime> PosixFileSystem::lastWriteTime(const std::string& path) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec)};
}

ByteBuffer PosixFileSystem::readAll(const std::string& path) const
{
    ByteBuffer out;
    readWhole(path, out);
    return out;
}

int PosixFileSystem::readWhole(const std::string& path, ByteBuffer& out) const
{
    out.clear();
    // O_NONBLOCK keeps a FIFO planted at the name from stalling the window.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // Only a regular file that is there but cannot be opened is an error worth a word.
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? error : 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return 0;
    }
    int error = 0;
    try {
        out.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        out = ByteBuffer();
        return ENOMEM;
    }
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // A file cut short meanwhile keeps what was read (its writer changes its time stamp).
    out.resize(got);
    ::close(fd);
    return error;
}

int PosixFileSystem::replaceWhole(const std::string& path, const ByteBuffer& bytes)
{
    // Only a regular file (or a link, which the rename replaces, never its target) is ever
    // renamed over: a device, a FIFO or a socket standing at the name is somebody's, not ours.
    if (struct stat st {}; ::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return EEXIST;
    }
    std::string tmp = path + kTemporarySuffix + "XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return errno;
    int error = 0;
    const auto fail = [&error](bool ok) {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (fail(n > 0))
            done += static_cast<size_t>(n);
    }
    // mkstemp creates 0600; give the file the usual permissions of a user's document.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (error == 0)
        fail(::fchmod(fd, 0666 & ~mask) == 0);
    if (error == 0)
        fail(::fsync(fd) == 0);
    const bool closed = ::close(fd) == 0;
    if (error == 0)
        fail(closed);
    if (error == 0)
        fail(::rename(tmp.c_str(), path.c_str()) == 0);
    if (error != 0)
        ::unlink(tmp.c_str());
    return error;
}

bool PosixFileSystem::emptyInPlace(const std::string& path)
{
    // Look before opening: a device, a FIFO or a socket at the name is never opened for
    // writing at all (opening some devices does something), a link is never followed.
    struct stat before {};
    if (::lstat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        return false;
    // O_NONBLOCK: should a FIFO appear at the name since, it must not stall start-up;
    // O_NOCTTY: nor may a terminal become ours. Without O_CREAT nothing new appears through a
    // dangling link either.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return false;
    // Truncate only what was opened, and only when it is a regular file.
    struct stat st {};
    const bool emptied = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         (st.st_size == 0 || ::ftruncate(fd, 0) == 0);
    ::close(fd);
    return emptied;
}

void PosixFileSystem::removeInterruptedSaves(const std::string& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const std::string marker = std::string(".wav") + kTemporarySuffix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // mkstemp's six characters follow the suffix.
        const auto at = name.rfind(marker);
        if (at == std::string_view::npos || at == 0 || name.size() != at + marker.size() + 6)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

std::string programDirectory()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace tavimar
