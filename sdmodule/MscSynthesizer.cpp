// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MscSynthesizer.h"

#include <span>

namespace tavimar::sdmodule {

std::unique_ptr<MscSynthesizer> MscSynthesizer::start(const std::string& libraryPath, const std::string& config,
    std::string* error)
{
    const auto lib = loadMscExports(libraryPath);
    if (!lib) {
        if (error)
            *error = lib.error.message();
        return nullptr;
    }
    const int status = lib->init(config.c_str());
    if (status != MSC_OK) {
        if (error)
            *error = "the speech library cannot start (error " + std::to_string(status) + ")";
        return nullptr;
    }
    return std::unique_ptr<MscSynthesizer>(new MscSynthesizer(*lib));
}

MscSynthesizer::MscSynthesizer(const MscExports& lib)
    : m_lib(lib)
{
}

MscSynthesizer::~MscSynthesizer()
{
    m_lib.fini();
}

std::string MscSynthesizer::synthesize(const std::string& params, const std::string& ssml,
    const AudioChunkHandler& onAudio, const Cancelled& cancelled)
{
    int status = MSC_OK;
    const char* id = m_lib.begin(params.c_str(), &status);
    if (!id || status != MSC_OK)
        return "the library refused the session (error " + std::to_string(status) + ")";
    const std::string session = id;
    std::string error;
    if (const int put = m_lib.put(session.c_str(), ssml.data(), static_cast<unsigned>(ssml.size()), ""); put != MSC_OK) {
        error = "the library refused the text (error " + std::to_string(put) + ")";
    } else {
        int synthStatus = MSC_SYNTH_IN_PROGRESS;
        // Each call waits a few milliseconds at most for audio, so a stop is seen quickly.
        while (synthStatus != MSC_SYNTH_COMPLETE && !cancelled()) {
            unsigned length = 0;
            int code = MSC_OK;
            const void* chunk = m_lib.get(session.c_str(), &length, &synthStatus, &code);
            if (code != MSC_OK) {
                error = "synthesis failed (error " + std::to_string(code) + ")";
                break;
            }
            const std::span<const int16_t> samples(static_cast<const int16_t*>(chunk), chunk ? length / 2 : 0);
            if (!onAudio(samples))
                break;
        }
    }
    m_lib.end(session.c_str(), "");
    return error;
}

} // namespace tavimar::sdmodule
