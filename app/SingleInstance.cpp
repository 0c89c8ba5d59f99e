#include "SingleInstance.h"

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

bool SingleInstance::openAndLock()
{
    int fd = ::open(m_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool SingleInstance::ClaimSingleInstance()
{
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0) {
        // An existing marker that cannot be held (another copy has it, or it is a directory
        // or a link someone planted) ends this copy.
        return openAndLock();
    }
    // A fresh marker holds one zero byte. Failures here are not examined: two copies started
    // at the same moment may both run, which is better than neither.
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const char zero = 0;
        ssize_t written;
        do {
            written = ::write(fd, &zero, 1);
        } while (written < 0 && errno == EINTR);
        ::close(fd);
    }
    openAndLock();
    return true;
}

}  // namespace tavimar
