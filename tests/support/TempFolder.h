// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tests against the real file system: a fresh folder for each test, gone with everything in it
// afterwards, and whole-file reads and writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace tavimar {

class TempFolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/tavimar-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr) << std::strerror(errno);
        dir = tmpl;
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

inline std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace tavimar
