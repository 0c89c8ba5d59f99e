// SPDX-License-Identifier: GPL-3.0-or-later
// The Opus encoder over long audio, cut into segments encoded at once: the bytes do not depend
// on the threads or on how the audio arrived, and the joins between segments cannot be heard
// (no frame of the decoded audio strays from the original).

#include "say/OggOpusWriter.h"
#include "tests/say/OpusStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tavimar::say {
namespace {

using namespace saytest;

constexpr int kRate = 16000;

// A voice-like sound: a gliding pitch with its harmonics, in syllables; with pauses, a silent
// 0.3 s after every 6.5 s of sound.
std::vector<short> voiceLike(double seconds, bool pauses)
{
    std::vector<short> out(static_cast<std::size_t>(seconds * kRate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (pauses && std::fmod(t, 6.8) >= 6.5)
            continue;
        phase += 2 * std::numbers::pi * (150 + 30 * std::sin(2 * std::numbers::pi * 0.7 * t)) / kRate;
        double v = 0;
        for (int h = 1; h <= 15; ++h)
            v += std::sin(h * phase) / h;
        out[i] = static_cast<short>(4000 * v * (0.3 + 0.7 * std::abs(std::sin(2 * std::numbers::pi * 2 * t))));
    }
    return out;
}

// The file that threads and chunks of bytes make of the audio.
std::string encoded(const std::filesystem::path& path, const std::vector<short>& audio, unsigned threads, std::size_t chunk,
    int kbps)
{
    OutputFile file;
    std::string error;
    EXPECT_TRUE(file.open(path.string(), &error)) << error;
    OggOpusWriter writer(file, threads);
    EncoderSettings settings;
    settings.format = AudioFormat::Opus;
    settings.title = "长篇";
    settings.bitrate = kbps;
    EXPECT_TRUE(writer.start(settings, &error)) << error;
    std::vector<std::uint8_t> bytes;
    for (short s : audio) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        EXPECT_TRUE(writer.write(bytes.data() + at, std::min(chunk, bytes.size() - at), &error)) << error;
    EXPECT_TRUE(writer.finish(&error)) << error;
    return readAll(path);
}

class OggOpusWriterTest : public TempFolderTest {};

TEST_F(OggOpusWriterTest, SegmentsJoinUnheardAndTheBytesDependOnTheAudioAlone)
{
    struct Case {
        const char* name;
        double seconds;
        bool pauses; // cut at a silent frame; without, at the longest a segment may be
        int kbps;    // the speech coder below kTransformFromKbps, the transform coder from there on
    };
    for (const Case& c : {Case{"pauses, speech coder", 100, true, 32}, Case{"no pause, speech coder", 75, false, 32},
             Case{"pauses, transform coder", 100, true, 48}, Case{"no pause, transform coder", 75, false, 48}}) {
        const std::vector<short> audio = voiceLike(c.seconds, c.pauses);
        const std::string one = encoded(dir / "one.opus", audio, 1, 4001, c.kbps);
        EXPECT_TRUE(encoded(dir / "three.opus", audio, 3, 999, c.kbps) == one) << c.name;
        EXPECT_TRUE(encoded(dir / "two.opus", audio, 2, audio.size() * 2, c.kbps) == one) << c.name;

        const OpusStream o = opusStream(one);
        ASSERT_TRUE(o.ok) << c.name;
        ASSERT_EQ(o.samples.size(), audio.size()) << c.name;
        // Each 20 ms frame's signal-to-noise ratio, and the whole's.
        const std::size_t frame = kRate / 50;
        std::vector<double> snr;
        double signal = 0;
        double noise = 0;
        for (std::size_t f = 0; f + frame <= audio.size(); f += frame) {
            double s = 0;
            double n = 0;
            for (std::size_t i = f; i < f + frame; ++i) {
                s += double(audio[i]) * audio[i];
                n += (audio[i] - o.samples[i]) * double(audio[i] - o.samples[i]);
            }
            signal += s;
            noise += n;
            snr.push_back(s > frame * 500.0 * 500.0 ? 10 * std::log10(s / std::max(n, 1.0)) : 100);
        }
        EXPECT_GT(10 * std::log10(signal / noise), 10.0) << c.name;
        EXPECT_GT(*std::min_element(snr.begin(), snr.end()), 0.0) << c.name << ": a frame strays from the original";
        if (!c.pauses) {
            // Where the segment was cut, mid-sound: the frames there are as close to the
            // original as those around (an encoder started cold is 10 to 15 dB further off).
            const std::size_t cut = 2 * OggOpusWriter::kSegmentFrames;
            std::vector<double> around(snr.begin() + cut - 50, snr.begin() + cut + 50);
            std::nth_element(around.begin(), around.begin() + 50, around.end());
            const double atCut = *std::min_element(snr.begin() + cut - 3, snr.begin() + cut + 5);
            EXPECT_GT(atCut, around[50] - 6) << "the join shows";
        }
    }
}

} // namespace
} // namespace tavimar::say
