// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/WavImage.h"

#include <algorithm>
#include <cstring>

namespace tavimar {
namespace {

// Writes the first four characters of the tag literal and leaves out its terminating NUL, so
// "RIFF" adds exactly 4 bytes.
void putTag(ByteBuffer& out, const char (&tag)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Little-endian, as RIFF requires: 0x1234 goes out as 0x34, then 0x12.
void putU16(ByteBuffer& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Little-endian, lowest byte first: 36 goes out as 0x24 0x00 0x00 0x00.
void putU32(ByteBuffer& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// The caller must make sure that at + 1 lies inside `in`.
std::uint16_t getU16(const ByteBuffer& in, std::size_t at)
{
    return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

std::uint32_t getU32(const ByteBuffer& in, std::size_t at)
{
    return static_cast<std::uint32_t>(in[at]) | (static_cast<std::uint32_t>(in[at + 1]) << 8)
        | (static_cast<std::uint32_t>(in[at + 2]) << 16)
        | (static_cast<std::uint32_t>(in[at + 3]) << 24);
}

// The caller must make sure that at + 3 lies inside `in`. readWavStream does this by testing pos +
// 8 <= n first.
bool tagAt(const ByteBuffer& in, std::size_t at, const char (&tag)[5])
{
    return std::memcmp(in.data() + at, tag, 4) == 0;
}

}  // namespace

ByteBuffer BuildWavImage(ByteBuffer audio, int sampleRate)
{
    // Mono 16-bit audio fixes the block align at 2 bytes and the byte rate at 2 × sampleRate, so
    // 16000 Hz gives 32000 bytes per second.
    constexpr std::uint16_t channels = 1;
    constexpr std::uint16_t bitsPerSample = 16;
    const auto audioLength = static_cast<std::uint32_t>(audio.size());
    // Computed in floating point and truncated, as the saved files have always been written.
    const auto byteRate = static_cast<std::uint32_t>(channels * sampleRate * 16.0 / 8.0);

    ByteBuffer out;
    out.reserve(kWavHeaderSize);
    putTag(out, "RIFF");
    // The RIFF size counts everything after its own tag and size field: the 36 header bytes that
    // follow (44 - 8), plus the audio.
    putU32(out, audioLength + 36);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    // The "fmt " body is the plain 16-byte PCM layout with no extension, which is the least
    // readWavStream accepts.
    putU32(out, 16);
    putU16(out, 1);  // PCM
    putU16(out, channels);
    putU32(out, static_cast<std::uint32_t>(sampleRate));
    putU32(out, byteRate);
    putU16(out, 2);  // block align
    putU16(out, bitsPerSample);
    putTag(out, "data");
    // At this point the header is exactly kWavHeaderSize (44) bytes, so the samples start at
    // offset 44.
    putU32(out, audioLength);
    // The audio usually has room to spare behind it, so this shifts it rather than copying.
    audio.insert(audio.begin(), out.begin(), out.end());
    return audio;
}

// Every position other than 0 yields 16000, negative ones included.
int sampleRateOfAudioFormat(int audioFormatPosition)
{
    return audioFormatPosition == 0 ? 8000 : 16000;
}

std::optional<WavStream> readWavStream(const ByteBuffer& image)
{
    const std::size_t n = image.size();
    // Twelve bytes hold "RIFF", a 4-byte size that is not checked, and "WAVE". Chunks start at
    // offset 12.
    if (n < 12 || !tagAt(image, 0, "RIFF") || !tagAt(image, 8, "WAVE"))
        return std::nullopt;

    WavStream s;
    bool haveFormat = false;
    bool haveData = false;
    // 64-bit positions: a hostile chunk size near 4 GiB must not wrap around.
    std::uint64_t pos = 12;
    // A chunk header is 8 bytes: a tag, then a little-endian size. The loop needs a whole header
    // in range, and it stops once both wanted chunks are found, so chunks after them are never
    // read.
    while (pos + 8 <= n && !(haveFormat && haveData)) {
        const auto at = static_cast<std::size_t>(pos);
        const std::uint64_t size = getU32(image, at + 4);
        const std::size_t body = at + 8;
        // This cannot underflow, because pos + 8 <= n means body <= n.
        const std::size_t available = n - body;
        // Only the first "fmt " counts. A later one fails both tests and is skipped like any other
        // chunk.
        if (!haveFormat && tagAt(image, at, "fmt ")) {
            if (size < 16 || available < 16)
                return std::nullopt;
            // The byte rate at offset 8 and the block align at 12 are not read. bitsPerSample sits
            // at 14, so 16 readable bytes are enough.
            s.formatTag = getU16(image, body);
            s.channels = getU16(image, body + 2);
            s.sampleRate = getU32(image, body + 4);
            s.bitsPerSample = getU16(image, body + 14);
            haveFormat = true;
        } else if (!haveData && tagAt(image, at, "data")) {
            s.dataOffset = body;
            // A "data" chunk declaring 100000 bytes with only 5000 after its body gives a dataSize
            // of 5000.
            s.dataSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, available));
            haveData = true;
        }
        // For an image from BuildWavImage, "fmt " at 12 with size 16 moves pos to 36, where "data"
        // is found with its body at 44. A size of 5 advances 6 bytes. A size beyond the image puts
        // pos past n and ends the loop.
        pos = body + size + (size & 1);  // chunks are padded to even length
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    return s;
}

}  // namespace tavimar
