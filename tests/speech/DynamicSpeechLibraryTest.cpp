// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/DynamicSpeechLibrary.h"
#include "tests/support/Fakes.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavimar::test {
namespace {

// Each stub is copied under the library's real file name into a folder of its own.
fs::path stubFolder(const char* stub, const char* name)
{
    fs::path dir = fs::temp_directory_path() / ("tavimar-loader-" + std::string(name) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(STUB_DIR) / stub, dir / "libmsc.so", fs::copy_options::overwrite_existing);
    return dir;
}

TEST(DynamicSpeechLibrary, TheProgramDirectoryWinsOverTheLoaderPath)
{
    // The loader path (LD_LIBRARY_PATH, set by the test runner) holds a stub whose QTTSInit gives 22.
    FakeFatalError fatal;
    DynamicSpeechLibrary local(stubFolder("libstub_msc_local.so", "local").string(), fatal);
    EXPECT_EQ(local.QTTSInit("x"), 11);

    DynamicSpeechLibrary fallback((fs::temp_directory_path() / "tavimar-no-such-dir").string(), fatal);
    EXPECT_EQ(fallback.QTTSInit("x"), 22);
    EXPECT_TRUE(fatal.messages.empty());
}

TEST(DynamicSpeechLibrary, AMissingExportIsFatalAndNamesLibraryAndExport)
{
    FakeFatalError fatal;
    DynamicSpeechLibrary lib(stubFolder("libstub_msc_initonly.so", "initonly").string(), fatal);
    EXPECT_EQ(lib.QTTSInit("x"), 33);
    EXPECT_TRUE(fatal.messages.empty());

    int status = 0;
    EXPECT_EQ(lib.QTTSSessionBegin("p", &status), nullptr);
    EXPECT_EQ(status, MSC_EXPORT_MISSING);
    ASSERT_EQ(fatal.messages.size(), 1u);
    EXPECT_EQ(utf8FromGbkLossy(fatal.messages[0]), "无法找到指定DLL库文件“libmsc.so”中的输出命令“QTTSSessionBegin”");
}

TEST(DynamicSpeechLibrary, ABrokenLibraryInTheProgramDirectoryIsReportedNotSkipped)
{
    fs::path dir = fs::temp_directory_path() / ("tavimar-loader-broken-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "libmsc.so") << "not a shared object";
    FakeFatalError fatal;
    DynamicSpeechLibrary lib(dir.string(), fatal);
    EXPECT_EQ(lib.QTTSInit("x"), MSC_LIBRARY_NOT_LOADED);
    ASSERT_EQ(fatal.messages.size(), 1u);
    const auto text = utf8FromGbkLossy(fatal.messages[0]);
    EXPECT_NE(text.find("无法找到指定DLL库文件“libmsc.so”中的输出命令“QTTSInit”"), std::string::npos);
    EXPECT_NE(text.find((dir / "libmsc.so").string()), std::string::npos) << text;
}

}  // namespace
}  // namespace tavimar::test
