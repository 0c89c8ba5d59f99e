// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/AudioPipeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <soxr.h>

namespace tavimar::msc {

namespace {

// espeak-ng peaks reach 0.995 of full scale, and the resampler's filter rings a little above its input.
constexpr float kHeadroom = 0.8f;
constexpr float kBedLevel = 0.025f;

// 16-bit precision with the larger roll-off: what lies above the output's Nyquist frequency
// is stopped, speech keeps its band, a minute of audio costs about 15 ms (a small part of
// what espeak-ng itself takes), and the filter holds back only about 20 ms, against 30-65 ms
// for the medium setting. The cubic "quick" setting has no filter and lets tones alias.
constexpr unsigned long kQuality = SOXR_LQ;

} // namespace

AudioPipeline::AudioPipeline(int outputRate, int volume, bool background)
    : m_outputRate(outputRate)
    , m_gain(kHeadroom * static_cast<float>(std::clamp(volume, 0, 10)) / 10.0f)
    , m_background(background)
{
    // Without the bed the converter takes and gives 16-bit samples itself, volume as its
    // input scale, rounding (no dither) and clipping as the float path does, for less work.
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    if (!m_background) {
        io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        io.scale = m_gain;
        io.flags |= SOXR_NO_DITHER;
    }
    const soxr_quality_spec_t quality = soxr_quality_spec(kQuality, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_converter = soxr_create(kEngineRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(m_converter);
        m_converter = nullptr;
    }
}

AudioPipeline::~AudioPipeline()
{
    if (m_converter)
        soxr_delete(m_converter);
}

void AudioPipeline::push(std::span<const int16_t> samples, std::vector<int16_t>& out)
{
    if (!m_converter || samples.empty())
        return;
    if (!m_background) {
        convert(samples.data(), samples.size(), out);
        return;
    }
    m_in.resize(samples.size());
    constexpr double kStep = 2.0 * std::numbers::pi / kEngineRate;
    for (size_t i = 0; i < samples.size(); ++i) {
        float x = static_cast<float>(samples[i]) / 32768.0f;
        // A soft open fifth swelling every eight seconds, well under the voice.
        const double t = m_bedPhase;
        const double swell = 0.6 + 0.4 * std::sin(t * 0.125);
        x += static_cast<float>(kBedLevel * swell
            * (0.5 * std::sin(t * 110.0) + 0.3 * std::sin(t * 165.0) + 0.2 * std::sin(t * 220.0)));
        m_bedPhase += kStep;
        if (m_bedPhase > 16.0 * 2.0 * std::numbers::pi)
            m_bedPhase -= 16.0 * 2.0 * std::numbers::pi; // keeps every partial's phase whole
        m_in[i] = x * m_gain;
    }
    convert(m_in.data(), m_in.size(), out);
}

void AudioPipeline::finish(std::vector<int16_t>& out)
{
    if (!m_converter)
        return;
    flush(out);
    soxr_clear(m_converter);
}

void AudioPipeline::convert(const void* in, size_t frames, std::vector<int16_t>& out)
{
    const size_t sampleSize = m_background ? sizeof(float) : sizeof(int16_t);
    const double ratio = static_cast<double>(m_outputRate) / kEngineRate;
    size_t used = 0;
    while (used < frames) {
        size_t taken = 0;
        size_t made = 0;
        const auto* from = static_cast<const char*>(in) + used * sampleSize;
        const size_t room = static_cast<size_t>(static_cast<double>(frames - used) * ratio) + 64;
        if (!step(from, frames - used, &taken, room, made, out))
            return;
        used += taken;
        if (taken == 0 && made == 0)
            return;
    }
}

void AudioPipeline::flush(std::vector<int16_t>& out)
{
    size_t made = 0;
    // No input: the converter releases what its filter still holds.
    while (step(nullptr, 0, nullptr, 1024, made, out) && made > 0) {
    }
}

bool AudioPipeline::step(const void* in, size_t frames, size_t* taken, size_t room, size_t& made, std::vector<int16_t>& out)
{
    made = 0;
    if (m_background) {
        m_out.resize(room);
        if (soxr_process(m_converter, in, frames, taken, m_out.data(), room, &made))
            return false;
        append(made, out);
        return true;
    }
    // 16-bit out: straight into the caller's vector.
    const size_t start = out.size();
    out.resize(start + room);
    const soxr_error_t error = soxr_process(m_converter, in, frames, taken, out.data() + start, room, &made);
    if (error)
        made = 0;
    out.resize(start + made);
    return !error;
}

void AudioPipeline::append(size_t count, std::vector<int16_t>& out) const
{
    for (size_t i = 0; i < count; ++i) {
        const float v = std::clamp(m_out[i], -1.0f, 32767.0f / 32768.0f);
        out.push_back(static_cast<int16_t>(std::lrint(v * 32768.0f)));
    }
}

} // namespace tavimar::msc
