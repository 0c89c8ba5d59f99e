// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/AudioPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavimar::msc {
namespace {

std::vector<int16_t> tone(double frequency, double amplitude, size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(std::lrint(32767 * amplitude * std::sin(2 * std::numbers::pi * frequency * i / 22050.0)));
    return samples;
}

// Feeds the samples in the engine's block size, as the engine thread does.
std::vector<int16_t> run(AudioPipeline& pipeline, const std::vector<int16_t>& in)
{
    std::vector<int16_t> out;
    for (size_t i = 0; i < in.size(); i += 1081)
        pipeline.push(std::span(in).subspan(i, std::min<size_t>(1081, in.size() - i)), out);
    pipeline.finish(out);
    return out;
}

double rms(const std::vector<int16_t>& s, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return s.size() > from ? std::sqrt(sum / static_cast<double>(s.size() - from)) / 32768.0 : 0.0;
}

int peak(const std::vector<int16_t>& s)
{
    int p = 0;
    for (int16_t v : s)
        p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

class AudioPipelineRateTest : public testing::TestWithParam<int> {};

TEST_P(AudioPipelineRateTest, KeepsTheDurationAtTheOutputRate)
{
    AudioPipeline pipeline(GetParam(), 10, false);
    ASSERT_TRUE(pipeline.valid());
    const auto out = run(pipeline, tone(300, 0.5, 22050 * 2));
    EXPECT_NEAR(static_cast<double>(out.size()), 2.0 * GetParam(), 3.0);

    // A second text through the same session's pipeline starts afresh.
    const auto again = run(pipeline, tone(300, 0.5, 22050));
    EXPECT_NEAR(static_cast<double>(again.size()), 1.0 * GetParam(), 3.0);
}

TEST_P(AudioPipelineRateTest, LoudestVoiceDoesNotClip)
{
    // A voiced sound with strong harmonics near the cut-off, peaking where espeak-ng's
    // loudest samples do; removing harmonics raises the peaks of what is left.
    std::vector<double> wave(22050);
    double maxAbs = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = 2 * std::numbers::pi * 700 * static_cast<double>(i) / 22050.0;
        wave[i] = std::sin(t) + 0.7 * std::sin(2 * t + 0.5) + 0.6 * std::sin(3 * t + 1.0) + 0.5 * std::sin(5 * t + 2.0)
            + 0.4 * std::sin(7 * t);
        maxAbs = std::max(maxAbs, std::abs(wave[i]));
    }
    std::vector<int16_t> loud(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        loud[i] = static_cast<int16_t>(std::lrint(wave[i] / maxAbs * 0.995 * 32767));

    AudioPipeline pipeline(GetParam(), 10, true);
    const auto out = run(pipeline, loud);
    EXPECT_LT(peak(out), 32767);
    EXPECT_GT(peak(out), 16000);
}

TEST_P(AudioPipelineRateTest, PassesSpeechBandAndStopsWhatWouldAlias)
{
    const int rate = GetParam();
    AudioPipeline pass(rate, 10, false);
    // A tone above the output's Nyquist frequency folds back into the speech band
    // unless it is filtered out first.
    AudioPipeline stop(rate, 10, false);
    const double passed = rms(run(pass, tone(1000, 0.5, 22050)), 200);
    const double aliased = rms(run(stop, tone(rate * 0.62, 0.5, 22050)), 200);
    EXPECT_NEAR(passed, 0.5 * 0.8 / std::sqrt(2.0), 0.03);
    EXPECT_LT(20 * std::log10(aliased / passed), -20.0);
}

TEST_P(AudioPipelineRateTest, TheLastPushAndFinishFitTheSessionsMargin)
{
    // The session sizes its chunks on this bound: after a stretch of audio, the last push and
    // the finish give at most that push's length at the output rate plus kMaxHeldSamples.
    const double ratio = GetParam() / 22050.0;
    for (size_t last : {1u, 37u, 1081u, 4410u}) {
        AudioPipeline pipeline(GetParam(), 10, false);
        std::vector<int16_t> before;
        pipeline.push(tone(300, 0.5, 22050), before);
        std::vector<int16_t> end;
        pipeline.push(tone(300, 0.5, last), end);
        pipeline.finish(end);
        EXPECT_LE(static_cast<double>(end.size()), last * ratio + AudioPipeline::kMaxHeldSamples) << last;
        EXPECT_NEAR(static_cast<double>(before.size() + end.size()), (22050 + last) * ratio, 2.0) << last;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioPipelineRateTest, testing::Values(8000, 16000));

TEST(AudioPipelineTest, VolumeScalesAndZeroIsSilent)
{
    const auto in = tone(500, 0.8, 22050);
    std::vector<double> levels;
    for (int volume : {0, 3, 8, 10}) {
        AudioPipeline pipeline(16000, volume, true);
        levels.push_back(rms(run(pipeline, in)));
    }
    EXPECT_EQ(levels[0], 0.0);
    EXPECT_LT(levels[1], levels[2]);
    EXPECT_LT(levels[2], levels[3]);
    EXPECT_NEAR(levels[1] / levels[3], 0.3, 0.02);
}

TEST(AudioPipelineTest, BackgroundBedIsQuietButPresentUnderSilence)
{
    const std::vector<int16_t> silence(22050 * 2, 0);
    AudioPipeline without(16000, 8, false);
    AudioPipeline with(16000, 8, true);
    EXPECT_EQ(peak(run(without, silence)), 0);
    const auto bed = run(with, silence);
    EXPECT_GT(rms(bed), 0.002);
    EXPECT_LT(peak(bed), 0.05 * 32768);
}

} // namespace
} // namespace tavimar::msc
