// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test: how fast libopus encodes speech, and how near the decoded speech stays to it, for
// each application and encoder effort (complexity) at one bit rate, on one thread; and how
// near a compressed audiobook stays to the WAV of the same text. Built and run by run.sh.
//   opus-settings sweep SPEECH.wav [KBPS]
//   opus-settings compare SPEECH.wav ENCODED.(opus|ogg|mp3|flac)
// Quality: the signal-to-noise ratio of the whole and per 32 ms frame (segmental), and the
// log-spectral distance: the root mean square difference of the two spectra in dB, frame by
// frame over the frames with speech, each spectrum floored 50 dB below its peak.
#include <opus/opus.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

std::vector<short> load(const char* path, int* rate)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(path, SFM_READ, &info);
    if (!sf) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<short> all;
    std::vector<short> buffer(65536);
    sf_count_t n = 0;
    while ((n = sf_read_short(sf, buffer.data(), static_cast<sf_count_t>(buffer.size()))) > 0)
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    *rate = info.samplerate;
    sf_close(sf);
    return all;
}

void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t j = 0; j < len / 2; ++j) {
                const auto u = a[i + j];
                const auto v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

struct Quality {
    double snr = 0;
    double segmentalSnr = 0;
    double lsd = 0;
};

// Fed the speech and what is heard of it side by side, a block at a time, so a whole book
// fits in memory.
class QualityMeter {
public:
    QualityMeter() : m_window(kN)
    {
        for (std::size_t i = 0; i < kN; ++i)
            m_window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kN);
    }

    void add(const short* speech, const short* heard, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            m_signal += double(speech[i]) * speech[i];
            m_noise += (double(speech[i]) - heard[i]) * (double(speech[i]) - heard[i]);
            m_a.push_back(speech[i]);
            m_b.push_back(heard[i]);
            if (m_a.size() == kN) {
                frame();
                m_a.erase(m_a.begin(), m_a.begin() + kN / 2);
                m_b.erase(m_b.begin(), m_b.begin() + kN / 2);
            }
        }
    }

    Quality result() const
    {
        const double frames = static_cast<double>(std::max<std::size_t>(m_frames, 1));
        return {10 * std::log10(m_signal / std::max(m_noise, 1.0)), m_segmentalSnr / frames, m_lsd / frames};
    }

private:
    static constexpr std::size_t kN = 512; // 32 ms at 16 kHz, hopped by half

    void frame()
    {
        double s = 0;
        double e = 0;
        std::vector<std::complex<double>> a(kN), b(kN);
        for (std::size_t k = 0; k < kN; ++k) {
            s += double(m_a[k]) * m_a[k];
            e += (double(m_a[k]) - m_b[k]) * (double(m_a[k]) - m_b[k]);
            a[k] = m_a[k] * m_window[k];
            b[k] = m_b[k] * m_window[k];
        }
        if (s / kN < 100.0 * 100.0) // a pause
            return;
        m_segmentalSnr += 10 * std::log10(s / std::max(e, 1.0));
        fft(a);
        fft(b);
        double peak = 0;
        for (std::size_t k = 1; k < kN / 2; ++k)
            peak = std::max(peak, std::norm(a[k]));
        double sum = 0;
        for (std::size_t k = 1; k < kN / 2; ++k) {
            const double d = 10 * std::log10(std::max(std::norm(a[k]), peak * 1e-5) / std::max(std::norm(b[k]), peak * 1e-5));
            sum += d * d;
        }
        m_lsd += std::sqrt(sum / (kN / 2 - 1));
        ++m_frames;
    }

    std::vector<double> m_window;
    std::vector<short> m_a;
    std::vector<short> m_b;
    double m_signal = 0;
    double m_noise = 0;
    double m_segmentalSnr = 0;
    double m_lsd = 0;
    std::size_t m_frames = 0;
};

Quality quality(const std::vector<short>& speech, std::vector<short> heard)
{
    heard.resize(speech.size());
    QualityMeter meter;
    meter.add(speech.data(), heard.data(), speech.size());
    return meter.result();
}

