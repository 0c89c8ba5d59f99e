// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/WavImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tavimar {
namespace {

std::string hex(const ByteBuffer& bytes, std::size_t count)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

std::uint32_t u32At(const ByteBuffer& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

ByteBuffer patterned(std::size_t n)
{
    ByteBuffer b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST(BuildWavImage, HeaderOf32000BytesAt16000ReadsExactly)
{
    const ByteBuffer audio = patterned(32000);
    const ByteBuffer image = BuildWavImage(audio, 16000);

    EXPECT_EQ(hex(image, 44),
              "52 49 46 46 24 7D 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 "
              "80 3E 00 00 00 7D 00 00 02 00 10 00 64 61 74 61 00 7D 00 00");
    ASSERT_EQ(image.size(), 44u + audio.size());
    EXPECT_EQ(ByteBuffer(image.begin() + 44, image.end()), audio);
}

TEST(BuildWavImage, EmptyAudioGivesBareHeader)
{
    const ByteBuffer image = BuildWavImage({}, 16000);
    ASSERT_EQ(image.size(), 44u);
    EXPECT_EQ(u32At(image, 4), 36u);
    EXPECT_EQ(u32At(image, 40), 0u);
}

TEST(BuildWavImage, OddLengthAudioIsKeptUnpaddedAndUnchanged)
{
    // Speech data that is not PCM (e.g. speex) travels as is; nothing may be added or dropped.
    const ByteBuffer audio = patterned(333);
    const ByteBuffer image = BuildWavImage(audio, 8000);
    ASSERT_EQ(image.size(), 44u + 333u);
    EXPECT_EQ(u32At(image, 4), 333u + 36u);
    EXPECT_EQ(u32At(image, 40), 333u);
    EXPECT_EQ(ByteBuffer(image.begin() + 44, image.end()), audio);
}

struct RateCase {
    int position;
    std::uint32_t rate;
    std::uint32_t byteRate;
};

class SampleRateByFormat : public ::testing::TestWithParam<RateCase> {};

TEST_P(SampleRateByFormat, HeaderCarriesRateAndByteRate)
{
    const RateCase c = GetParam();
    const int rate = sampleRateOfAudioFormat(c.position);
    EXPECT_EQ(static_cast<std::uint32_t>(rate), c.rate);
    const ByteBuffer image = BuildWavImage(ByteBuffer(10), rate);
    EXPECT_EQ(u32At(image, 24), c.rate);
    EXPECT_EQ(u32At(image, 28), c.byteRate);
}

INSTANTIATE_TEST_SUITE_P(Positions, SampleRateByFormat,
                         ::testing::Values(RateCase{0, 8000, 16000}, RateCase{1, 16000, 32000},
                                           RateCase{-1, 16000, 32000}, RateCase{7, 16000, 32000}));

// ---- reading images back, as the player does ----

class ImageWriter {
public:
    ImageWriter& tag(const char* t)
    {
        for (int i = 0; i < 4; ++i)
            m_b.push_back(static_cast<std::uint8_t>(t[i]));
        return *this;
    }
    ImageWriter& u16(std::uint16_t v)
    {
        m_b.push_back(v & 0xFF);
        m_b.push_back(v >> 8);
        return *this;
    }
    ImageWriter& u32(std::uint32_t v)
    {
        for (int s = 0; s < 32; s += 8)
            m_b.push_back((v >> s) & 0xFF);
        return *this;
    }
    ImageWriter& bytes(std::size_t n, std::uint8_t value = 0x11)
    {
        m_b.insert(m_b.end(), n, value);
        return *this;
    }
    ImageWriter& fmt(std::uint32_t size, std::uint16_t tagValue, std::uint16_t channels,
                     std::uint32_t rate, std::uint16_t bits)
    {
        tag("fmt ").u32(size).u16(tagValue).u16(channels).u32(rate);
        u32(rate * channels * bits / 8).u16(channels * bits / 8).u16(bits);
        return bytes(size > 16 ? size - 16 : 0, 0);
    }
    ByteBuffer done() const { return m_b; }

private:
    ByteBuffer m_b;
};

ImageWriter riff()
{
    ImageWriter w;
    w.tag("RIFF").u32(0).tag("WAVE");  // the RIFF size is not relied on
    return w;
}

TEST(ReadWavStream, FindsOwnImage)
{
    const ByteBuffer image = BuildWavImage(patterned(100), 8000);
    const auto s = readWavStream(image);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->formatTag, 1);
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(s->sampleRate, 8000u);
    EXPECT_EQ(s->bitsPerSample, 16);
    EXPECT_EQ(s->dataOffset, 44u);
    EXPECT_EQ(s->dataSize, 100u);
}

TEST(ReadWavStream, WalksChunksInsteadOfAssumingTheUsualLayout)
{
    // An extended fmt chunk, an odd-sized chunk with its pad byte, and a data chunk further on.
    const ByteBuffer image = riff()
                                 .tag("LIST").u32(3).bytes(3).bytes(1, 0)
                                 .fmt(18, 1, 2, 22050, 8)
                                 .tag("fact").u32(4).u32(99)
                                 .tag("data").u32(6).bytes(6, 0x80)
                                 .done();
    const auto s = readWavStream(image);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->sampleRate, 22050u);
    EXPECT_EQ(s->bitsPerSample, 8);
    EXPECT_EQ(s->dataSize, 6u);
    EXPECT_EQ(s->dataOffset, image.size() - 6);
}

TEST(ReadWavStream, TruncatedDataPlaysWhatIsThere)
{
    ByteBuffer image = BuildWavImage(patterned(1000), 16000);
    image.resize(44 + 250);
    const auto s = readWavStream(image);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dataOffset, 44u);
    EXPECT_EQ(s->dataSize, 250u);
}

