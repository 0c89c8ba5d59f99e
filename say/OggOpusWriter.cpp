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

// A stretch of audio to encode: the pre-roll, then the segment's own frames.
struct OggOpusWriter::Segment {
    std::vector<short> pcm;
    std::size_t preroll = 0; // frames whose packets are dropped
    bool last = false;
    bool done = false;
    std::vector<std::vector<unsigned char>> packets;
    std::string error;
};

OggOpusWriter::OggOpusWriter(OutputFile& file, unsigned threads)
    : m_file(file), m_threadCount(threads > 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads))
{
}

OggOpusWriter::~OggOpusWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_todo.clear();
    }
    m_changed.notify_all();
    for (auto& t : m_threads)
        t.join();
    if (m_oggReady)
        ogg_stream_clear(&m_ogg);
    m_file.discard();
}

OpusEncoder* OggOpusWriter::newEncoder(std::string* error) const
{
    int status = OPUS_OK;
    const int kbps = m_settings.bitrate > 0 ? m_settings.bitrate : defaultBitrate(AudioFormat::Opus);
    const bool transform = kbps >= kTransformFromKbps;
    // Below the transform coder's rates, the general application with a voice signal: as fast
    // as the voice-call one, and without its high-pass filter, which thins a low voice.
    OpusEncoder* encoder = opus_encoder_create(m_settings.sampleRate, 1,
        transform ? OPUS_APPLICATION_RESTRICTED_LOWDELAY : OPUS_APPLICATION_AUDIO, &status);
    if (!encoder || status != OPUS_OK) {
        *error = std::string("cannot start the Opus encoder: ") + opus_strerror(status);
        return nullptr;
    }
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kbps * 1000));
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(transform ? kTransformComplexity : kSpeechComplexity));
    opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    return encoder;
}

bool OggOpusWriter::start(const EncoderSettings& settings, std::string* error)
{
    const int rate = settings.sampleRate;
    if (rate != 8000 && rate != 12000 && rate != 16000 && rate != 24000 && rate != 48000) {
        *error = "cannot write Opus at " + std::to_string(rate) + " samples a second";
        return false;
    }
    m_settings = settings;
    OpusEncoder* probe = newEncoder(error);
    if (!probe)
        return false;
    int lookahead = 0;
    opus_encoder_ctl(probe, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(probe);
    m_scale = 48000 / rate;
    m_frameSamples = static_cast<std::size_t>(rate * kFrameMs / 1000);
    m_preSkip = static_cast<std::int64_t>(lookahead) * m_scale;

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
    if (!writePages(true, error))
        return false;
    for (unsigned i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this] { encodeSegments(); });
    return true;
}

void OggOpusWriter::encodeSegments()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [&] { return !m_todo.empty() || m_stopping; });
        if (m_stopping)
            return;
        std::shared_ptr<Segment> segment = m_todo.front();
        m_todo.pop_front();
        lock.unlock();
        std::string error;
        if (OpusEncoder* encoder = newEncoder(&error)) {
            std::vector<unsigned char> packet(4000);
            const std::size_t frames = segment->pcm.size() / m_frameSamples;
            for (std::size_t f = 0; f < frames; ++f) {
                const int n = opus_encode(encoder, segment->pcm.data() + f * m_frameSamples, static_cast<int>(m_frameSamples),
                    packet.data(), static_cast<opus_int32>(packet.size()));
                if (n < 0) {
                    error = std::string("cannot encode Opus: ") + opus_strerror(n);
                    break;
                }
                if (f >= segment->preroll)
                    segment->packets.emplace_back(packet.begin(), packet.begin() + n);
            }
            opus_encoder_destroy(encoder);
        }
        lock.lock();
        segment->error = error;
        segment->done = true;
        m_changed.notify_all();
    }
}

bool OggOpusWriter::write(const std::uint8_t* pcm, std::size_t bytes, std::string* error)
{
    m_pcm.append(pcm, bytes, m_pending);
    return cutSegments(error) && writeSegments(false, error);
}

