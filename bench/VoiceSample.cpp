// SPDX-License-Identifier: GPL-3.0-or-later
// Speaks one sentence with each named voice through libmsc.so, writes each as a WAV file
// and prints its duration, loudness and median pitch, to check by ear and by number that
// the voices differ as their descriptions say.
//
// Usage: libmsc_voice_sample OUT_DIR [voice ...]   (default: xiaoyan vils vinn)

#include "libmsc/MscLibrary.h"
#include "tests/support/PitchEstimate.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The same rate serves the requested audio, the WAV header, the durations, the pitch estimate and
// the gaps between voices.
constexpr int kRate = 16000;

// Little-endian, low byte first.
void put16(std::ofstream& out, uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
        static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.write(b, 4);
}

// Writes a fixed 44-byte header for 16-bit mono PCM at kRate, then the samples one at a time. If
// the file fails to open, the stream stays failed and the result is false.
bool writeWav(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // 36 is the number of header bytes after the RIFF tag and this size field (44 - 8).
    put32(out, 36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    // Byte rate is 16000 samples × 2 bytes = 32000 per second. The block align below is 2 bytes
    // per mono sample.
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    out.flush();
    return !out.fail();
}

// Maps a voice name to the engine named in the session parameters. Any name not listed falls
// through to vivi21.
const char* engineOf(const std::string& voice)
{
    if (voice == "xiaoyan" || voice == "xiaoyu")
        return "intp65";
    if (voice == "Catherine" || voice == "henry")
        return "intp65_en";
    return "vivi21";
}

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 on a usage error and with 1 when the library fails.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [voice ...]\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    // Every argument after OUT_DIR is taken as a voice name.
    std::vector<std::string> voices(argv + 2, argv + argc);
    if (voices.empty())
        voices = {"xiaoyan", "vils", "vinn"};

    const auto loaded = loadMscExports(MSC_LIBRARY_PATH);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error.message().c_str());
        return 1;
    }
    const MscExports& lib = *loaded;
    if (lib.init("server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048") != MSC_OK) {
        std::fprintf(stderr, "QTTSInit failed\n");
        return 1;
    }

    const std::string chinese = "今天天气很好，我们一起去公园散步吧。";
    const std::string english = "The weather is lovely today, let us take a walk in the park.";
    std::vector<int16_t> all;
    std::printf("%-10s %8s %9s %9s  %s\n", "voice", "seconds", "RMS dBFS", "pitch Hz", "file");
    for (const std::string& voice : voices) {
        // viterry gets the English sentence but, not being listed in engineOf, the vivi21 engine.
        const bool isEnglish = voice == "Catherine" || voice == "henry" || voice == "viterry";
        const std::string& text = isEnglish ? english : chinese;
        const std::string params = std::string("ssm=1,ent=") + engineOf(voice) + ",vcn=" + voice
            + ",spd=5,vol=8,ttp=text,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000";
        int status = -1;
        const char* id = lib.begin(params.c_str(), &status);
        // A refused voice is reported and skipped: it gets no file of its own and adds nothing to
        // voices.wav.
        if (!id) {
            std::fprintf(stderr, "%s: session refused (%d)\n", voice.c_str(), status);
            continue;
        }
        const std::string sessionId = id;
        lib.put(sessionId.c_str(), text.data(), static_cast<unsigned>(text.size()), "");
        std::vector<int16_t> samples;
        int synth = 0;
        while (synth != MSC_SYNTH_COMPLETE) {
            unsigned int length = 0;
            int error = 0;
            const void* chunk = lib.get(sessionId.c_str(), &length, &synth, &error);
            if (chunk && length) {
                // Each chunk is read as 16-bit samples in native byte order. length / 2 drops a
                // trailing odd byte.
                const auto* p = static_cast<const int16_t*>(chunk);
                samples.insert(samples.end(), p, p + length / 2);
            }
            // Checked after the append, so audio returned together with an error is kept before
            // the loop stops.
            if (error != MSC_OK)
                break;
        }
        lib.end(sessionId.c_str(), "");

        double sum = 0;
        for (int16_t s : samples)
            sum += static_cast<double>(s) * s;
        // Root mean square scaled so that full scale is 1. Samples all at ±16384 give 0.5, which
        // prints as about -6.0 dBFS.
        const double rms = samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
        const std::string path = outDir + "/" + voice + ".wav";
        writeWav(path, samples);
        // -999 marks a voice with no audio or pure silence, where the logarithm is undefined.
        std::printf("%-10s %8.2f %9.1f %9.0f  %s\n", voice.c_str(), static_cast<double>(samples.size()) / kRate,
            rms > 0 ? 20 * std::log10(rms) : -999.0, medianPitch(samples, kRate), path.c_str());
        all.insert(all.end(), samples.begin(), samples.end());
        // kRate / 2 zero samples make half a second of silence between voices.
        all.insert(all.end(), kRate / 2, 0);
    }
    // Written even when every voice failed, in which case it holds an empty data chunk.
    writeWav(outDir + "/voices.wav", all);
    std::printf("all voices one after another: %s/voices.wav\n", outDir.c_str());
    lib.fini();
    return 0;
}
