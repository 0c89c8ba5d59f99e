// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/EspeakEngine.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace tavimar::msc {

namespace {

// espeak-ng 1.51 hangs in espeak_Terminate after a second espeak_Initialize, so it is
// initialised once per process and kept; a later QTTSInit reuses it.
std::mutex g_initMutex;
bool g_initialised = false;

// The sink of the synthesis under way; only the engine thread touches it.
const SampleSink* g_activeSink = nullptr;

int synthCallback(short* samples, int count, espeak_EVENT*)
{
    if (!g_activeSink)
        return 1;
    if (samples && count > 0) {
        if (!(*g_activeSink)(std::span<const int16_t>(samples, static_cast<size_t>(count))))
            return 1;
    }
    return 0;
}

} // namespace

bool EspeakEngine::start()
{
    {
        std::lock_guard lock(g_initMutex);
        if (!g_initialised) {
            // DONT_EXIT: without it espeak-ng ends the whole process when its data is missing.
            const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
            if (rate <= 0)
                return false;
            g_initialised = true;
        }
    }
    espeak_SetSynthCallback(synthCallback);
    m_currentVoice.clear();
    if (espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK)
        return false;
    // The first voice loads and syntheses each cost several milliseconds; pay them
    // here rather than in front of the caller's first request.
    const SampleSink discard = [](std::span<const int16_t>) { return true; };
    for (const char* voice : {"cmn-latn-pinyin+f3", "en-us+f3"}) {
        SynthRequest warmUp;
        warmUp.voice = voice;
        warmUp.text = "\xE4\xBD\xA0\xE5\xA5\xBD hello";
        synthesize(warmUp, discard);
    }
    // The worker's piece processes start from this state, and most pieces are Mandarin:
    // with its dictionary loaded they need not load it again. (A Mandarin synthesis last
    // would leave a faint tail in front of the next one.)
    if (espeak_SetVoiceByName("cmn-latn-pinyin+f3") == EE_OK)
        m_currentVoice = "cmn-latn-pinyin+f3";
    return true;
}

SynthOutcome EspeakEngine::synthesize(const SynthRequest& request, const SampleSink& sink)
{
    if (request.voice != m_currentVoice) {
        if (espeak_SetVoiceByName(request.voice.c_str()) != EE_OK) {
            m_currentVoice.clear();
            return SynthOutcome::Failed;
        }
        m_currentVoice = request.voice;
    }
    espeak_SetParameter(espeakRATE, request.rateWpm, 0);
    espeak_SetParameter(espeakPITCH, request.pitch, 0);
    espeak_SetParameter(espeakRANGE, request.range, 0);
    // Volume is applied by the library, where it has headroom.
    espeak_SetParameter(espeakVOLUME, 100, 0);

    unsigned flags = espeakCHARS_UTF8;
    if (request.ssml)
        flags |= espeakSSML;
    if (request.endPause)
        flags |= espeakENDPAUSE;

    g_activeSink = &sink;
    const espeak_ERROR result = espeak_Synth(request.text.c_str(), request.text.size() + 1, 0, POS_CHARACTER, 0,
        flags, nullptr, nullptr);
    g_activeSink = nullptr;
    // SSML may switch voices on its own.
    if (request.ssml)
        m_currentVoice.clear();
    return result == EE_OK ? SynthOutcome::Done : SynthOutcome::Failed;
}

} // namespace tavimar::msc