int sweep(const char* path, int kbps)
{
    int rate = 0;
    const std::vector<short> speech = load(path, &rate);
    const int frame = rate / 50;
    const double seconds = static_cast<double>(speech.size()) / rate;
    std::printf("%.0f s of speech, %d Hz, %d kbit/s, 20 ms frames\n", seconds, rate, kbps);
    std::printf("%-6s %-10s %12s %10s %9s %11s %9s\n", "APP", "COMPLEXITY", "REAL TIME", "KBIT/S", "SNR", "SEG. SNR", "LSD");
    for (int application : {OPUS_APPLICATION_VOIP, OPUS_APPLICATION_AUDIO, OPUS_APPLICATION_RESTRICTED_LOWDELAY}) {
        for (int complexity = 0; complexity <= 10; ++complexity) {
            int status = 0;
            OpusEncoder* encoder = opus_encoder_create(rate, 1, application, &status);
            opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kbps * 1000));
            opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(complexity));
            opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
            int lookahead = 0;
            opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));
            std::vector<short> input = speech;
            input.resize((speech.size() + static_cast<std::size_t>(lookahead) + 2 * frame) / frame * frame, 0);
            std::vector<std::vector<unsigned char>> packets;
            std::vector<unsigned char> packet(4000);
            std::size_t bytes = 0;
            const auto begin = std::chrono::steady_clock::now();
            for (std::size_t at = 0; at + frame <= input.size(); at += frame) {
                const int n = opus_encode(encoder, input.data() + at, frame, packet.data(), static_cast<opus_int32>(packet.size()));
                packets.emplace_back(packet.begin(), packet.begin() + std::max(n, 0));
                bytes += static_cast<std::size_t>(std::max(n, 0));
            }
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            opus_encoder_destroy(encoder);
            OpusDecoder* decoder = opus_decoder_create(rate, 1, &status);
            std::vector<short> heard;
            std::vector<short> pcm(5760);
            for (const auto& p : packets) {
                const int n = opus_decode(decoder, p.data(), static_cast<opus_int32>(p.size()), pcm.data(), 5760, 0);
                heard.insert(heard.end(), pcm.begin(), pcm.begin() + std::max(n, 0));
            }
            opus_decoder_destroy(decoder);
            heard.erase(heard.begin(), heard.begin() + lookahead);
            const Quality q = quality(speech, heard);
            std::printf("%-6s %-10d %11.0fx %10.1f %6.1f dB %8.1f dB %6.2f dB\n", application == OPUS_APPLICATION_VOIP ? "voip" : application == OPUS_APPLICATION_AUDIO ? "audio" : "lowdel",
                complexity, seconds / spent, static_cast<double>(bytes) * 8 / seconds / 1000, q.snr, q.segmentalSnr, q.lsd);
        }
    }
    return 0;
}

int compare(const char* speechPath, const char* encodedPath)
{
    SF_INFO speechInfo{};
    SF_INFO heardInfo{};
    SNDFILE* speech = sf_open(speechPath, SFM_READ, &speechInfo);
    SNDFILE* heard = sf_open(encodedPath, SFM_READ, &heardInfo);
    if (!speech || !heard) {
        std::fprintf(stderr, "cannot read %s\n", speech ? encodedPath : speechPath);
        return 1;
    }
    QualityMeter meter;
    std::vector<short> a(65536);
    std::vector<short> b(65536);
    long long speechSamples = 0;
    long long heardSamples = 0;
    sf_count_t n = 0;
    while ((n = sf_read_short(speech, a.data(), static_cast<sf_count_t>(a.size()))) > 0) {
        const sf_count_t m = sf_read_short(heard, b.data(), n);
        std::fill(b.begin() + std::max<sf_count_t>(m, 0), b.begin() + n, 0);
        meter.add(a.data(), b.data(), static_cast<std::size_t>(n));
        speechSamples += n;
        heardSamples += std::max<sf_count_t>(m, 0);
    }
    while ((n = sf_read_short(heard, b.data(), static_cast<sf_count_t>(b.size()))) > 0)
        heardSamples += n;
    sf_close(speech);
    sf_close(heard);
    const Quality q = meter.result();
    std::printf("%lld samples of %lld (%+lld), SNR %.1f dB, segmental SNR %.1f dB, log-spectral distance %.2f dB\n",
        heardSamples, speechSamples, heardSamples - speechSamples, q.snr, q.segmentalSnr, q.lsd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sweep" && argc >= 3)
        return sweep(argv[2], argc > 3 ? std::atoi(argv[3]) : 32);
    if (mode == "compare" && argc == 4)
        return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s sweep SPEECH.wav [KBPS] | compare SPEECH.wav ENCODED\n", argv[0]);
    return 2;
}
