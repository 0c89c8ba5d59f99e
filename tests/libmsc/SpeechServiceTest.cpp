// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SpeechService.h"
#include "libmsc/AudioPipeline.h"

#include "tests/libmsc/FakeSpeechEngine.h"
#include "libmsc/MscStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavimar::msc {
namespace {

using test::FakeSpeechEngine;

constexpr const char* kParams =
    "ssm=1,ent=vivi21,vcn=viyping,spd=5,vol=10,ttp=text,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000";

// Speaks one text in a session of its own, polling as the program does (bounded): the
// session's last status, or -1 when it neither ended nor could begin.
int speakToEnd(SpeechService& service, const char* text)
{
    const auto begun = service.beginSession(kParams);
    if (!begun.id || service.putText(begun.id, text) != MscOk)
        return -1;
    for (int polls = 0; polls < 1000000; ++polls) {
        const auto audio = service.getAudio(begun.id);
        if (audio.synthStatus == SynthComplete)
            return audio.error;
    }
    return -1;
}

class SpeechServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto engine = std::make_unique<FakeSpeechEngine>();
        m_engine = engine.get();
        m_service = std::make_unique<SpeechService>(std::move(engine));
    }

    void TearDown() override
    {
        m_engine->release();
        m_service->stop();
    }

    void start(int timeoutMs = 10000, int maxTextSize = 2048)
    {
        EngineSettings settings;
        settings.timeoutMs = timeoutMs;
        settings.maxTextSize = maxTextSize;
        ASSERT_EQ(m_service->start(settings), MscOk);
    }

    std::string begin(const char* params = kParams)
    {
        const auto result = m_service->beginSession(params);
        EXPECT_EQ(result.status, MscOk);
        return result.id ? result.id : "";
    }

    struct Collected {
        std::vector<int16_t> samples;
        std::vector<size_t> chunkSizes;
        int lastError = 0;
        bool complete = false;
    };

    // Polls as the program does, without pause, until status 2 (bounded, so a fault
    // shows as a failed test instead of a hang).
    Collected collect(const std::string& id)
    {
        Collected c;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto audio = m_service->getAudio(id);
            if (audio.data && audio.length) {
                const auto* p = static_cast<const int16_t*>(audio.data);
                c.samples.insert(c.samples.end(), p, p + audio.length / 2);
                c.chunkSizes.push_back(audio.length / 2);
            }
            c.lastError = audio.error;
            if (audio.synthStatus == SynthComplete) {
                c.complete = true;
                break;
            }
        }
        return c;
    }

    FakeSpeechEngine* m_engine = nullptr;
    std::unique_ptr<SpeechService> m_service;
};

TEST_F(SpeechServiceTest, HandsOutAllAudioInChunksOfAtMostAFifthOfASecond)
{
    start();
    const std::string id = begin();
    ASSERT_EQ(m_service->putText(id, "abcdefghij"), MscOk); // 20000 engine samples
    const auto c = collect(id);
    ASSERT_TRUE(c.complete);
    EXPECT_EQ(c.lastError, MscOk);
    EXPECT_NEAR(static_cast<double>(c.samples.size()), 20000.0 * 16000 / 22050, 4.0);
    for (size_t size : c.chunkSizes)
        EXPECT_LE(size, 3200u);

    // Once complete, the session says so again without audio.
    const auto after = m_service->getAudio(id);
    EXPECT_EQ(after.data, nullptr);
    EXPECT_EQ(after.synthStatus, SynthComplete);
}

TEST_F(SpeechServiceTest, SessionWithoutTextIsCompleteAtOnce)
{
    start();
    const std::string id = begin();
    ASSERT_EQ(m_service->putText(id, "\r\n"), MscOk);
    const auto c = collect(id);
    EXPECT_TRUE(c.complete);
    EXPECT_TRUE(c.samples.empty());
}

