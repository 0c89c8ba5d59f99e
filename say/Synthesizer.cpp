// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/Synthesizer.h"

#include <algorithm>
#include <deque>

namespace tavimar::say {

Synthesizer::Synthesizer(const MscExports& lib, std::string params, int jobs)
    : m_lib(lib), m_params(std::move(params)), m_jobs(std::max(jobs, 1))
{
}

bool Synthesizer::speak(std::span<const std::string_view> texts, const TextDone& done, std::string* error)
{
    struct InFlight {
        std::size_t index;
        std::string session;
    };
    std::deque<InFlight> inFlight;
    const auto endAll = [&] {
        for (const auto& f : inFlight)
            m_lib.end(f.session.c_str(), "");
        inFlight.clear();
    };

    // Sentences differ in length, so a worker that finished the text after the oldest would
    // wait for it if only `jobs` texts were begun; the texts begun beyond them keep every
    // worker busy. Each session's unread audio is bounded by the library.
    const std::size_t maxInFlight = static_cast<std::size_t>(m_jobs) * kTextsPerJob;
    std::size_t next = 0;
    std::uint64_t start = m_samples;
    while (next < texts.size() || !inFlight.empty()) {
        // Keep the workers busy with the texts that follow.
        while (next < texts.size() && inFlight.size() < maxInFlight) {
            int status = MSC_OK;
            const char* id = m_lib.begin(m_params.c_str(), &status);
            if (!id || status != MSC_OK) {
                *error = "the speech library refused the session (error " + std::to_string(status) + ")";
                endAll();
                return false;
            }
            inFlight.push_back({next, id});
            const std::string_view text = texts[next];
            if (const int put = m_lib.put(id, text.data(), static_cast<unsigned>(text.size()), ""); put != MSC_OK) {
                *error = "the speech library refused the text (error " + std::to_string(put) + ")";
                endAll();
                return false;
            }
            ++next;
        }

        // The oldest session's audio, as it comes.
        InFlight& head = inFlight.front();
        unsigned length = 0;
        int synthStatus = MSC_SYNTH_IN_PROGRESS;
        int code = MSC_OK;
        const void* chunk = m_lib.get(head.session.c_str(), &length, &synthStatus, &code);
        if (code != MSC_OK) {
            *error = "synthesis failed (error " + std::to_string(code) + ")";
            endAll();
            return false;
        }
        if (chunk && length > 0) {
            if (!m_sink->write(static_cast<const std::uint8_t*>(chunk), length, error)) {
                endAll();
                return false;
            }
            m_samples += length / 2;
        }
        if (synthStatus == MSC_SYNTH_COMPLETE) {
            m_lib.end(head.session.c_str(), "");
            const std::size_t index = head.index;
            inFlight.pop_front();
            if (done && !done(index, start, m_samples)) {
                endAll();
                return false;
            }
            start = m_samples;
        }
    }
    return true;
}

} // namespace tavimar::say
