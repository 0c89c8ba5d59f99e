#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SRC_STATE_tag;

namespace tavimar::msc {

// Turns the engine's 22050 Hz samples into the session's 16-bit output: volume with
// headroom, an optional quiet background bed, an anti-alias low-pass, then libsamplerate.
// One per session, used by the engine thread only.
class AudioPipeline {
public:
    static constexpr int kEngineRate = 22050;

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
    struct Biquad {
        float b0, b1, b2, a1, a2;
        float z1 = 0, z2 = 0;
        float process(float x);
    };

    void convert(const float* in, long frames, bool last, std::vector<int16_t>& out);

    int m_outputRate;
    float m_gain;
    bool m_background;
    double m_bedPhase = 0;
    std::array<Biquad, 4> m_lowPass;
    SRC_STATE_tag* m_converter = nullptr;
    std::vector<float> m_in;
    std::vector<float> m_out;
};

} // namespace tavimar::msc
