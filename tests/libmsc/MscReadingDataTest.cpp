// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of the built library with no Chinese reading data beside it: by default it starts
// and says so once on stderr; asked for the data, it refuses with its own status.

#include "libmsc/MscLibrary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfig =
    "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048";

TEST(MscReadingDataTest, MissingDataIsAWarningUnlessTheCallerRequiresIt)
{
    const fs::path dir = fs::temp_directory_path() / ("msc-no-reading-data-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(MSC_LIBRARY_PATH, dir / "libmsc.so", fs::copy_options::overwrite_existing);
    fs::copy_file(MSC_ENGINE_PATH, dir / "tavimar-engine", fs::copy_options::overwrite_existing);
    const MscLoadResult lib = loadMscExports((dir / "libmsc.so").string());
    ASSERT_TRUE(lib) << lib.error.message();
    const std::string missing = "no Chinese reading data in " + (dir / "zh").string() + " (";

    testing::internal::CaptureStderr();
    EXPECT_EQ(lib->init((std::string(kConfig) + ",reading_data=required").c_str()), MSC_NO_READING_DATA);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("libmsc: QTTSInit: " + missing)) << err;
    EXPECT_TRUE(err.ends_with(") (" + std::to_string(MSC_NO_READING_DATA) + ")\n")) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(lib->fini(), MSC_NOT_INITIALISED) << "a refused start leaves nothing running";

    testing::internal::CaptureStderr();
    ASSERT_EQ(lib->init(kConfig), MSC_OK);
    EXPECT_EQ(lib->fini(), MSC_OK);
    ASSERT_EQ(lib->init(kConfig), MSC_OK);
    EXPECT_EQ(lib->fini(), MSC_OK);
    err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("libmsc: " + missing)) << err;
    EXPECT_TRUE(err.ends_with("; Mandarin is read without it\n")) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "said once: " << err;
    fs::remove_all(dir);
}

TEST(MscReadingDataTest, TheBuiltLibraryHasItsDataAndStartsWhenItIsRequired)
{
    const MscLoadResult lib = loadMscExports(MSC_LIBRARY_PATH);
    ASSERT_TRUE(lib) << lib.error.message();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib->init((std::string(kConfig) + ",reading_data=required").c_str()), MSC_OK);
    EXPECT_EQ(lib->fini(), MSC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
