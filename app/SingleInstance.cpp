// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavimar {

SingleInstance::SingleInstance(std::string markerPath) : m_path(std::move(markerPath)) {}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

SingleInstance::Lock SingleInstance::lock(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_fd = fd;
        return Lock::Held;
    }
    const Lock why = errno == EWOULDBLOCK ? Lock::Refused : Lock::Failed;
    ::close(fd);
    return why;
}

bool SingleInstance::ClaimSingleInstance()
{
    release();
    // No look before the leap: whichever copy creates the marker, and whenever the other
    // one looks, the lock decides which of them runs.
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A fresh marker holds one zero byte.
        const char zero = 0;
        ssize_t written;
        do {
            written = ::write(fd, &zero, 1);
        } while (written < 0 && errno == EINTR);
        // Another copy may have opened and locked it since it appeared: then this one ends.
        // Any other failure leaves this copy running without the guard.
        return lock(fd) != Lock::Refused;
    }
    if (errno != EEXIST) {
        // The marker cannot be made (no runtime folder, no room, no permission): run unguarded.
        return true;
    }
    // Something stands at the name. A marker that cannot be held (another copy has it, or it
    // is a directory or a link someone planted) ends this copy.
    // Only a regular file is a marker: a device or a FIFO planted there is not even opened.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    fd = ::open(m_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    return lock(fd) == Lock::Held;
}

}  // namespace tavimar
