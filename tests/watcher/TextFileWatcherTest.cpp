// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Fakes.h"
#include "platform/Gbk.h"
#include "settings/OptionLists.h"
#include "watcher/TextFileWatcher.h"
#include "tests/support/SynthesisRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>
#include <optional>

namespace tavimar::test {
namespace {

constexpr const char* kPath = TextFileWatcher::kWatchedPath;

struct WatcherHarness {
    FakeFileSystem files;
    FakeClock clock;
    FakeTextBox edit;
    std::vector<Text> spoken;  // the edit box's content at each StartSynthesis
    TextFileWatcher watcher{files, clock, edit, [this] { spoken.push_back(edit.value); }};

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
            EXPECT_EQ(h.watcher.loadedTimeText(), h.watcher.lastWriteTimeText());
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
        WatcherCase{"utf16_is_cut_at_its_first_zero_character",
                    {{[](auto& h) { h.write(std::string("\xFF\xFE" "a\0b\0\0\0c\0", 10), 1000); },
                      std::string("\xFF\xFE" "a\0b\0", 6)}}},
        WatcherCase{"a_zero_byte_ends_the_text",
                    {{[](auto& h) { h.write(std::string("ab\0cd", 5), 1000); }, "ab"}}},
        WatcherCase{"an_unreadable_file_is_read_again_at_each_tick_until_it_can_be",
                    {{[](auto& h) { h.write("", 1000); }, ""},
                     {[](auto& h) {
                          h.write("now", 1001);
                          h.files.readErrors[kPath] = EACCES;
                      },
                      std::nullopt},
                     {nullptr, std::nullopt},
                     {[](auto& h) { h.files.readErrors.clear(); }, "now"},
                     {nullptr, std::nullopt}}},
        WatcherCase{"an_unreadable_file_rewritten_meanwhile_gives_its_newest_text",
                    {{[](auto& h) {
                          h.write("first", 1000);
                          h.files.readErrors[kPath] = EIO;
                      },
                      std::nullopt},
                     {[](auto& h) {
                          h.write("second", 1001);
                          h.files.readErrors.clear();
                      },
                      "second"}}},
        WatcherCase{"bytes_are_kept_as_they_are",
                    {{[](auto& h) { h.write("\xEF\xBB\xBFline\nnext\r\n", 1000); }, "\xEF\xBB\xBFline\nnext\r\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatcherUnreadable, SaysWhyOnceAndLeavesTheEditBoxAlone)
{
    WatcherHarness h;
    h.edit.value = "typed by the user";
    h.write("text", 1000);
    h.files.readErrors[kPath] = EACCES;
    ::testing::internal::CaptureStderr();
    for (int tick = 0; tick < 3; ++tick)
        h.watcher.CheckWatchedFile();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string("tavimar: cannot read the watched file ") + kPath +
                        ": Permission denied; trying again every second\n");
    EXPECT_EQ(h.edit.value, "typed by the user");
    EXPECT_TRUE(h.spoken.empty());
}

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
    TextFileWatcher watcher{files, rig.clock, rig.edit, [&] { rig.synth.StartSynthesis(); }};

    const std::string utf8 = "\xEF\xBB\xBF\xE4\xBD\xA0\xE5\xA5\xBD Windows";  // BOM + 你好 Windows
    files.files[kPath] = {bytesOf(utf8), 5};
    watcher.CheckWatchedFile();
    EXPECT_EQ(rig.lib.lastText, utf8);
    EXPECT_EQ(rig.lib.count("QTTSTextPut(sid1," + std::to_string(utf8.size()) + ","), 1);
}

// Other programs write the file in whatever their platform's habit is; the user sees the text,
// and the library gets it in the encoding the session names, whatever the file's coding.
TEST(WatcherToLibrary, AFileInAnyCodingIsShownAndHandedOverInTheChosenEncoding)
{
    const std::string text = "请1号顾客到3号窗口。";
    const std::string gbkText = gbk(text);
    // 好𠀀: the second character is outside GBK, four bytes in GB18030.
    const std::string rare = "好\xF0\xA0\x80\x80";
    const std::string rareGb18030 = gbk("好") + "\x95\x32\x82\x36";
    const std::string utf16le = std::string("\xFF\xFE\xF7\x8B\x31\x00\xF7\x53", 8);  // 请1号
    const std::string utf16be = std::string("\xFE\xFF\x8B\xF7\x00\x31\x53\xF7", 8);
    struct Case {
        const char* name;
        std::string file;
        std::string shown;      // UTF-8
        std::string asGb2312;   // bytes the library gets with GB2312 chosen
        std::string asUtf8;     // ... with UTF8 chosen
    };
    const Case cases[] = {
        {"gbk", gbkText, text, gbkText, text},
        {"utf8", text, text, gbkText, text},
        {"utf8_with_byte_order_mark", "\xEF\xBB\xBF" + text, text, gbkText, "\xEF\xBB\xBF" + text},
        {"utf16le_with_byte_order_mark", utf16le, "请1号", gbk("请1号"), "请1号"},
        {"utf16be_with_byte_order_mark", utf16be, "请1号", gbk("请1号"), "请1号"},
        {"gb18030_four_byte_character", rareGb18030, rare, rareGb18030, rare},
        {"utf8_outside_gbk", rare, rare, rareGb18030, rare},
        {"pure_ascii", "Hello there.", "Hello there.", "Hello there.", "Hello there."},
        // Spoken as far as it decodes; the bytes that do not are left out or shown as U+FFFD.
        {"invalid_in_every_encoding", "\xFF\xFF" "a\x80", "\xEF\xBF\xBD\xEF\xBF\xBD" "a\xEF\xBF\xBD", "\xFF\xFF" "a\x80",
         "a"},
        {"binary_with_a_zero_byte", std::string("ok\0\x01\x02", 5), "ok", "ok", "ok"},
    };
    for (const auto& c : cases) {
        for (const char* encoding : {"GB2312", "UTF8"}) {
            SynthesisRig rig;
            FillOptionLists(rig.panel.panel);
            FakePanel::choose(rig.panel.textEncoding, encoding);
            rig.lib.polls = {{"", 2, 0}};
            FakeFileSystem files;
            TextFileWatcher watcher{files, rig.clock, rig.edit, [&] { rig.synth.StartSynthesis(); }};
            files.files[kPath] = {bytesOf(c.file), 5};
            watcher.CheckWatchedFile();

            const std::string where = std::string(c.name) + " as " + encoding;
            EXPECT_EQ(utf8ForShowing(rig.edit.heldText()), c.shown) << where;
            EXPECT_EQ(rig.lib.lastText, std::string_view(encoding) == "UTF8" ? c.asUtf8 : c.asGb2312) << where;
            // The session is told what the user chose, as for typed text.
            const std::string tte = std::string(",tte=") + encoding + ",";
            EXPECT_EQ(std::count_if(rig.lib.calls.begin(), rig.lib.calls.end(),
                                    [&](const std::string& call) {
                                        return call.starts_with("QTTSSessionBegin(") && call.find(tte) != std::string::npos;
                                    }),
                      1)
                << where;
        }
    }
}

}  // namespace
}  // namespace tavimar::test