TEST_F(SpeechServiceTest, LatinWordsInChineseGoToTheEnglishVoiceOfTheSameProfile)
{
    start();
    const std::string id = begin();
    ASSERT_EQ(m_service->putText(id, "我喜欢用Windows电脑。"), MscOk);
    ASSERT_TRUE(collect(id).complete);

    const VoiceProfile* voice = findVoice("vivi21", "viyping");
    const auto requests = m_engine->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "我喜欢用");
    EXPECT_EQ(requests[0].voice, voice->native.name);
    EXPECT_EQ(requests[1].text, "Windows");
    EXPECT_EQ(requests[1].voice, voice->foreign.name);
    EXPECT_EQ(requests[1].pitch, voice->foreign.pitch);
    EXPECT_EQ(requests[2].text, "电脑。");
    EXPECT_EQ(requests[2].voice, voice->native.name);
    // Only the end of the sentence pauses.
    EXPECT_FALSE(requests[0].endPause);
    EXPECT_FALSE(requests[1].endPause);
    EXPECT_TRUE(requests[2].endPause);
}

TEST_F(SpeechServiceTest, SsmlGoesWholeAndFilteredWithItsLanguageFixed)
{
    start();
    const std::string id = begin(
        "ssm=1,ent=vivi21,vcn=viyping,spd=5,vol=10,ttp=ssml,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000");
    ASSERT_EQ(m_service->putText(id,
                  R"(<!DOCTYPE speak [<!ENTITY x SYSTEM "/etc/passwd">]><speak xml:lang="zh-CN">你好Windows&x;)"
                  R"(<break time="1s"/><audio src="/etc/passwd">再见</audio></speak>)"),
        MscOk);
    ASSERT_TRUE(collect(id).complete);
    const auto requests = m_engine->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].ssml);
    EXPECT_EQ(requests[0].text, R"(<speak xml:lang="cmn-latn-pinyin">你好<voice name="en-us+f3">Windows</voice><break time="1s"/>再见</speak>)");

    // A document with nothing left to say asks nothing of the engine.
    const std::string empty = begin(
        "ssm=1,ent=vivi21,vcn=viyping,spd=5,vol=10,ttp=ssml,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000");
    ASSERT_EQ(m_service->putText(empty, R"(<!-- <speak>x</speak> --><?pi?>)"), MscOk);
    EXPECT_TRUE(collect(empty).complete);
    EXPECT_EQ(m_engine->requests().size(), 1u);
}

TEST_F(SpeechServiceTest, LongTextIsSynthesisedInPiecesOfTheConfiguredSize)
{
    start(10000, 30);
    const std::string id = begin();
    ASSERT_EQ(m_service->putText(id, "今天天气很好。我们去散步。明天下雨了。"), MscOk);
    ASSERT_TRUE(collect(id).complete);
    const auto requests = m_engine->requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests)
        EXPECT_LE(r.text.size(), 30u);
}

TEST_F(SpeechServiceTest, WaitingSessionsTakeTurnsWithALongOne)
{
    start(10000, 6);
    const std::string longId = begin();
    const std::string shortId = begin();
    m_engine->hold();
    ASSERT_EQ(m_service->putText(longId, "aaaaa.bbbbb.ccccc.ddddd.eeeee.fffff."), MscOk);
    ASSERT_TRUE(m_engine->waitForRequests(1));
    ASSERT_EQ(m_service->putText(shortId, "zzz"), MscOk);
    m_engine->release();
    ASSERT_TRUE(collect(shortId).complete);
    ASSERT_TRUE(collect(longId).complete);

    const auto requests = m_engine->requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[1].text, "zzz");
}

