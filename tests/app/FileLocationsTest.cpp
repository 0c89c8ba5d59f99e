// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileLocations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavimar {
namespace {

TEST(UserDataFolderTest, FollowsTheDataHomeThenTheHomeFolder)
{
    struct Case {
        const char* name;
        UserFolders folders;
        std::string expected;
    };
    const Case cases[] = {
        {"data home wins", {"/d/share", "/home/u", "", ""}, "/d/share/tavimar"},
        {"trailing slashes dropped", {"/d/share//", "/home/u", "", ""}, "/d/share/tavimar"},
        {"no data home", {"", "/home/u", "", ""}, "/home/u/.local/share/tavimar"},
        {"relative data home ignored", {"share", "/home/u/", "", ""}, "/home/u/.local/share/tavimar"},
        {"home is the root", {"", "/", "", ""}, "/.local/share/tavimar"},
        {"relative home", {"", "home/u", "", ""}, ""},
        {"nothing set", {"", "", "/run/user/1", ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(userDataFolder(c.folders), c.expected) << c.name;
}

class FileLocationsTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override
    {
        char tmpl[] = "/tmp/tavimar-locations-XXXXXX";
        root = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(root); }

    // A plain file where a folder should go: no one, root included, can make a folder there.
    fs::path blocker(const char* name)
    {
        const fs::path p = root / name;
        std::ofstream(p) << "x";
        return p;
    }
};

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST_F(FileLocationsTest, PrivateFolderIsCreatedWithItsParentsOrRefused)
{
    const fs::path nested = root / "a" / "b" / "tavimar";
    EXPECT_EQ(makePrivateFolder(nested.string()), std::nullopt);
    EXPECT_TRUE(fs::is_directory(nested));
    for (const fs::path& p : {root / "a", root / "a" / "b", nested})
        EXPECT_EQ(modeOf(p), 0700u) << p;

    // An existing folder is taken as it is, whatever its mode.
    fs::create_directory(root / "open");
    ::chmod((root / "open").c_str(), 0755);
    EXPECT_EQ(makePrivateFolder((root / "open").string()), std::nullopt);
    EXPECT_EQ(modeOf(root / "open"), 0755u);

    const fs::path file = blocker("file");
    const auto atFile = makePrivateFolder(file.string());
    ASSERT_TRUE(atFile.has_value());
    EXPECT_NE(atFile->find(file.string()), std::string::npos) << *atFile;
    const auto underFile = makePrivateFolder((file / "tavimar").string());
    ASSERT_TRUE(underFile.has_value());
    EXPECT_NE(underFile->find("Not a directory"), std::string::npos) << *underFile;
    EXPECT_TRUE(makePrivateFolder("relative/tavimar").has_value());
}

TEST_F(FileLocationsTest, FilesGoWhereTheUserCanWriteThem)
{
    const std::string program = (root / "prog").string();
    const std::string runtime = (root / "run").string();
    fs::create_directory(runtime);
    const std::string home = (root / "home").string();
    const std::string badHome = blocker("home-is-a-file").string();
    const std::string temp = (root / "tmp").string();
    fs::create_directory(temp);
    const std::string ownTemp = temp + "/tavimar-" + std::to_string(::geteuid());

    struct Case {
        const char* name;
        bool programWritable;
        UserFolders folders;
        std::string expected;
        bool explained;
    };
    const Case cases[] = {
        {"writable program directory, as ever", true, {"", home, runtime, temp}, program, false},
        {"data home", false, {(root / "data").string(), home, runtime, temp}, (root / "data" / "tavimar").string(), false},
        {"home's data folder", false, {"", home, runtime, temp}, home + "/.local/share/tavimar", false},
        {"home unusable: runtime folder", false, {"", badHome, runtime, temp}, runtime + "/tavimar", true},
        {"no home at all: runtime folder", false, {"", "", runtime, temp}, runtime + "/tavimar", true},
        {"no home, no runtime folder: temporary folder", false, {"", badHome, "", temp}, ownTemp, true},
        {"nothing usable: program directory", false, {"", badHome, "", ""}, program, true},
        {"every fallback unusable", false, {"", badHome, badHome, badHome}, program, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        const FileLocations where = chooseFileLocations(program, c.programWritable, c.folders, notes);
        EXPECT_EQ(where.programDirectory, program) << c.name;
        EXPECT_EQ(where.filesDirectory, c.expected) << c.name;
        EXPECT_EQ(where.watchedFile(), c.expected + "/朗读文本.txt") << c.name;
        EXPECT_EQ(!notes.empty(), c.explained) << c.name << ": " << (notes.empty() ? "" : notes.front());
        if (c.expected != program) {
            EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
        }
    }
}

TEST_F(FileLocationsTest, FolderInASharedPlaceIsTakenOnlyWhenItIsOursAlone)
{
    const bool asRoot = ::geteuid() == 0;  // only root can hand a folder to someone else
    fs::create_directory(root / "mine");
    ::chmod((root / "mine").c_str(), 0700);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;  // what stands at the name beforehand
        bool taken;
    };
    const auto privateFolder = [](const fs::path& p) { ::mkdir(p.c_str(), 0700); };
    std::vector<Case> cases = {
        {"nothing there", [](const fs::path&) {}, true},
        {"our own private folder", privateFolder, true},
        {"ours but open to others", [&](const fs::path& p) { privateFolder(p); ::chmod(p.c_str(), 0777); }, false},
        {"a link to our private folder", [&](const fs::path& p) { fs::create_directory_symlink(root / "mine", p); },
         false},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
    };
    if (asRoot) {
        cases.push_back({"another user's",
                         [&](const fs::path& p) { privateFolder(p); ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); },
                         false});
    }
    int i = 0;
    for (const Case& c : cases) {
        const fs::path p = root / ("shared-" + std::to_string(i++));
        c.plant(p);
        const auto error = makeOwnFolderInSharedPlace(p.string());
        EXPECT_EQ(!error.has_value(), c.taken) << c.name << ": " << error.value_or("");
        if (c.taken) {
            EXPECT_EQ(modeOf(p), 0700u) << c.name;
        }
    }
}

TEST_F(FileLocationsTest, WritableFolderMeansOneWeCanCreateFilesIn)
{
    EXPECT_TRUE(isWritableFolder(root.string()));
    EXPECT_FALSE(isWritableFolder((root / "missing").string()));
    EXPECT_FALSE(isWritableFolder(blocker("file").string()));
}

}  // namespace
}  // namespace tavimar
