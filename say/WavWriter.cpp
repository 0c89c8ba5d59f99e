// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/WavWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavimar::say {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void putFormat(std::vector<std::uint8_t>& out, int rate)
{
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * 2);
    put16(out, 2);
    put16(out, 16);
}

// The 44-byte header; sizes of 0xFFFFFFFF when the length is not known.
std::vector<std::uint8_t> wavHeader(int rate, std::uint32_t riffSize, std::uint32_t dataSize)
{
    std::vector<std::uint8_t> out;
    putTag(out, "RIFF");
    put32(out, riffSize);
    putTag(out, "WAVE");
    putFormat(out, rate);
    putTag(out, "data");
    put32(out, dataSize);
    return out;
}

constexpr std::uint64_t kDs64ChunkSize = 8 + 28;

std::vector<std::uint8_t> rf64Header(int rate, std::uint64_t dataSize)
{
    std::vector<std::uint8_t> out;
    putTag(out, "RF64");
    put32(out, 0xFFFFFFFFu);
    putTag(out, "WAVE");
    putTag(out, "ds64");
    put32(out, 28);
    put64(out, 4 + kDs64ChunkSize + 24 + 8 + dataSize); // the RIFF size
    put64(out, dataSize);
    put64(out, dataSize / 2); // sample frames
    put32(out, 0);             // no further table entries
    putFormat(out, rate);
    putTag(out, "data");
    put32(out, 0xFFFFFFFFu);
    return out;
}

} // namespace

WavWriter::WavWriter(OutputFile& file, int sampleRate, std::uint64_t riffLimit)
    : m_file(file), m_rate(sampleRate), m_riffLimit(riffLimit)
{
}

bool WavWriter::start(std::string* error)
{
    const auto header = wavHeader(m_rate, 0xFFFFFFFFu, 0xFFFFFFFFu);
    return m_file.write(header.data(), header.size(), error);
}

bool WavWriter::write(const std::uint8_t* pcm, std::size_t bytes, std::string* error)
{
    if (!m_file.seekable()) {
        if (!m_file.write(pcm, bytes, error))
            return false;
        m_dataBytes += bytes;
        return true;
    }
    m_dataBytes += bytes;
    // A file is written in large blocks: the library hands out a fifth of a second at a time.
    m_pending.insert(m_pending.end(), pcm, pcm + bytes);
    return m_pending.size() < kBlockBytes || flush(error);
}

bool WavWriter::flush(std::string* error)
{
    const bool written = m_pending.empty() || m_file.write(m_pending.data(), m_pending.size(), error);
    m_pending.clear();
    return written;
}

bool WavWriter::becomeRf64(std::string* error)
{
    // Moves the audio back by the ds64 chunk's size, from the end, then writes the RF64 header.
    std::vector<std::uint8_t> block(1 << 20);
    std::uint64_t left = m_dataBytes;
    while (left > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
        const std::uint64_t from = 44 + left - n;
        if (!m_file.readAt(from, block.data(), n, error) || !m_file.writeAt(from + kDs64ChunkSize, block.data(), n, error))
            return false;
        left -= n;
    }
    const auto header = rf64Header(m_rate, m_dataBytes);
    m_headerSize = header.size();
    return m_file.writeAt(0, header.data(), header.size(), error);
}

bool WavWriter::finish(std::string* error)
{
    if (!flush(error))
        return false;
    if (m_file.seekable()) {
        if (36 + m_dataBytes > m_riffLimit) {
            if (!becomeRf64(error))
                return false;
        } else {
            const auto header = wavHeader(m_rate, static_cast<std::uint32_t>(36 + m_dataBytes),
                static_cast<std::uint32_t>(m_dataBytes));
            if (!m_file.writeAt(0, header.data(), header.size(), error))
                return false;
        }
    }
    return m_file.commit(error);
}

} // namespace tavimar::say
