// SPDX-License-Identifier: GPL-3.0-or-later
// The one loader of libmsc.so, on stand-in library files: every failure is a value with an
// MSC_* status that names what is missing.

#include "libmsc/MscLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct LoadCase {
    const char* name;
    std::string file;
    int status;
    const char* missing;       // the export named, with MSC_EXPORT_MISSING
    const char* messageSays;
};

class MscLoaderTest : public testing::TestWithParam<LoadCase> {};

TEST_P(MscLoaderTest, GivesTheTableOrWhatIsMissing)
{
    const LoadCase& c = GetParam();
    const MscLoadResult lib = loadMscExports(c.file);
    EXPECT_EQ(lib.error.status, c.status) << lib.error.message();
    EXPECT_EQ(static_cast<bool>(lib), c.status == MSC_OK);
    EXPECT_NE(lib.error.message().find(c.messageSays), std::string::npos) << lib.error.message();
    if (c.missing) {
        ASSERT_NE(lib.error.exportName, nullptr);
        EXPECT_STREQ(lib.error.exportName, c.missing);
    } else {
        EXPECT_EQ(lib.error.exportName, nullptr);
    }
    if (c.status == MSC_OK) {
        EXPECT_EQ(lib->init("x"), 11); // the stub's mark: the table points into the file asked for
        int status = -1;
        EXPECT_STREQ(lib->begin("p", &status), "stub");
        EXPECT_EQ(lib->fini(), 0);
    } else {
        EXPECT_EQ(lib->handle, nullptr);
        EXPECT_EQ(lib->init, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MscLoaderTest,
    testing::Values(LoadCase{"complete", STUB_LOCAL, MSC_OK, nullptr, ""},
        LoadCase{"no_file", "/nonexistent-folder/libmsc.so", MSC_LIBRARY_NOT_LOADED, nullptr,
            "/nonexistent-folder/libmsc.so"},
        LoadCase{"not_a_library", STUB_SOURCE, MSC_LIBRARY_NOT_LOADED, nullptr, STUB_SOURCE},
        LoadCase{"five_of_six", STUB_WITHOUT_FINI, MSC_EXPORT_MISSING, "QTTSFini",
            STUB_WITHOUT_FINI " lacks QTTSFini"},
        LoadCase{"one_of_six", STUB_INIT_ONLY, MSC_EXPORT_MISSING, "QTTSSessionBegin",
            STUB_INIT_ONLY " lacks QTTSSessionBegin"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(MscLoaderTest, ExportsAreFoundOneByOneSoAPartialFileStillServesWhatItHas)
{
    MscLoadError error;
    void* handle = mscOpen(STUB_WITHOUT_FINI, &error);
    ASSERT_NE(handle, nullptr) << error.message();
    EXPECT_EQ(error.status, MSC_OK);
    for (MscExport which : {MscExport::Init, MscExport::SessionBegin, MscExport::TextPut, MscExport::AudioGet,
             MscExport::SessionEnd})
        EXPECT_NE(mscFind(handle, STUB_WITHOUT_FINI, which, &error), nullptr) << mscExportName(which);
    EXPECT_EQ(error.status, MSC_OK);
    EXPECT_EQ(mscFind(handle, STUB_WITHOUT_FINI, MscExport::Fini, &error), nullptr);
    EXPECT_EQ(error.status, MSC_EXPORT_MISSING);
    EXPECT_STREQ(error.exportName, "QTTSFini");
    mscClose(handle);
}

} // namespace
