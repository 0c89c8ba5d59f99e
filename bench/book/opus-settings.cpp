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

Quality quality(const std::vector<short>& speech, std::vector<short> heard)
{
    heard.resize(speech.size());
    const std::size_t n = 512;
    std::vector<double> window(n);
    for (std::size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < speech.size(); ++i) {
        signal += double(speech[i]) * speech[i];
        noise += (double(speech[i]) - heard[i]) * (double(speech[i]) - heard[i]);
    }
    Quality q;
    q.snr = 10 * std::log10(signal / std::max(noise, 1.0));
    std::size_t frames = 0;
    for (std::size_t at = 0; at + n <= speech.size(); at += n / 2) {
        double s = 0;
        double e = 0;
        std::vector<std::complex<double>> a(n), b(n);
        for (std::size_t k = 0; k < n; ++k) {
            s += double(speech[at + k]) * speech[at + k];
            e += (double(speech[at + k]) - heard[at + k]) * (double(speech[at + k]) - heard[at + k]);
            a[k] = speech[at + k] * window[k];
            b[k] = heard[at + k] * window[k];
        }
        if (s / n < 100.0 * 100.0) // a pause
            continue;
        q.segmentalSnr += 10 * std::log10(s / std::max(e, 1.0));
        fft(a);
        fft(b);
        double peak = 0;
        for (std::size_t k = 1; k < n / 2; ++k)
            peak = std::max(peak, std::norm(a[k]));
        double sum = 0;
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double d = 10 * std::log10(std::max(std::norm(a[k]), peak * 1e-5) / std::max(std::norm(b[k]), peak * 1e-5));
            sum += d * d;
        }
        q.lsd += std::sqrt(sum / (n / 2 - 1));
        ++frames;
    }
    q.segmentalSnr /= static_cast<double>(std::max<std::size_t>(frames, 1));
    q.lsd /= static_cast<double>(std::max<std::size_t>(frames, 1));
    return q;
}

int sweep(const char* path, int kbps)
{
    int rate = 0;
    const std::vector<short> speech = load(path, &rate);
    const int frame = rate / 50;
    const double seconds = static_cast<double>(speech.size()) / rate;
    std::printf("%.0f s of speech, %d Hz, %d kbit/s, 20 ms frames\n", seconds, rate, kbps);
    std::printf("%-6s %-10s %12s %10s %9s %11s %9s\n", "APP", "COMPLEXITY", "REAL TIME", "KBIT/S", "SNR", "SEG. SNR", "LSD");
    for (int application : {OPUS_APPLICATION_VOIP, OPUS_APPLICATION_AUDIO}) {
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
            std::printf("%-6s %-10d %11.0fx %10.1f %6.1f dB %8.1f dB %6.2f dB\n", application == OPUS_APPLICATION_VOIP ? "voip" : "audio",
                complexity, seconds / spent, static_cast<double>(bytes) * 8 / seconds / 1000, q.snr, q.segmentalSnr, q.lsd);
        }
    }
    return 0;
}

int compare(const char* speechPath, const char* encodedPath)
{
    int rate = 0;
    int encodedRate = 0;
    const std::vector<short> speech = load(speechPath, &rate);
    const std::vector<short> heard = load(encodedPath, &encodedRate);
    const Quality q = quality(speech, heard);
    std::printf("%zu samples of %zu (%+ld), SNR %.1f dB, segmental SNR %.1f dB, log-spectral distance %.2f dB\n", heard.size(),
        speech.size(), static_cast<long>(heard.size()) - static_cast<long>(speech.size()), q.snr, q.segmentalSnr, q.lsd);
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
