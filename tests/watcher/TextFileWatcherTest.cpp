#include "tests/support/Fakes.h"
#include "platform/Gbk.h"
#include "settings/OptionLists.h"
#include "watcher/TextFileWatcher.h"
#include "tests/support/SynthesisRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tavimar::test {
namespace {

constexpr const char* kPath = TextFileWatcher::kWatchedPath;

struct WatcherHarness {
    FakeFileSystem files;
    FakeClock clock;
    ProgramGlobals globals;
    FakeTextBox edit;
    std::vector<Text> spoken;  // the edit box's content at each StartSynthesis
    TextFileWatcher watcher{files, clock, globals, edit, [this] { spoken.push_back(edit.value); }};

    void write(const std::string& bytes, std::int64_t mtime, long ns = 0)
    {
        files.files[kPath] = {bytesOf(bytes), mtime, ns};
    }
    void remove() { files.files.erase(kPath); }
};

// One step: change the world, tick, and say what must have been loaded (nullopt: nothing).
struct Step {
    std::function<void(WatcherHarness&)> change;
    std::optional<std::string> loaded;
};

struct WatcherCase {
    const char* name;
    std::vector<Step> steps;
};

class WatcherTest : public ::testing::TestWithParam<WatcherCase> {};

TEST_P(WatcherTest, LoadsOnlyWhenTheTimeStampChanges)
{
    WatcherHarness h;
    h.clock.offset = 8 * 3600;
    h.edit.value = "typed by the user";
    int i = 0;
    for (const auto& step : GetParam().steps) {
        const auto before = h.spoken.size();
        if (step.change)
            step.change(h);
        h.watcher.CheckWatchedFile();
        if (step.loaded) {
            ASSERT_EQ(h.spoken.size(), before + 1) << "step " << i;
            EXPECT_EQ(h.spoken.back(), *step.loaded) << "step " << i;
            EXPECT_EQ(h.globals.LastLoadedTime, h.globals.LastSeenTime);
        } else {
            EXPECT_EQ(h.spoken.size(), before) << "step " << i;
        }
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherTest,
    ::testing::Values(
        WatcherCase{"first_tick_loads_the_emptied_file",
                    {{[](auto& h) { h.write("", 1000); }, ""}, {nullptr, std::nullopt}}},
        WatcherCase{"the_same_time_stamp_is_not_reloaded",
                    {{[](auto& h) { h.write("a", 1000, 250); }, "a"},
                     {[](auto& h) { h.write("b", 1000, 250); }, std::nullopt}}},
        WatcherCase{"a_rewrite_within_the_same_second_is_reloaded",
                    {{[](auto& h) { h.write("", 1000, 100'000'000); }, ""},
                     {[](auto& h) { h.write("a", 1000, 600'000'000); }, "a"},
                     {[](auto& h) { h.write("b", 1000, 600'000'001); }, "b"},
                     {nullptr, std::nullopt}}},
        WatcherCase{"a_file_given_back_the_stamp_it_was_loaded_with_is_not_reloaded",
                    {{[](auto& h) { h.write("a", 1000, 5); }, "a"},
                     {[](auto& h) { h.write("b", 1000, 5); }, std::nullopt},
                     {[](auto& h) { h.write("c", 1000, 6); }, "c"},
                     {[](auto& h) { h.write("a", 1000, 5); }, "a"}}},
        WatcherCase{"older_time_stamp_is_reloaded",
                    {{[](auto& h) { h.write("new", 2000); }, "new"}, {[](auto& h) { h.write("old", 1000); }, "old"}}},
        WatcherCase{"two_rewrites_between_ticks_give_one_load",
                    {{[](auto& h) { h.write("", 1000); }, ""},
                     {[](auto& h) {
                          h.write("one", 1001);
                          h.write("two", 1002);
                      },
                      "two"}}},
        WatcherCase{"deletion_loads_nothing_once_and_recreation_loads_again",
                    {{[](auto& h) { h.write("a", 1000); }, "a"},
                     {[](auto& h) { h.remove(); }, ""},
                     {nullptr, std::nullopt},
                     {[](auto& h) { h.write("back", 1000); }, "back"}}},
        WatcherCase{"missing_at_the_first_tick_loads_nothing_once",
                    {{nullptr, ""}, {nullptr, std::nullopt}}},
        WatcherCase{"a_changed_utc_offset_reloads_an_unchanged_file",
                    {{[](auto& h) { h.write("a", 1000); }, "a"},
                     {[](auto& h) { h.clock.offset = 9 * 3600; }, "a"},
                     {nullptr, std::nullopt}}},
        WatcherCase{"utf16_is_cut_at_its_first_zero_byte",
                    {{[](auto& h) { h.write(std::string("\xFF\xFE" "a\0b\0", 6), 1000); }, "\xFF\xFE" "a"}}},
        WatcherCase{"bytes_are_kept_as_they_are",
                    {{[](auto& h) { h.write("\xEF\xBB\xBFline\nnext\r\n", 1000); }, "\xEF\xBB\xBFline\nnext\r\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatcherTimeText, UsesTheOffsetInForceAndTheMissingFileTime)
{
    WatcherHarness h;
    EXPECT_EQ(utf8FromGbkLossy(h.watcher.lastWriteTimeText()), "100年1月1日");
    // 2024-03-05 06:07:09 UTC is 14:07:09 at UTC+8.
    h.write("", 1709618829);
    h.clock.offset = 8 * 3600;
    EXPECT_EQ(utf8FromGbkLossy(h.watcher.lastWriteTimeText()), "2024年3月5日14时7分9秒");
}

TEST(WatcherToLibrary, AUtf8FileWithByteOrderMarkReachesTheLibraryByteForByte)
{
    SynthesisRig rig;
    FillOptionLists(rig.panel.panel);
    FakePanel::choose(rig.panel.textEncoding, "UTF8");
    rig.lib.polls = {{"", 2, 0}};
    FakeFileSystem files;
    TextFileWatcher watcher{files, rig.clock, rig.globals, rig.edit, [&] { rig.synth.StartSynthesis(); }};

    const std::string utf8 = "\xEF\xBB\xBF\xE4\xBD\xA0\xE5\xA5\xBD Windows";  // BOM + 你好 Windows
    files.files[kPath] = {bytesOf(utf8), 5};
    watcher.CheckWatchedFile();
    EXPECT_EQ(rig.lib.lastText, utf8);
    EXPECT_EQ(rig.lib.count("QTTSTextPut(sid1," + std::to_string(utf8.size()) + ","), 1);
}

}  // namespace
}  // namespace tavimar::test
