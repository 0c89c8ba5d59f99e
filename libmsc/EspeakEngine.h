// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SpeechEngine.h"

namespace tavimar::msc {

// espeak-ng in synchronous mode. espeak-ng keeps global state, so at most one of these
// may be in use at a time, and only from one thread: the engine worker process runs it.
class EspeakEngine : public SpeechEngine {
public:
    bool start() override;
    SynthOutcome synthesize(const SynthRequest& request, const SampleSink& sink) override;

private:
    std::string m_currentVoice;
};

} // namespace tavimar::msc
