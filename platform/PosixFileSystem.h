#pragma once

#include "System.h"

#include <string>

namespace tavimar {

class PosixFileSystem : public FileSystem {
public:
    std::int64_t fileSize(const std::string& path) const override;
    std::optional<std::int64_t> lastWriteTime(const std::string& path) const override;
    ByteBuffer readAll(const std::string& path) const override;
    bool writeAtomically(const std::string& path, const ByteBuffer& bytes) override;
};

// The directory of the running program file, without a trailing '/'.
std::string programDirectory();

}  // namespace tavimar
