// SPDX-License-Identifier: GPL-3.0-or-later
// The built library under failing memory: each entry point is called with the n-th allocation
// on the calling thread failing, for n = 0, 1, ... until a call goes through untouched. No
// exception may reach the caller, the call fails with MSC_OUT_OF_RESOURCES or not at all, and
// the library speaks normally afterwards.

#include "libmsc/MscLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

// The replacements below pair malloc with free; the compiler cannot see that they are a pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations this thread may still make before one fails; -1: no fault. Once it fails,
// every later one on the thread fails too until disarmed, so the error paths get no memory.
thread_local long t_allocationsBeforeFault = -1;
thread_local int t_faults = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (t_allocationsBeforeFault == 0) {
        ++t_faults;
        throw std::bad_alloc();
    }
    if (t_allocationsBeforeFault > 0)
        --t_allocationsBeforeFault;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr const char* kConfig = "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,"
                                "coding_libs=speex.dll,max_text_size=2048,workers=1";
constexpr const char* kParams =
    "ssm=1,ent=vivi21,vcn=viyping,spd=5,vol=10,ttp=text,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000";
constexpr std::string_view kText = "你好。";

const MscExports& lib()
{
    static const MscExports exports = loadMscExports(MSC_LIBRARY_PATH).exports;
    return exports;
}

// What a case sets up before the faulty call: the library started, a session, its text.
enum class Stage { Nothing, Started, Session, Text };

struct Live {
    std::string session;
};

Live prepare(Stage stage)
{
    Live live;
    if (stage >= Stage::Started) {
        EXPECT_EQ(lib().init(kConfig), MSC_OK);
    }
    if (stage >= Stage::Session) {
        int status = -1;
        const char* id = lib().begin(kParams, &status);
        EXPECT_NE(id, nullptr);
        live.session = id ? id : "";
    }
    if (stage >= Stage::Text) {
        EXPECT_EQ(lib().put(live.session.c_str(), kText.data(), static_cast<unsigned>(kText.size()), ""), MSC_OK);
    }
    return live;
}

// Speaks a short text from start to end: the library is whole again.
bool speaksWhole()
{
    const Live live = prepare(Stage::Text);
    bool spoke = false;
    int synth = MSC_SYNTH_IN_PROGRESS;
    int error = MSC_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (synth != MSC_SYNTH_COMPLETE && error == MSC_OK && std::chrono::steady_clock::now() < deadline) {
        unsigned length = 0;
        lib().get(live.session.c_str(), &length, &synth, &error);
        spoke = spoke || length > 0;
    }
    lib().end(live.session.c_str(), "");
    lib().fini();
    return spoke && error == MSC_OK;
}

struct FaultCase {
    const char* name;
    Stage stage;
    std::function<int(const Live&)> call;
};

class MscFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(MscFaultTest, RunningOutOfMemoryIsAStatusNeverAnException)
{
    ASSERT_NE(lib().handle, nullptr);
    const FaultCase& c = GetParam();
    int failedCalls = 0;
    for (long n = 0; n < 2000; ++n) {
        const Live live = prepare(c.stage);
        t_faults = 0;
        t_allocationsBeforeFault = n;
        int status = MSC_OK;
        try {
            status = c.call(live);
        } catch (...) {
            t_allocationsBeforeFault = -1;
            FAIL() << "an exception left " << c.name << " at allocation " << n;
        }
        const bool faulted = t_faults > 0;
        t_allocationsBeforeFault = -1;
        lib().end(live.session.c_str(), "");
        lib().fini();
        if (!faulted) {
            EXPECT_EQ(status, MSC_OK) << "untouched at allocation " << n;
            break;
        }
        if (status != MSC_OK) {
            EXPECT_EQ(status, MSC_OUT_OF_RESOURCES) << "allocation " << n;
            ++failedCalls;
        }
    }
    EXPECT_TRUE(speaksWhole());
    // Whether a call allocates at all is the library's business; these do, so the fault was met.
    if (c.stage < Stage::Text) {
        EXPECT_GT(failedCalls, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MscFaultTest,
    testing::Values(FaultCase{"QTTSInit", Stage::Nothing, [](const Live&) { return lib().init(kConfig); }},
        FaultCase{"QTTSSessionBegin", Stage::Started,
            [](const Live&) {
                int status = -1;
                const char* id = lib().begin(kParams, &status);
                if (id)
                    lib().end(id, "");
                return status;
            }},
        FaultCase{"QTTSTextPut", Stage::Session,
            [](const Live& live) {
                return lib().put(live.session.c_str(), kText.data(), static_cast<unsigned>(kText.size()), "");
            }},
        FaultCase{"QTTSAudioGet", Stage::Text,
            [](const Live& live) {
                unsigned length = 0;
                int synth = 0;
                int error = -1;
                lib().get(live.session.c_str(), &length, &synth, &error);
                return error;
            }},
        FaultCase{"QTTSSessionEnd", Stage::Text, [](const Live& live) { return lib().end(live.session.c_str(), ""); }},
        FaultCase{"QTTSFini", Stage::Text, [](const Live&) { return lib().fini(); }}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
