// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/System.h"

#include <string>

namespace tavimar {

class PosixFileSystem : public FileSystem {
public:
    std::int64_t fileSize(const std::string& path) const override;
    std::optional<FileTime> lastWriteTime(const std::string& path) const override;
    ByteBuffer readAll(const std::string& path) const override;
    int readWhole(const std::string& path, ByteBuffer& out) const override;
    int replaceWhole(const std::string& path, const ByteBuffer& bytes) override;
    bool emptyInPlace(const std::string& path) override;
    void removeInterruptedSaves(const std::string& directory) override;
};

// The directory of the running program file, without a trailing '/'.
std::string programDirectory();

}  // namespace tavimar