TEST_F(SpeechServiceTest, ACallerThatDoesNotReadHoldsTheEngineBackWithinTheBound)
{
    start(10000, 4);
    // Each piece gives more than the session keeps unread.
    m_engine->samplesPerByte = Session::kMaxBufferedSamples / 3;
    const std::string id = begin();
    ASSERT_EQ(m_service->putText(id, "abc.def."), MscOk);
    ASSERT_TRUE(m_engine->waitForRequests(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_engine->requests().size(), 1u);
    EXPECT_LE(m_engine->deliveredSamples(), Session::kMaxBufferedSamples);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(m_engine->deliveredSamples(), Session::kMaxBufferedSamples);

    // Reading makes room, and the rest follows, all of it.
    const auto c = collect(id);
    EXPECT_TRUE(c.complete);
    EXPECT_EQ(m_engine->requests().size(), 2u);
    EXPECT_EQ(m_engine->deliveredSamples(), 8 * m_engine->samplesPerByte);
}

TEST_F(SpeechServiceTest, StuckEngineGivesATimeoutError)
{
    start(30);
    const std::string id = begin();
    m_engine->hold();
    ASSERT_EQ(m_service->putText(id, "abc"), MscOk);
    const auto c = collect(id);
    EXPECT_TRUE(c.complete);
    EXPECT_EQ(c.lastError, MscTimeout);
}

TEST_F(SpeechServiceTest, EndingASessionStopsItsSynthesisAndForgetsIt)
{
    start();
    m_engine->blockDelay = std::chrono::microseconds(500);
    const std::string id = begin();
    ASSERT_EQ(m_service->putText(id, std::string(4000, 'x')), MscOk);
    // Wait for the first chunk, so the engine is in the middle of the text.
    while (true) {
        const auto audio = m_service->getAudio(id);
        ASSERT_NE(audio.synthStatus, SynthComplete);
        if (audio.data)
            break;
    }
    EXPECT_EQ(m_service->endSession(id), MscOk);
    EXPECT_TRUE(m_engine->waitForAbort());

    const auto audio = m_service->getAudio(id);
    EXPECT_EQ(audio.data, nullptr);
    EXPECT_NE(audio.error, MscOk);
    EXPECT_NE(m_service->putText(id, "abc"), MscOk);
    EXPECT_NE(m_service->endSession(id), MscOk);

    m_engine->blockDelay = {};
    const std::string next = begin();
    ASSERT_EQ(m_service->putText(next, "abc"), MscOk);
    EXPECT_FALSE(collect(next).samples.empty());
}

TEST_F(SpeechServiceTest, SessionIdsAreNeverReused)
{
    start();
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        const std::string id = begin();
        EXPECT_TRUE(ids.insert(id).second) << id;
        EXPECT_EQ(m_service->endSession(id), MscOk);
    }
    // Nor by a later service in the same process.
    SpeechService other(std::make_unique<FakeSpeechEngine>());
    ASSERT_EQ(other.start(EngineSettings{}), MscOk);
    const auto result = other.beginSession(kParams);
    ASSERT_NE(result.id, nullptr);
    EXPECT_FALSE(ids.contains(result.id));
}

TEST_F(SpeechServiceTest, NothingWorksBeforeStartOrAfterStop)
{
    EXPECT_EQ(m_service->beginSession(kParams).id, nullptr);
    start();
    const std::string id = begin();
    m_service->stop();
    EXPECT_EQ(m_service->beginSession(kParams).id, nullptr);
    EXPECT_NE(m_service->putText(id, "abc"), MscOk);
    EXPECT_EQ(m_service->getAudio(id).data, nullptr);
    EXPECT_NE(m_service->endSession(id), MscOk);
}

// Engines that each take a different time per piece, so pieces finish out of order.
std::vector<int16_t> speakWithEngines(int engines, const std::string& text)
{
    int made = 0;
    SpeechService service([&made] {
        auto engine = std::make_unique<FakeSpeechEngine>();
        engine->blockDelay = std::chrono::microseconds(50 * (made++ % 3));
        return engine;
    });
    EngineSettings settings;
    settings.maxTextSize = 8;
    settings.workers = engines;
    EXPECT_EQ(service.start(settings), MscOk);
    const auto begun = service.beginSession(kParams);
    EXPECT_EQ(service.putText(begun.id, text), MscOk);
    std::vector<int16_t> samples;
    for (int polls = 0; polls < 1000000; ++polls) {
        const auto audio = service.getAudio(begun.id);
        const auto* p = static_cast<const int16_t*>(audio.data);
        samples.insert(samples.end(), p, p + audio.length / 2);
        if (audio.synthStatus == SynthComplete) {
            EXPECT_EQ(audio.error, MscOk);
            break;
        }
    }
    return samples;
}

