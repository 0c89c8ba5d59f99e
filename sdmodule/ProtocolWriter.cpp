// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/ProtocolWriter.h"

namespace tavimar::sdmodule {

namespace {

// A name on one protocol line: line breaks would end the event early.
std::string oneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

} // namespace

ProtocolWriter::ProtocolWriter(Output output)
    : m_output(std::move(output))
{
}

void ProtocolWriter::reply(std::string_view lines)
{
    std::lock_guard lock(m_mutex);
    m_output(lines);
}

void ProtocolWriter::holdEvents()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void ProtocolWriter::releaseEvents()
{
    std::lock_guard lock(m_mutex);
    m_holding = false;
    if (!m_held.empty()) {
        m_output(m_held);
        m_held.clear();
        m_held.shrink_to_fit();
    }
}

void ProtocolWriter::event(std::string_view lines)
{
    std::lock_guard lock(m_mutex);
    if (m_holding)
        m_held.append(lines);
    else
        m_output(lines);
}

std::string ProtocolWriter::markEvent(std::string_view name)
{
    return "700-" + oneLine(name) + "\n700 INDEX MARK\n";
}

std::string ProtocolWriter::iconEvent(std::string_view name)
{
    return "706-" + oneLine(name) + "\n706 ICON\n";
}

std::string ProtocolWriter::audioEvent(std::span<const int16_t> samples, int sampleRate)
{
    std::string out = "705-bits=16\n705-num_channels=1\n705-sample_rate=" + std::to_string(sampleRate)
        + "\n705-num_samples=" + std::to_string(samples.size()) + "\n705-big_endian=0\n705-AUDIO";
    out.reserve(out.size() + samples.size() * 2 + samples.size() / 64 + 16);
    out += '\0';
    // A line feed or the escape byte in the data is sent as the escape byte and the byte with
    // its 0x20 bit flipped.
    const auto put = [&](unsigned char b) {
        if (b == '\n' || b == 0x7D) {
            out += static_cast<char>(0x7D);
            out += static_cast<char>(b ^ 0x20);
        } else {
            out += static_cast<char>(b);
        }
    };
    for (int16_t sample : samples) {
        const auto u = static_cast<uint16_t>(sample);
        put(static_cast<unsigned char>(u & 0xFF));
        put(static_cast<unsigned char>(u >> 8));
    }
    out += "\n705 AUDIO\n";
    return out;
}

} // namespace tavimar::sdmodule