bool OggOpusWriter::cutSegments(std::string* error)
{
    // Frames of one size however the audio arrived, and cuts found in the audio alone.
    while (true) {
        const std::size_t frames = m_pending.size() / m_frameSamples;
        if (frames < kSegmentFrames)
            return true;
        std::size_t cut = 0;
        for (std::size_t f = std::max(m_scanned, kSegmentFrames); f < std::min(frames, 2 * kSegmentFrames) && !cut; ++f) {
            const auto begin = m_pending.begin() + static_cast<std::ptrdiff_t>(f * m_frameSamples);
            const bool silent = std::all_of(begin, begin + static_cast<std::ptrdiff_t>(m_frameSamples),
                [](short s) { return s >= -kQuiet && s <= kQuiet; });
            if (silent)
                cut = f;
            m_scanned = f + 1;
        }
        if (!cut && frames >= 2 * kSegmentFrames)
            cut = 2 * kSegmentFrames;
        if (!cut)
            return true;
        if (!submit(cut, false, error))
            return false;
    }
}

// Hands out the first frames of m_pending as a segment, waiting while enough are in hand.
bool OggOpusWriter::submit(std::size_t frames, bool last, std::string* error)
{
    const std::size_t samples = std::min(frames * m_frameSamples, m_pending.size());
    auto segment = std::make_shared<Segment>();
    segment->preroll = m_preroll.size() / m_frameSamples;
    segment->last = last;
    segment->pcm.reserve(m_preroll.size() + frames * m_frameSamples);
    segment->pcm = m_preroll;
    segment->pcm.insert(segment->pcm.end(), m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(samples));
    segment->pcm.resize(m_preroll.size() + frames * m_frameSamples, 0); // the end's padding
    m_samplesIn += samples;
    const std::size_t keep = std::min(segment->pcm.size() - m_preroll.size(), kPrerollFrames * m_frameSamples);
    m_preroll.assign(segment->pcm.end() - static_cast<std::ptrdiff_t>(keep), segment->pcm.end());
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(samples));
    m_scanned = 0;
    {
        std::unique_lock lock(m_mutex);
        // One waiting beside each being encoded: memory stays bounded, no thread idles.
        m_changed.wait(lock, [&] { return m_order.size() < 2 * m_threadCount || m_order.front()->done; });
        m_todo.push_back(segment);
        m_order.push_back(segment);
    }
    m_changed.notify_all();
    return writeSegments(false, error);
}

// Writes the segments encoded so far in order; with all, waits for every one.
bool OggOpusWriter::writeSegments(bool all, std::string* error)
{
    while (true) {
        std::shared_ptr<Segment> segment;
        {
            std::unique_lock lock(m_mutex);
            if (all)
                m_changed.wait(lock, [&] { return m_order.empty() || m_order.front()->done; });
            if (m_order.empty() || !m_order.front()->done)
                return true;
            segment = m_order.front();
            m_order.pop_front();
        }
        m_changed.notify_all();
        if (!segment->error.empty()) {
            *error = segment->error;
            return false;
        }
        // The last packet's position is where the audio ends, so a player drops the padding.
        const std::int64_t end = m_preSkip + static_cast<std::int64_t>(m_samplesIn) * m_scale;
        for (std::size_t i = 0; i < segment->packets.size(); ++i) {
            const bool last = segment->last && i + 1 == segment->packets.size();
            m_granule += static_cast<std::int64_t>(m_frameSamples) * m_scale;
            ogg_packet packet{};
            packet.packet = segment->packets[i].data();
            packet.bytes = static_cast<long>(segment->packets[i].size());
            packet.e_o_s = last ? 1 : 0;
            packet.granulepos = last ? end : m_granule;
            packet.packetno = m_packetNo++;
            ogg_stream_packetin(&m_ogg, &packet);
            if (!writePages(last, error))
                return false;
        }
    }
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
    const std::int64_t end = m_preSkip + static_cast<std::int64_t>(m_samplesIn + m_pending.size()) * m_scale;
    const std::int64_t frame = static_cast<std::int64_t>(m_frameSamples) * m_scale;
    const std::int64_t handedOut = static_cast<std::int64_t>(m_samplesIn / m_frameSamples);
    const auto frames = static_cast<std::size_t>((end + frame - 1) / frame - handedOut);
    return submit(frames, true, error) && writeSegments(true, error) && m_file.commit(error);
}

} // namespace tavimar::say