TEST(SpeechServiceParallelTest, PiecesOnManyEnginesComeBackInTheOrderOfOne)
{
    // Pieces of different lengths, so their audio tells where each one went.
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += std::string(1 + i % 5, static_cast<char>('a' + i)) + ".";
    const auto one = speakWithEngines(1, text);
    ASSERT_FALSE(one.empty());
    for (int engines : {2, 3, 5})
        EXPECT_TRUE(speakWithEngines(engines, text) == one) << engines << " engines";
}

TEST(SpeechServiceParallelTest, TheSecondPieceWaitsForTheFirstAudioOfTheText)
{
    for (const size_t samplesPerByte : {size_t{2000}, size_t{0}}) {
        std::vector<FakeSpeechEngine*> engines;
        SpeechService service([&engines, samplesPerByte] {
            auto engine = std::make_unique<FakeSpeechEngine>();
            engine->samplesPerByte = samplesPerByte;
            engine->hold();
            engines.push_back(engine.get());
            return engine;
        });
        EngineSettings settings;
        settings.maxTextSize = 4;
        settings.workers = 2;
        ASSERT_EQ(service.start(settings), MscOk);
        const auto requests = [&] { return engines[0]->requests().size() + engines[1]->requests().size(); };
        const auto begun = service.beginSession(kParams);
        ASSERT_EQ(service.putText(begun.id, "aaa.bbb.ccc."), MscOk);
        while (requests() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The first piece is held before its first audio: the idle engine leaves the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(requests(), 1u) << samplesPerByte;
        for (auto* engine : engines)
            engine->release();
        // A first piece without audio holds nothing back either.
        int error = -1;
        size_t bytes = 0;
        for (int polls = 0; polls < 1000000 && error < 0; ++polls) {
            const auto audio = service.getAudio(begun.id);
            bytes += audio.length;
            if (audio.synthStatus == SynthComplete)
                error = audio.error;
        }
        EXPECT_EQ(error, MscOk) << samplesPerByte;
        EXPECT_EQ(requests(), 3u) << samplesPerByte;
        EXPECT_EQ(bytes > 0, samplesPerByte > 0);
    }
}

// A caller that keeps texts begun and reads another one first: every engine waits for it to
// read those, so one of them gives its piece up and speaks the text read; the piece given up
// goes on later from its start, passing over what its session already held.
TEST(SpeechServiceParallelTest, TextsWaitingUnreadLeaveAnEngineForTheOneRead)
{
    std::vector<FakeSpeechEngine*> engines;
    SpeechService service([&engines] {
        auto engine = std::make_unique<FakeSpeechEngine>();
        // More than a slot holds: the engine waits for the caller in the middle of the piece.
        engine->samplesPerByte = Session::kMaxBufferedSamples / 4;
        engines.push_back(engine.get());
        return engine;
    });
    EngineSettings settings;
    settings.workers = 2;
    settings.timeoutMs = 10000;
    ASSERT_EQ(service.start(settings), MscOk);
    const auto speakAll = [&](const std::string& id) {
        std::pair<std::vector<int16_t>, int> heard{{}, -1};
        for (int polls = 0; polls < 1000000 && heard.second < 0; ++polls) {
            const auto audio = service.getAudio(id);
            const auto* p = static_cast<const int16_t*>(audio.data);
            heard.first.insert(heard.first.end(), p, p + audio.length / 2);
            if (audio.synthStatus == SynthComplete)
                heard.second = audio.error;
        }
        return heard;
    };
    const auto alone = service.beginSession(kParams);
    ASSERT_EQ(service.putText(alone.id, "abc"), MscOk);
    const auto spokenAlone = speakAll(alone.id);
    ASSERT_EQ(spokenAlone.second, MscOk);

    // Each text is one piece, and an engine cannot finish one before its caller reads: they
    // go one to each engine.
    const size_t before[] = {engines[0]->requests().size(), engines[1]->requests().size()};
    std::vector<std::string> unread;
    for (int i = 0; i < 2; ++i) {
        unread.push_back(service.beginSession(kParams).id);
        ASSERT_EQ(service.putText(unread.back(), "abc"), MscOk);
    }
    ASSERT_TRUE(engines[0]->waitForRequests(before[0] + 1));
    ASSERT_TRUE(engines[1]->waitForRequests(before[1] + 1));
    const auto read = service.beginSession(kParams);
    ASSERT_EQ(service.putText(read.id, "x"), MscOk);
    const auto spokenRead = speakAll(read.id);
    EXPECT_EQ(spokenRead.second, MscOk);
    EXPECT_FALSE(spokenRead.first.empty());

    for (const auto& id : unread) {
        const auto spoken = speakAll(id);
        EXPECT_EQ(spoken.second, MscOk);
        EXPECT_TRUE(spoken.first == spokenAlone.first) << spoken.first.size() << " samples, " << spokenAlone.first.size() << " alone";
    }
}

TEST(SpeechServiceParallelTest, ACrashFailsTheSessionAfterTheAudioBeforeIt)
{
    // Every engine dies on the third piece, on its first try and on its second.
    std::vector<FakeSpeechEngine*> engines;
    SpeechService service([&engines] {
        auto engine = std::make_unique<FakeSpeechEngine>();
        engine->crashOn = "ccc";
        engines.push_back(engine.get());
        return engine;
    });
    EngineSettings settings;
    settings.maxTextSize = 4;
    settings.workers = 2;
    ASSERT_EQ(service.start(settings), MscOk);
    const auto begun = service.beginSession(kParams);
    ASSERT_EQ(service.putText(begun.id, "aaa.bbb.ccc.ddd.eee.fff."), MscOk);
    int error = MscOk;
    size_t samples = 0;
    for (int polls = 0; polls < 1000000; ++polls) {
        const auto audio = service.getAudio(begun.id);
        samples += audio.length / 2;
        if (audio.synthStatus == SynthComplete) {
            error = audio.error;
            break;
        }
    }
    EXPECT_EQ(error, MscEngineFailed);
    // The first two pieces whole, and what the third gave before it died (at 16 kHz).
    const size_t piece = 4 * engines[0]->samplesPerByte * 16000 / AudioPipeline::kEngineRate;
    EXPECT_GE(samples, 2 * piece);
    EXPECT_LT(samples, 3 * piece);
    // The session says so again, and the service goes on.
    EXPECT_EQ(service.getAudio(begun.id).error, MscEngineFailed);
    EXPECT_NE(service.beginSession(kParams).id, nullptr);
}

// A piece whose engine dies half-way is spoken again on a fresh one, passing over what was
// handed out: the caller gets the same samples as undisturbed. Only a second death fails it.
TEST(SpeechServiceRerunTest, APieceWhoseEngineDiesIsSpokenAgainOnce)
{
    for (const int crashes : {0, 1, 2}) {
        FakeSpeechEngine* engine = nullptr;
        SpeechService service([&engine, crashes] {
            auto made = std::make_unique<FakeSpeechEngine>();
            made->crashes = crashes;
            engine = made.get();
            return made;
        });
        EngineSettings settings;
        settings.workers = 1;
        ASSERT_EQ(service.start(settings), MscOk);
        const auto begun = service.beginSession(kParams);
        ASSERT_EQ(service.putText(begun.id, "abcdef."), MscOk);
        std::vector<int16_t> samples;
        int error = -1;
        for (int polls = 0; polls < 1000000 && error < 0; ++polls) {
            const auto audio = service.getAudio(begun.id);
            const auto* data = static_cast<const int16_t*>(audio.data);
            if (data)
                samples.insert(samples.end(), data, data + audio.length / 2);
            if (audio.synthStatus == SynthComplete)
                error = audio.error;
        }
        static std::vector<int16_t> undisturbed;
        if (crashes == 0) {
            undisturbed = samples;
            EXPECT_EQ(error, MscOk);
            EXPECT_FALSE(undisturbed.empty());
        } else if (crashes == 1) {
            EXPECT_EQ(error, MscOk);
            EXPECT_TRUE(samples == undisturbed) << samples.size() << " against " << undisturbed.size();
        } else {
            EXPECT_EQ(error, MscEngineFailed);
        }
        EXPECT_EQ(engine->recoveries.load(), crashes) << crashes;
    }
}

// The service is ready with its first engine; one still starting joins later.
TEST(SpeechServiceStartTest, ReadyWithTheFirstEngineWhileOthersStillStart)
{
    std::vector<FakeSpeechEngine*> engines;
    SpeechService service([&engines] {
        auto engine = std::make_unique<FakeSpeechEngine>();
        engine->holdStart = !engines.empty();
        engines.push_back(engine.get());
        return engine;
    });
    EngineSettings settings;
    settings.workers = 3;
    ASSERT_EQ(service.start(settings), MscOk);
    EXPECT_EQ(speakToEnd(service, "abc."), MscOk);
    EXPECT_EQ(engines[0]->requests().size(), 1u);
    for (auto* engine : engines)
        engine->releaseStart();
}

// An engine whose worker did not come up is tried again on its own, at longer spells, and
// takes texts once it is back; until then the others serve.
TEST(SpeechServiceStartTest, AnEngineThatDidNotStartIsTriedAgainUntilItIsUp)
{
    std::vector<FakeSpeechEngine*> engines;
    SpeechService service([&engines] {
        auto engine = std::make_unique<FakeSpeechEngine>();
        if (!engines.empty()) {
            engine->startResult = false;
            engine->failedRecoveries = 2;
        }
        engines.push_back(engine.get());
        return engine;
    });
    EngineSettings settings;
    settings.workers = 2;
    ASSERT_EQ(service.start(settings), MscOk);
    FakeSpeechEngine& late = *engines[1];
    // Meanwhile the first engine speaks.
    EXPECT_EQ(speakToEnd(service, "abc."), MscOk);
    EXPECT_EQ(engines[0]->requests().size(), 1u);
    EXPECT_TRUE(late.requests().empty());
    // No text needed: the retries come by themselves (after 0.5, 1 and 2 s).
    for (int i = 0; i < 2000 && (late.recoveries < 3 || late.workerDown); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(late.workerDown);
    EXPECT_EQ(late.recoveries.load(), 3);

    // Two texts at once: one on each engine.
    for (auto* engine : engines)
        engine->hold();
    const auto one = service.beginSession(kParams);
    ASSERT_EQ(service.putText(one.id, "abc."), MscOk);
    const auto two = service.beginSession(kParams);
    ASSERT_EQ(service.putText(two.id, "def."), MscOk);
    EXPECT_TRUE(late.waitForRequests(1));
    EXPECT_TRUE(engines[0]->waitForRequests(2));
    for (auto* engine : engines)
        engine->release();
    service.endSession(one.id);
    service.endSession(two.id);
}

TEST(SpeechServiceStartTest, EngineThatCannotSpeakFailsTheStart)
{
    auto engine = std::make_unique<FakeSpeechEngine>();
    engine->startResult = false;
    SpeechService service(std::move(engine));
    EXPECT_EQ(service.start(EngineSettings{}), MscEngineUnavailable);
    EXPECT_EQ(service.beginSession(kParams).id, nullptr);
}

} // namespace
} // namespace tavimar::msc
