#include "AudioPipeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <samplerate.h>

namespace tavimar::msc {

namespace {

// espeak-ng peaks reach 0.995 of full scale, and the filter rings a little above its input.
constexpr float kHeadroom = 0.8f;
constexpr float kBedLevel = 0.025f;

// Linear interpolation costs a tenth of the fastest sinc converter, which would take five
// times as long as espeak-ng itself; the low-pass in front does the anti-aliasing instead.
constexpr int kConverterType = SRC_LINEAR;

} // namespace

float AudioPipeline::Biquad::process(float x)
{
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

AudioPipeline::AudioPipeline(int outputRate, int volume, bool background)
    : m_outputRate(outputRate)
    , m_gain(kHeadroom * static_cast<float>(std::clamp(volume, 0, 10)) / 10.0f)
    , m_background(background)
{
    // Eighth-order Butterworth as four biquads, cut off at 40% of the output rate.
    const double cutoff = 0.4 * outputRate;
    const double w0 = 2.0 * std::numbers::pi * cutoff / kEngineRate;
    const double cosw = std::cos(w0);
    const double sinw = std::sin(w0);
    for (size_t k = 0; k < m_lowPass.size(); ++k) {
        const double q = 1.0 / (2.0 * std::cos(std::numbers::pi * (2.0 * k + 1.0) / 16.0));
        const double alpha = sinw / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad& f = m_lowPass[k];
        f.b0 = static_cast<float>((1.0 - cosw) / 2.0 / a0);
        f.b1 = static_cast<float>((1.0 - cosw) / a0);
        f.b2 = f.b0;
        f.a1 = static_cast<float>(-2.0 * cosw / a0);
        f.a2 = static_cast<float>((1.0 - alpha) / a0);
    }

    int error = 0;
    m_converter = src_new(kConverterType, 1, &error);
}

AudioPipeline::~AudioPipeline()
{
    if (m_converter)
        src_delete(m_converter);
}

void AudioPipeline::push(std::span<const int16_t> samples, std::vector<int16_t>& out)
{
    if (!m_converter || samples.empty())
        return;
    m_in.resize(samples.size());
    constexpr double kStep = 2.0 * std::numbers::pi / kEngineRate;
    for (size_t i = 0; i < samples.size(); ++i) {
        float x = static_cast<float>(samples[i]) / 32768.0f;
        if (m_background) {
            // A soft open fifth swelling every eight seconds, well under the voice.
            const double t = m_bedPhase;
            const double swell = 0.6 + 0.4 * std::sin(t * 0.125);
            x += static_cast<float>(kBedLevel * swell
                * (0.5 * std::sin(t * 110.0) + 0.3 * std::sin(t * 165.0) + 0.2 * std::sin(t * 220.0)));
            m_bedPhase += kStep;
            if (m_bedPhase > 16.0 * 2.0 * std::numbers::pi)
                m_bedPhase -= 16.0 * 2.0 * std::numbers::pi; // keeps every partial's phase whole
        }
        x *= m_gain;
        for (Biquad& f : m_lowPass)
            x = f.process(x);
        m_in[i] = x;
    }
    convert(m_in.data(), static_cast<long>(m_in.size()), false, out);
}

void AudioPipeline::finish(std::vector<int16_t>& out)
{
    if (!m_converter)
        return;
    convert(nullptr, 0, true, out);
    src_reset(m_converter);
    for (Biquad& f : m_lowPass)
        f.z1 = f.z2 = 0;
}

void AudioPipeline::convert(const float* in, long frames, bool last, std::vector<int16_t>& out)
{
    const double ratio = static_cast<double>(m_outputRate) / kEngineRate;
    m_out.resize(static_cast<size_t>(frames * ratio) + 64);
    static const float kNoInput = 0.0f; // the converter wants a pointer even when flushing
    long used = 0;
    while (true) {
        SRC_DATA data{};
        data.data_in = in ? in + used : &kNoInput;
        data.input_frames = frames - used;
        data.data_out = m_out.data();
        data.output_frames = static_cast<long>(m_out.size());
        data.src_ratio = ratio;
        data.end_of_input = last ? 1 : 0;
        if (src_process(m_converter, &data) != 0)
            return;
        for (long i = 0; i < data.output_frames_gen; ++i) {
            const float v = std::clamp(m_out[static_cast<size_t>(i)], -1.0f, 32767.0f / 32768.0f);
            out.push_back(static_cast<int16_t>(std::lrint(v * 32768.0f)));
        }
        used += data.input_frames_used;
        if (used >= frames && data.output_frames_gen == 0)
            return;
        if (used >= frames && !last)
            return;
    }
}

} // namespace tavimar::msc
