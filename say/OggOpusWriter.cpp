// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/OggOpusWriter.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstring>

namespace tavimar::say {

namespace {

void putLe32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void putString(std::vector<unsigned char>& out, const std::string& s)
{
    putLe32(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// The identification header: one channel, the pre-skip and the input rate, no gain.
std::vector<unsigned char> headPacket(int preSkip, int rate)
{
    std::vector<unsigned char> p{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1};
    p.push_back(static_cast<unsigned char>(preSkip & 0xFF));
    p.push_back(static_cast<unsigned char>(preSkip >> 8));
    putLe32(p, static_cast<std::uint32_t>(rate));
    p.push_back(0); // output gain
    p.push_back(0);
    p.push_back(0); // channel mapping family 0: mono or stereo
    return p;
}

// FNV-1a over the tags: a serial number that is the same for the same book, and differs
// between its parts, which a player may chain.
int serialOf(const EncoderSettings& s)
{
    std::uint32_t h = 2166136261u;
    for (const std::string& part : {s.title, s.artist, s.album, std::to_string(s.track)}) {
        for (unsigned char c : part + '\n')
            h = (h ^ c) * 16777619u;
    }
    return static_cast<int>(h & 0x7FFFFFFF);
}

} // namespace

std::vector<unsigned char> OggOpusWriter::tagsPacket(const EncoderSettings& settings, const std::string& vendor)
{
    std::vector<std::string> comments;
    if (!settings.title.empty())
        comments.push_back("TITLE=" + settings.title);
    if (!settings.artist.empty())
        comments.push_back("ARTIST=" + settings.artist);
    if (!settings.album.empty())
        comments.push_back("ALBUM=" + settings.album);
    if (settings.track > 0)
        comments.push_back("TRACKNUMBER=" + std::to_string(settings.track));
    std::vector<unsigned char> p{'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    putString(p, vendor);
    putLe32(p, static_cast<std::uint32_t>(comments.size()));
    for (const auto& c : comments)
        putString(p, c);
    return p;
}

OggOpusWriter::~OggOpusWriter()
{
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
    if (m_oggReady)
        ogg_stream_clear(&m_ogg);
    m_file.discard();
}

bool OggOpusWriter::start(const EncoderSettings& settings, std::string* error)
{
    const int rate = settings.sampleRate;
    if (rate != 8000 && rate != 12000 && rate != 16000 && rate != 24000 && rate != 48000) {
        *error = "cannot write Opus at " + std::to_string(rate) + " samples a second";
        return false;
    }
    int status = OPUS_OK;
    // The general application with a voice signal: the same speed as the voice-call one, and
    // without its high-pass filter, which thins a low voice (see bench/book/opus-settings.cpp).
    m_encoder = opus_encoder_create(rate, 1, OPUS_APPLICATION_AUDIO, &status);
    if (!m_encoder || status != OPUS_OK) {
        m_encoder = nullptr;
        *error = std::string("cannot start the Opus encoder: ") + opus_strerror(status);
        return false;
    }
    const int kbps = settings.bitrate > 0 ? settings.bitrate : defaultBitrate(AudioFormat::Opus);
    opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kbps * 1000));
    opus_encoder_ctl(m_encoder, OPUS_SET_COMPLEXITY(kComplexity));
    opus_encoder_ctl(m_encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    int lookahead = 0;
    opus_encoder_ctl(m_encoder, OPUS_GET_LOOKAHEAD(&lookahead));
    m_scale = 48000 / rate;
    m_frameSamples = rate * kFrameMs / 1000;
    m_preSkip = static_cast<std::int64_t>(lookahead) * m_scale;
    m_packet.resize(4000);

    if (ogg_stream_init(&m_ogg, serialOf(settings)) != 0) {
        *error = "cannot start the Ogg stream";
        return false;
    }
    m_oggReady = true;
    auto head = headPacket(static_cast<int>(m_preSkip), rate);
    auto tags = tagsPacket(settings, opus_get_version_string());
    ogg_packet packet{};
    packet.packet = head.data();
    packet.bytes = static_cast<long>(head.size());
    packet.b_o_s = 1;
    packet.packetno = m_packetNo++;
    ogg_stream_packetin(&m_ogg, &packet);
    // Each header on pages of its own, as players expect.
    if (!writePages(true, error))
        return false;
    packet = ogg_packet{};
    packet.packet = tags.data();
    packet.bytes = static_cast<long>(tags.size());
    packet.packetno = m_packetNo++;
    ogg_stream_packetin(&m_ogg, &packet);
    return writePages(true, error);
}

bool OggOpusWriter::write(const std::uint8_t* pcm, std::size_t bytes, std::string* error)
{
    // Whole little-endian samples; an odd byte waits for the next chunk.
    std::size_t i = 0;
    if (!m_leftover.empty() && bytes > 0) {
        m_pending.push_back(static_cast<short>(static_cast<std::uint8_t>(m_leftover[0]) | (pcm[0] << 8)));
        m_leftover.clear();
        i = 1;
    }
    for (; i + 1 < bytes; i += 2)
        m_pending.push_back(static_cast<short>(pcm[i] | (pcm[i + 1] << 8)));
    if (i < bytes)
        m_leftover.assign(1, static_cast<char>(pcm[i]));
    // Frames of one size however the audio arrived: the packets depend only on the audio.
    std::size_t done = 0;
    const auto frame = static_cast<std::size_t>(m_frameSamples);
    for (; m_pending.size() - done >= frame; done += frame) {
        if (!encodeFrame(m_pending.data() + done, false, error))
            return false;
        m_samplesIn += frame;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
}

bool OggOpusWriter::encodeFrame(const short* samples, bool last, std::string* error)
{
    const int n = opus_encode(m_encoder, samples, m_frameSamples, m_packet.data(), static_cast<opus_int32>(m_packet.size()));
    if (n < 0) {
        *error = std::string("cannot encode Opus: ") + opus_strerror(n);
        return false;
    }
    m_granule += static_cast<std::int64_t>(m_frameSamples) * m_scale;
    // The last packet's position is where the audio ends, so a player drops the padding.
    const std::int64_t end = m_preSkip + static_cast<std::int64_t>(m_samplesIn) * m_scale;
    ogg_packet packet{};
    packet.packet = m_packet.data();
    packet.bytes = n;
    packet.e_o_s = last ? 1 : 0;
    packet.granulepos = last ? end : m_granule;
    packet.packetno = m_packetNo++;
    ogg_stream_packetin(&m_ogg, &packet);
    return writePages(last, error);
}

bool OggOpusWriter::writePages(bool flush, std::string* error)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&m_ogg, &page) : ogg_stream_pageout(&m_ogg, &page)) {
        if (!m_file.write(page.header, static_cast<std::size_t>(page.header_len), error)
            || !m_file.write(page.body, static_cast<std::size_t>(page.body_len), error))
            return false;
    }
    return true;
}

bool OggOpusWriter::finish(std::string* error)
{
    // What is left of the audio, then silence until the encoder's delay has been played out:
    // the stream ends on a packet that holds the audio's last sample.
    m_samplesIn += m_pending.size();
    const std::int64_t end = m_preSkip + static_cast<std::int64_t>(m_samplesIn) * m_scale;
    std::vector<short> frame(static_cast<std::size_t>(m_frameSamples), 0);
    std::copy(m_pending.begin(), m_pending.end(), frame.begin());
    m_pending.clear();
    do {
        const bool last = m_granule + static_cast<std::int64_t>(m_frameSamples) * m_scale >= end;
        if (!encodeFrame(frame.data(), last, error))
            return false;
        std::fill(frame.begin(), frame.end(), 0);
    } while (m_granule < end);
    return m_file.commit(error);
}

} // namespace tavimar::say