struct BadImage {
    const char* name;
    ByteBuffer image;
};

class ReadWavStreamRejects : public ::testing::TestWithParam<BadImage> {};

TEST_P(ReadWavStreamRejects, WithoutReadingOutsideTheImage)
{
    // Run under the sanitizers this also proves no read strays past the buffer.
    EXPECT_FALSE(readWavStream(GetParam().image));
}

ByteBuffer headerCutAt(std::size_t n)
{
    ByteBuffer b = BuildWavImage({}, 16000);
    b.resize(n);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ReadWavStreamRejects,
    ::testing::Values(
        BadImage{"Empty", {}},
        BadImage{"RiffOnly", headerCutAt(4)},
        BadImage{"CutInsideFmtHeader", headerCutAt(16)},
        BadImage{"CutInsideFmtBody", headerCutAt(30)},
        BadImage{"CutBeforeData", headerCutAt(36)},
        BadImage{"CutInsideDataHeader", headerCutAt(40)},
        BadImage{"NotWave", ImageWriter().tag("RIFF").u32(4).tag("AVI ").fmt(16, 1, 1, 8000, 16)
                                .tag("data").u32(0).done()},
        BadImage{"ShortFmt", riff().tag("fmt ").u32(8).bytes(8).tag("data").u32(2).bytes(2).done()},
        BadImage{"NoFmt", riff().tag("data").u32(4).bytes(4).done()},
        BadImage{"NoData", riff().fmt(16, 1, 1, 8000, 16).done()},
        // A chunk claiming nearly 4 GiB must end the walk, not wrap the position around.
        BadImage{"HugeChunkBeforeData", riff().fmt(16, 1, 1, 8000, 16).tag("junk").u32(0xFFFFFFFF)
                                            .bytes(8).tag("data").u32(2).bytes(2).done()},
        BadImage{"HugeChunkBeforeFmt", riff().tag("junk").u32(0xFFFFFFFE).fmt(16, 1, 1, 8000, 16)
                                           .tag("data").u32(2).bytes(2).done()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavimar
