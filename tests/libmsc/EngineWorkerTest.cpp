// SPDX-License-Identifier: GPL-3.0-or-later
// The engine workers behind the built libmsc.so, through its six exports: whatever happens
// to a worker, the caller gets an error for that session and goes on.

#include "libmsc/MscLibrary.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const std::string kConfig = "server_url=localhost:80/index.htm,appid=b3d91a06,coding_libs=speex.dll";
constexpr const char* kParams =
    "ssm=1,ent=intp65,vcn=xiaoyan,spd=5,vol=10,ttp=text,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000";

MscExports& lib()
{
    static MscExports exports = loadMscExports(MSC_LIBRARY_PATH).exports;
    return exports;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Many sentences, so the text makes several pieces.
std::string longText(int sentences)
{
    const char* kinds[] = {"今天天气很好，我们去公园散步。", "他买了三本书，一共花了四十五元。", "明天下午两点在学校门口见面吧！",
        "这个问题很难回答吗？"};
    std::string text;
    for (int i = 0; i < sentences; ++i)
        text += kinds[i % 4];
    return text;
}

// The engine worker processes this process started, and their piece processes.
std::vector<pid_t> workerProcesses(pid_t parent)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = readFile(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(tavimar-engine)") == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            found.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return found;
}

std::string statusOf(pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/status"); }

bool confined(const std::string& status) { return status.find("\nSeccomp:\t2\n") != std::string::npos; }

// A process's status once it has confined itself. The library returns from init as soon as one
// worker is up, and a worker forks its piece processes, so a process seen here may still be
// between its start and its confinement: wait for it, but never for ever. Empty if it ended.
std::string confinedStatus(pid_t pid)
{
    std::string status = statusOf(pid);
    for (int i = 0; i < 600 && !status.empty() && !confined(status); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = statusOf(pid);
    }
    return status;
}

// This process's workers once `count` of them run confined: init returns as soon as one is
// up, and each starts on its own thread. Fewer if they never all come.
std::vector<pid_t> startedWorkers(size_t count)
{
    std::vector<pid_t> workers;
    for (int i = 0; i < 1000; ++i) {
        workers = workerProcesses(getpid());
        if (workers.size() >= count
            && std::all_of(workers.begin(), workers.end(), [](pid_t pid) { return confined(statusOf(pid)); }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return workers;
}

struct Speech {
    std::vector<int16_t> samples;
    int error = -1;
    bool complete = false;
};

class EngineWorkerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(lib().handle, nullptr); }
    void TearDown() override { lib().fini(); }

    static void init(const std::string& extra = "") { ASSERT_EQ(lib().init((kConfig + extra).c_str()), MSC_OK); }

    static std::string begin(const std::string& params, const std::string& text)
    {
        int status = -1;
        const char* id = lib().begin(params.c_str(), &status);
        EXPECT_EQ(status, MSC_OK);
        if (!id)
            return {};
        const std::string session = id;
        EXPECT_EQ(lib().put(session.c_str(), text.data(), static_cast<unsigned>(text.size()), ""), MSC_OK);
        return session;
    }

    // Polls until status 2, or stops after maxPolls; the deadline only turns a hang into a failure.
    static Speech collect(const std::string& id, long maxPolls = -1)
    {
        Speech speech;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (long polls = 0; polls != maxPolls && std::chrono::steady_clock::now() < deadline; ++polls) {
            unsigned length = 0;
            int status = 0;
            const auto* chunk = static_cast<const int16_t*>(lib().get(id.c_str(), &length, &status, &speech.error));
            if (chunk)
                speech.samples.insert(speech.samples.end(), chunk, chunk + length / 2);
            if (status == MSC_SYNTH_COMPLETE) {
                speech.complete = true;
                break;
            }
        }
        return speech;
    }

    static Speech speak(const std::string& params, const std::string& text)
    {
        const std::string id = begin(params, text);
        Speech speech = collect(id);
        lib().end(id.c_str(), "");
        return speech;
    }

    // Starts a long session and waits for its first audio, so its worker is in the middle of
    // it; that audio goes into `heard`.
    static std::string startLongSession(std::vector<int16_t>* heard = nullptr)
    {
        const std::string id = begin(kParams, longText(40));
        while (true) {
            unsigned length = 0;
            int status = 0;
            int error = 0;
            const auto* chunk = static_cast<const int16_t*>(lib().get(id.c_str(), &length, &status, &error));
            EXPECT_NE(status, MSC_SYNTH_COMPLETE);
            if (chunk && heard)
                heard->insert(heard->end(), chunk, chunk + length / 2);
            if (length > 0 || status == MSC_SYNTH_COMPLETE)
                return id;
        }
    }

    static void expectTheNextSessionSpeaks()
    {
        const Speech next = speak(kParams, "你好，世界。");
        EXPECT_TRUE(next.complete);
        EXPECT_EQ(next.error, MSC_OK);
        EXPECT_GT(next.samples.size(), 8000u);
    }
};

// Three hostile requests that once crashed the synthesiser inside the caller (the third, after
// the first was ended half-way). Each piece is now synthesised from a clean state, so the
// third sounds the same whatever came before it: byte for byte.
TEST_F(EngineWorkerTest, ALongSessionEndedHalfWayChangesNothingAfterIt)
{
    const std::filesystem::path data = MSC_TEST_DATA_DIR "/long-session-crash";
    const auto params = [&](const char* name) {
        std::string p = readFile(data / (std::string(name) + ".params"));
        while (!p.empty() && p.back() == '\n')
            p.pop_back();
        return p;
    };
    init();
    const Speech alone = speak(params("12"), readFile(data / "12.txt"));
    ASSERT_TRUE(alone.complete);
    ASSERT_GT(alone.samples.size(), 16000u);

    for (int round = 0; round < 3; ++round) {
        const std::string first = begin(params("07"), readFile(data / "07.txt"));
        EXPECT_FALSE(collect(first, 2000).complete);
        EXPECT_EQ(lib().end(first.c_str(), ""), MSC_OK);
        const Speech second = speak(params("11"), readFile(data / "11.txt"));
        EXPECT_TRUE(second.complete);
        const Speech third = speak(params("12"), readFile(data / "12.txt"));
        EXPECT_TRUE(third.complete);
        EXPECT_EQ(third.error, alone.error);
        EXPECT_TRUE(third.samples == alone.samples) << "round " << round << ": " << third.samples.size() << " samples, "
                                                    << alone.samples.size() << " alone";
    }
}

// Bytes of a program taken as GBK text: each slice reads as a long run of letters and signs, more
// audio than a session keeps unread. A caller that keeps texts begun and reads another one
// first still gets its audio at once: the engines that wait for it to read those give their
// pieces up, and each of them still sounds, byte for byte, as spoken alone.
TEST_F(EngineWorkerTest, TextsWaitingUnreadDoNotStallTheOneRead)
{
    const std::string bytes = readFile(MSC_TEST_DATA_DIR "/gbk-binary.bin");
    ASSERT_EQ(bytes.size(), 2000u);
    std::string gbk = kParams;
    gbk.replace(gbk.find("tte=UTF8"), 8, "tte=GBK");
    const std::string slices[] = {bytes.substr(0, 400), bytes.substr(400, 400)};
    init(",workers=2,timeout=10000");
    std::vector<Speech> alone;
    for (const auto& slice : slices) {
        alone.push_back(speak(gbk, slice));
        ASSERT_TRUE(alone.back().complete);
        ASSERT_EQ(alone.back().error, MSC_OK);
    }

    // One slice on each engine: each is a single piece, so once its first audio is in, the
    // next one goes to the other engine.
    std::vector<std::string> unread;
    std::vector<Speech> heard(2);
    for (size_t i = 0; i < 2; ++i) {
        unread.push_back(begin(gbk, slices[i]));
        while (heard[i].samples.empty() && !heard[i].complete) {
            const Speech some = collect(unread[i], 1);
            heard[i].samples = some.samples;
            heard[i].complete = some.complete;
        }
        ASSERT_FALSE(heard[i].complete);
    }

    const Speech read = speak(kParams, "你好，世界。");
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.error, MSC_OK);
    EXPECT_GT(read.samples.size(), 8000u);

    for (size_t i = 0; i < 2; ++i) {
        const Speech rest = collect(unread[i]);
        lib().end(unread[i].c_str(), "");
        EXPECT_TRUE(rest.complete);
        EXPECT_EQ(rest.error, MSC_OK);
        heard[i].samples.insert(heard[i].samples.end(), rest.samples.begin(), rest.samples.end());
        EXPECT_TRUE(heard[i].samples == alone[i].samples)
            << "slice " << i << ": " << heard[i].samples.size() << " samples, " << alone[i].samples.size() << " alone";
    }
}

TEST_F(EngineWorkerTest, WorkersRunConfinedAndEndWithTheLibrary)
{
    init(",workers=2");
    const std::string id = startLongSession();
    const auto workers = startedWorkers(2);
    ASSERT_EQ(workers.size(), 2u);
    for (pid_t worker : workers) {
        std::vector<pid_t> processes = workerProcesses(worker);
        processes.push_back(worker);
        for (pid_t pid : processes) {
            const std::string status = confinedStatus(pid);
            if (status.empty())
                continue; // a piece process that has ended meanwhile
            EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << pid;
            EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << pid;
        }
    }
    lib().end(id.c_str(), "");
    lib().fini();
    EXPECT_TRUE(workerProcesses(getpid()).empty());
}

struct KillCase {
    const char* name;
    bool pieceProcess; // else the worker itself
    int signal;
};

class EngineWorkerKillTest : public EngineWorkerTest, public testing::WithParamInterface<KillCase> {};

// Whatever happens to its worker while it speaks, the session is spoken again on a fresh one
// from where the listener was: the caller gets the whole text, the same bytes as undisturbed.
TEST_P(EngineWorkerKillTest, IsSpokenWholeOnAFreshWorker)
{
    const KillCase& c = GetParam();
    // A hang is found after half the timeout; a crash at once, but under the sanitizers the
    // dying process first writes its report. The timeout also bounds the wait of the next
    // session for the new worker, which starts slowly on a busy machine.
    init(c.signal == SIGSTOP ? ",timeout=4000,workers=1" : ",timeout=10000,workers=1");
    const Speech whole = speak(kParams, longText(40));
    ASSERT_TRUE(whole.complete);
    ASSERT_EQ(whole.error, MSC_OK);
    std::vector<int16_t> heard;
    const std::string id = startLongSession(&heard);
    const auto workers = workerProcesses(getpid());
    ASSERT_EQ(workers.size(), 1u);
    if (c.pieceProcess) {
        // Between two pieces the next one's process may not be there yet.
        auto pieces = workerProcesses(workers[0]);
        for (int i = 0; i < 200 && pieces.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pieces = workerProcesses(workers[0]);
        }
        ASSERT_EQ(pieces.size(), 1u);
        kill(pieces[0], c.signal);
    } else {
        // The whole process group: a hang of the worker and its piece's process alike.
        kill(-workers[0], c.signal);
    }
    // A piece's process may have sent its last audio just as it was stopped, and the next
    // piece runs in a new one: keep stopping whichever is at work for this worker, so that
    // one of them certainly hangs.
    std::atomic<bool> collecting{true};
    std::thread stopper;
    if (c.pieceProcess && c.signal == SIGSTOP) {
        stopper = std::thread([&] {
            while (collecting) {
                for (pid_t piece : workerProcesses(workers[0]))
                    kill(piece, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    const Speech rest = collect(id);
    collecting = false;
    if (stopper.joinable())
        stopper.join();
    EXPECT_TRUE(rest.complete);
    EXPECT_EQ(rest.error, MSC_OK);
    heard.insert(heard.end(), rest.samples.begin(), rest.samples.end());
    EXPECT_TRUE(heard == whole.samples) << heard.size() << " samples heard, " << whole.samples.size() << " undisturbed";
    lib().end(id.c_str(), "");
    // The worker given up is gone, not a zombie.
    EXPECT_EQ(std::count(workers.begin(), workers.end(), workerProcesses(getpid()).at(0)), 0);
    expectTheNextSessionSpeaks();
}

// A session whose fresh worker dies too fails with MSC_ENGINE_FAILED; the next one speaks.
TEST_F(EngineWorkerTest, ASessionWhoseFreshWorkerDiesTooFails)
{
    init(",timeout=10000,workers=1");
    const std::string id = startLongSession();
    // Every worker of ours dies as soon as it is seen, until the session has given up.
    std::atomic<bool> collecting{true};
    std::thread killer([&] {
        while (collecting) {
            for (pid_t worker : workerProcesses(getpid()))
                kill(-worker, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const Speech rest = collect(id);
    collecting = false;
    killer.join();
    EXPECT_TRUE(rest.complete);
    EXPECT_EQ(rest.error, MSC_ENGINE_FAILED);
    lib().end(id.c_str(), "");
    expectTheNextSessionSpeaks();
}

// Whether a process is there at all, a zombie included.
bool exists(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

// A worker that dies while idle is seen at once, reaped and replaced: the next sessions all speak.
TEST_F(EngineWorkerTest, AWorkerKilledWhileIdleIsReplacedAtOnceAndCostsNoSession)
{
    for (const size_t killed : {size_t{1}, size_t{2}}) {
        init(",timeout=10000,workers=2");
        expectTheNextSessionSpeaks();
        // Both workers ready and idle.
        const std::vector<pid_t> workers = startedWorkers(2);
        ASSERT_EQ(workers.size(), 2u);
        const auto killedAt = std::chrono::steady_clock::now();
        for (size_t i = 0; i < killed; ++i)
            kill(workers[i], SIGKILL);
        // Watched, not polled for at the next text: reaped and replaced with no text at all.
        const auto replaced = [&] {
            for (size_t i = 0; i < killed; ++i) {
                if (exists(workers[i]))
                    return false;
            }
            return workerProcesses(getpid()).size() == 2;
        };
        while (!replaced() && std::chrono::steady_clock::now() - killedAt < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(replaced()) << killed << " killed";
        std::printf("%zu idle worker(s) killed: reaped and replaced after %lld ms\n", killed,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - killedAt).count()));
        for (int i = 0; i < 3; ++i)
            expectTheNextSessionSpeaks();
        lib().fini();
    }
}

const KillCase kKills[] = {
    {"PieceProcessCrashes", true, SIGSEGV},
    {"WorkerCrashes", false, SIGSEGV},
    {"WorkerIsKilled", false, SIGKILL},
    {"PieceProcessHangs", true, SIGSTOP},
    {"WorkerHangs", false, SIGSTOP},
};

INSTANTIATE_TEST_SUITE_P(Table, EngineWorkerKillTest, testing::ValuesIn(kKills),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

TEST_F(EngineWorkerTest, PiecesSpokenByManyWorkersGiveTheBytesOfOne)
{
    const std::string text = longText(24) + "The end of the story, in English. 最后一句。";
    init(",workers=1");
    const Speech one = speak(kParams, text);
    lib().fini();
    init(",workers=3");
    const Speech three = speak(kParams, text);
    ASSERT_TRUE(one.complete);
    ASSERT_TRUE(three.complete);
    EXPECT_EQ(one.error, MSC_OK);
    EXPECT_GT(one.samples.size(), 16000u * 30);
    EXPECT_TRUE(one.samples == three.samples) << one.samples.size() << " samples from one worker, " << three.samples.size()
                                              << " from three";
}

} // namespace
