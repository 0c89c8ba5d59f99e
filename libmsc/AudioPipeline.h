// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace tavimar::msc {

// Turns the engine's 22050 Hz samples into the session's 16-bit output: volume with
// headroom, an optional quiet background bed, then a band-limited resampler whose filter
// also keeps what lies above the output's Nyquist frequency from folding back.
// One per session, used by its one reader at a time.
class AudioPipeline {
public:
    static constexpr int kEngineRate = 22050;
    // At most this many output samples come out of finish() beyond what the input converts to.
    static constexpr size_t kMaxHeldSamples = 512;

    AudioPipeline(int outputRate, int volume, bool background);
    ~AudioPipeline();
    AudioPipeline(const AudioPipeline&) = delete;
    AudioPipeline& operator=(const AudioPipeline&) = delete;

    bool valid() const { return m_converter != nullptr; }
    int outputRate() const { return m_outputRate; }

    // Appends the converted samples to out.
    void push(std::span<const int16_t> samples, std::vector<int16_t>& out);
    // Flushes what the converter holds back and readies it for the next text.
    void finish(std::vector<int16_t>& out);

private:
    // in: floats with the bed, 16-bit samples without (the converter's input type).
    void convert(const void* in, size_t frames, std::vector<int16_t>& out);
    void flush(std::vector<int16_t>& out);
    // One call of the converter; what it makes (at most room) is appended to out.
    bool step(const void* in, size_t frames, size_t* taken, size_t room, size_t& made, std::vector<int16_t>& out);
    void append(size_t count, std::vector<int16_t>& out) const;

    int m_outputRate;
    float m_gain;
    bool m_background;
    double m_bedPhase = 0;
    soxr* m_converter = nullptr;
    std::vector<float> m_in;
    std::vector<float> m_out;
};

} // namespace tavimar::msc
