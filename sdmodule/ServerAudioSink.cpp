// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/ServerAudioSink.h"

namespace tavimar::sdmodule {

ServerAudioSink::ServerAudioSink(ProtocolWriter& writer, int sampleRate)
    : m_writer(writer)
    , m_sampleRate(sampleRate)
{
}

bool ServerAudioSink::play(std::span<const int16_t> samples, const Cancelled& cancelled)
{
    if (cancelled())
        return false;
    if (samples.empty())
        return true;
    m_writer.event(ProtocolWriter::audioEvent(samples, m_sampleRate));
    return true;
}

} // namespace tavimar::sdmodule
