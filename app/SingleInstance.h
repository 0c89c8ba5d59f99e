// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tavimar {

// Start-up's question whether this copy may run.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
    // False when another copy holds the marker: this copy must end.
    virtual bool ClaimSingleInstance() = 0;
};

// The running copy holds an exclusive lock on a marker file for as long as it lives. The
// marker is never followed through a symbolic link and is never deleted.
class SingleInstance : public InstanceGuard {
public:
    explicit SingleInstance(std::string markerPath);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool ClaimSingleInstance() override;
    // Whether this copy holds the lock.
    bool holds() const { return m_fd >= 0; }
    // Closes the marker (and so gives up the lock).
    void release();

private:
    enum class Lock { Held, Refused, Failed };
    // Takes the lock on `fd`, which it keeps when held and closes otherwise.
    Lock lock(int fd);

    std::string m_path;
    int m_fd = -1;
};

}  // namespace tavimar
