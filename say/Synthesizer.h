// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/MscLibrary.h"
#include "say/AudioSink.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tavimar::say {

// Speaks a list of texts, each in a session of its own, keeping a few sessions per job in
// flight so a library with `jobs` workers synthesises them side by side; their audio goes to
// the sink strictly in order, so the result is the same whatever `jobs` is.
class Synthesizer {
public:
    // Sessions begun per job, ahead of the one being read.
    static constexpr std::size_t kTextsPerJob = 4;

    // params: the session parameters (text in UTF-8). lib stays initialised meanwhile.
    Synthesizer(const MscExports& lib, std::string params, int jobs);

    // After the last audio of texts[index]: the samples it spans in the whole output so far.
    // May call setSink to send what follows elsewhere.
    using TextDone = std::function<bool(std::size_t index, std::uint64_t startSample, std::uint64_t endSample)>;

    void setSink(AudioSink* sink) { m_sink = sink; }
    // Speaks every text; false with one line in *error when the library or the sink fails or
    // `done` returns false (then *error holds what it set, if anything).
    bool speak(std::span<const std::string_view> texts, const TextDone& done, std::string* error);

    std::uint64_t samplesWritten() const { return m_samples; }

private:
    const MscExports& m_lib;
    std::string m_params;
    int m_jobs;
    AudioSink* m_sink = nullptr;
    std::uint64_t m_samples = 0;
};

} // namespace tavimar::say
