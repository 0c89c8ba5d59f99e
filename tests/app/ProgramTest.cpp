// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Fakes.h"
#include "platform/Gbk.h"
#include "settings/OptionLists.h"
#include "app/Program.h"
#include "tests/support/SynthesisRig.h"

#include <gtest/gtest.h>

namespace tavimar::test {
namespace {

const std::string kWatched = "./朗读文本.txt";

// Every effect of start-up, in the order it happened.
struct Log {
    std::vector<std::string> entries;
};

struct FakeInstance : InstanceGuard {
    Log& log;
    bool free = true;
    explicit FakeInstance(Log& l) : log(l) {}
    bool ClaimSingleInstance() override
    {
        log.entries.push_back("claim");
        return free;
    }
};

struct FakeTray : TrayIcon {
    Log& log;
    explicit FakeTray(Log& l) : log(l) {}
    void add(const Text& tip) override { log.entries.push_back("tray " + tip); }
};

struct LoggingTimer : Timer {
    Log& log;
    explicit LoggingTimer(Log& l) : log(l) {}
    void setPeriod(int ms) override { log.entries.push_back("timer " + std::to_string(ms)); }
};

struct LoggingFiles : FakeFileSystem {
    Log& log;
    explicit LoggingFiles(Log& l) : log(l) {}
    int replaceWhole(const std::string& path, const ByteBuffer& bytes) override
    {
        log.entries.push_back("write " + path + " " + std::to_string(bytes.size()));
        return FakeFileSystem::replaceWhole(path, bytes);
    }
    bool emptyInPlace(const std::string& path) override
    {
        log.entries.push_back("empty " + path);
        return FakeFileSystem::emptyInPlace(path);
    }
    void removeInterruptedSaves(const std::string& directory) override
    {
        log.entries.push_back("sweep " + directory);
        FakeFileSystem::removeInterruptedSaves(directory);
    }
};

struct StartUpHarness : SynthesisRig {
    Log log;
    FakeInstance instance{log};
    FakeTray tray{log};
    LoggingFiles files{log};
    LoggingTimer timer{log};
    std::vector<int> ended;

    struct LoggingWindow : Window {
        StartUpHarness& h;
        explicit LoggingWindow(StartUpHarness& harness) : h(harness) {}
        void show() override
        {
            h.log.entries.push_back(std::string("show") + (h.panel.engineType.count() == 3 ? " filled" : " empty") +
                                    (h.lib.calls.empty() ? "" : " after-library"));
        }
    } window{*this};

    Program program{{instance, tray, files, "/prog", timer, panel.panel, window, synth, status,
                     [this](int code) { ended.push_back(code); }}};
};

TEST(StartUp, RunsItsStepsInOrder)
{
    StartUpHarness h;
    h.files.files[kWatched] = {bytesOf("left over"), 5};
    h.program.StartUp();
    EXPECT_EQ(h.log.entries, (std::vector<std::string>{"claim", "tray Tavimar", "sweep /prog", "empty " + kWatched,
                                                       "timer 1000", "show filled"}));
    EXPECT_EQ(h.lib.callsUtf8(), std::vector<std::string>{"QTTSInit(cfg)"});
    EXPECT_EQ(h.status.history, std::vector<Text>{gbk("已成功连接服务器")});
    EXPECT_EQ(h.panel.voice.selectedText(), gbk("艳萍（带语气）"));
    EXPECT_TRUE(h.ended.empty());
}

TEST(StartUp, ASecondCopyEndsBeforeTouchingAnything)
{
    StartUpHarness h;
    h.instance.free = false;
    h.files.files[kWatched] = {bytesOf("keep me"), 5};
    h.program.StartUp();
    EXPECT_EQ(h.ended, std::vector<int>{0});
    EXPECT_EQ(h.log.entries, std::vector<std::string>{"claim"});
    EXPECT_TRUE(h.lib.calls.empty());
    EXPECT_TRUE(h.status.history.empty());
}

TEST(StartUp, AFailedInitialisationLeavesAUsableWindow)
{
    StartUpHarness h;
    h.lib.initResult = 10107;
    h.program.StartUp();
    EXPECT_EQ(h.status.history, std::vector<Text>{gbk("初始化失败")});
    EXPECT_EQ(h.panel.compressionLevel.selectedText(), "7");
}

TEST(StartUp, EmptiesTheWatchedFileOnlyWhenItIsNotEmpty)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: missing
        bool written;
    };
    const Case cases[] = {{"missing", std::nullopt, true}, {"with_text", "text", true}, {"empty", "", false}};
    for (const auto& c : cases) {
        StartUpHarness h;
        if (c.before)
            h.files.files[kWatched] = {bytesOf(*c.before), 42};
        h.program.StartUp();
        EXPECT_EQ(h.files.emptied, c.written ? std::vector<std::string>{kWatched} : std::vector<std::string>{})
            << c.name;
        EXPECT_TRUE(h.files.writes.empty()) << c.name;
        if (c.written)
            EXPECT_TRUE(h.files.files.at(kWatched).bytes.empty()) << c.name;
        else
            EXPECT_EQ(h.files.files.at(kWatched).mtime, 42) << c.name;
    }
}

TEST(ShutDown, EndsTheSessionAndFinalisesOnlyWhenThatWorked)
{
    struct Case {
        const char* name;
        bool synthesised;
        int endResult;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no_session_since_start", false, 0, {"QTTSFini()"}},
        {"after_a_synthesis", true, 0, {"QTTSSessionEnd(sid1,正常关闭)", "QTTSFini()"}},
        {"session_end_fails", true, 1, {"QTTSSessionEnd(sid1,正常关闭)"}},
    };
    for (const auto& c : cases) {
        StartUpHarness h;
        h.program.StartUp();
        if (c.synthesised) {
            h.edit.value = "abc";
            h.lib.polls = {{"ab", 2, 0}};
            h.synth.StartSynthesis();
        }
        h.lib.calls.clear();
        h.lib.endResult = c.endResult;
        h.program.ShutDown();
        EXPECT_EQ(h.lib.callsUtf8(), c.calls) << c.name;
    }
}

TEST(ShutDown, ASecondShutDownAfterACancelledSessionEndCallsNoFinalisedLibrary)
{
    StartUpHarness h;
    h.program.StartUp();
    h.edit.value = "abc";
    h.lib.polls = {{"ab", 2, 0}};
    h.synth.StartSynthesis();
    h.program.ShutDown();  // the session-end question
    h.lib.calls.clear();
    h.program.ShutDown();  // the window's close, later
    EXPECT_TRUE(h.lib.calls.empty());
}

}  // namespace
}  // namespace tavimar::test
