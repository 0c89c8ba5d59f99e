// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/Speaker.h"
#include "tests/sdmodule/ModuleRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tavimar::sdmodule::test {
namespace {

// A sound output that is always behind: a mark is heard only once the sink is waited on.
class LaggingSink : public AudioSink {
public:
    bool play(std::span<const int16_t>, const Cancelled& cancelled) override { return !cancelled(); }
    void mark(std::function<void()> reached) override
    {
        std::lock_guard lock(m_mutex);
        m_marks.push_back(std::move(reached));
    }
    void waitPlayed(const Cancelled&) override
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            if (m_marks.empty())
                return;
            auto reached = std::move(m_marks.front());
            m_marks.pop_front();
            lock.unlock();
            reached();
        }
    }
    void interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_marks.clear();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_marks;
};

// Keeps what it is given to play.
class RecordingSink : public AudioSink {
public:
    bool play(std::span<const int16_t> samples, const Cancelled&) override
    {
        std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
        return true;
    }
    void mark(std::function<void()> reached) override { reached(); }
    void waitPlayed(const Cancelled&) override { }
    void interrupt() override { }
    std::vector<int16_t> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    std::mutex m_mutex;
    std::vector<int16_t> m_samples;
};

// Keeps, in order, how much it was given to play at a time and where marks were set.
class ScriptSink : public AudioSink {
public:
    bool play(std::span<const int16_t> samples, const Cancelled&) override
    {
        if (!samples.empty())
            m_log += "play " + std::to_string(samples.size()) + "\n";
        return true;
    }
    void mark(std::function<void()> reached) override
    {
        m_log += "mark\n";
        reached();
    }
    void waitPlayed(const Cancelled&) override { }
    void interrupt() override { }
    std::string m_log;
};

// A piece with one mark after its text.
MessagePiece piece(std::string ssml, std::string mark = {})
{
    MessagePiece p{std::move(ssml), {}, 1};
    if (!mark.empty())
        p.marks.push_back({std::move(mark), 1});
    return p;
}

class SpeakerTest : public testing::Test {
protected:
    SpeakerTest()
        : m_writer([this](std::string_view bytes) {
            std::lock_guard lock(m_mutex);
            m_output.append(bytes);
            m_changed.notify_all();
            return true;
        })
    {
    }

    bool waitFor(const std::string& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_output.find(text) != std::string::npos; });
    }

    void clearOutput()
    {
        std::lock_guard lock(m_mutex);
        m_output.clear();
    }

    std::string output()
    {
        std::lock_guard lock(m_mutex);
        return m_output;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    ProtocolWriter m_writer;
    FakeSynthesizer m_synthesizer;
    LaggingSink m_sink;
};

TEST_F(SpeakerTest, MarksWaitForTheirSoundAndNoneFollowsAStop)
{
    Speaker speaker(m_synthesizer, m_sink, m_writer);
    speaker.speak({"params", "text", {piece("<speak>one</speak>", "m1"), piece("<speak>two</speak>", "m2")}, {}});
    ASSERT_TRUE(waitFor("702 END"));
    EXPECT_EQ(output(), "701 BEGIN\n700-m1\n700 INDEX MARK\n700-m2\n700 INDEX MARK\n702 END\n");

    clearOutput();
    // m1 is still unheard when the stop comes: it is never reported.
    speaker.speak({"params", "text", {piece("<speak>one</speak>", "m1"), piece("<speak>ENDLESS</speak>")}, {}});
    ASSERT_TRUE(waitFor("701 BEGIN"));
    speaker.stop();
    ASSERT_TRUE(waitFor("703 STOP"));
    EXPECT_EQ(output(), "701 BEGIN\n703 STOP\n");
}

TEST_F(SpeakerTest, PauseEndsAtTheNextMarkOnceItIsHeard)
{
    Speaker speaker(m_synthesizer, m_sink, m_writer);
    speaker.speak({"params", "text", {piece("<speak>GATE</speak>", "m1"), piece("<speak>two</speak>", "m2")}, {}});
    ASSERT_TRUE(waitFor("701 BEGIN"));
    speaker.pause();
    m_synthesizer.release();
    // The sink hears m1 only at the end: what came after it is dropped unheard.
    ASSERT_TRUE(waitFor("704 PAUSE"));
    EXPECT_EQ(output(), "701 BEGIN\n700-m1\n700 INDEX MARK\n704 PAUSE\n");
}

TEST_F(SpeakerTest, AMarkInsideAPieceIsToldAtItsPlaceInTheAudio)
{
    ScriptSink sink;
    Speaker speaker(m_synthesizer, sink, m_writer);
    // Two words, a mark before the second: the piece's audio (two chunks of 160 samples) is
    // made whole, then played up to the mark's share of it and on.
    speaker.speak({"params", "text", {{"<speak>one two</speak>", {{"start", 0}, {"two", 1}, {"end", 2}}, 2}}, {}});
    ASSERT_TRUE(waitFor("702 END"));
    EXPECT_EQ(output(), "701 BEGIN\n700-start\n700 INDEX MARK\n700-two\n700 INDEX MARK\n700-end\n700 INDEX MARK\n702 END\n");
    EXPECT_EQ(sink.m_log, "mark\nplay 160\nmark\nplay 160\nmark\n");
    EXPECT_EQ(m_synthesizer.documents(), std::vector<std::string>{"<speak>one two</speak>"});
}

TEST_F(SpeakerTest, AMessageWithNothingToSayStillLastsAMoment)
{
    ScriptSink sink;
    Speaker speaker(m_synthesizer, sink, m_writer);
    speaker.speak({"params", "text", {{"", {{"m", 0}}, 0}}, {}});
    ASSERT_TRUE(waitFor("702 END"));
    EXPECT_EQ(output(), "701 BEGIN\n700-m\n700 INDEX MARK\n702 END\n");
    EXPECT_EQ(sink.m_log, "mark\nplay 800\n");
}

TEST_F(SpeakerTest, AMessagesLeadingSilenceIsNotPlayedUpToALimit)
{
    RecordingSink sink;
    Speaker speaker(m_synthesizer, sink, m_writer);
    // 2000 samples of silence before the sound: the first 1600 (100 ms) are left out, and the
    // second piece's silence is kept, since the message has begun.
    speaker.speak({"params", "text", {piece("<speak>QUIET</speak>"), piece("<speak>QUIET</speak>")}, {}});
    ASSERT_TRUE(waitFor("702 END"));
    const auto samples = sink.samples();
    ASSERT_EQ(samples.size(), 400u + 320u + 2000u + 320u);
    EXPECT_EQ(samples[399], 0);
    EXPECT_EQ(samples[400], 1000);
    EXPECT_EQ(samples[720], 0);
}

} // namespace
} // namespace tavimar::sdmodule::test
