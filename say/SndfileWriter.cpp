// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/SndfileWriter.h"

#include "say/AudioTags.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace tavimar::say {

namespace {

SndfileWriter& writerOf(void* user) { return *static_cast<SndfileWriter*>(user); }

sf_count_t fileLength(void* user) { return static_cast<sf_count_t>(writerOf(user).file().size()); }

sf_count_t seekTo(sf_count_t offset, int whence, void* user)
{
    SndfileWriter& w = writerOf(user);
    const sf_count_t size = static_cast<sf_count_t>(w.file().size());
    const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? w.position + offset : size + offset;
    // A stream can only go on where it is.
    if (target < 0 || (!w.file().seekable() && target != size))
        return -1;
    w.position = target;
    return w.position;
}

sf_count_t readFrom(void* data, sf_count_t count, void* user)
{
    SndfileWriter& w = writerOf(user);
    const sf_count_t size = static_cast<sf_count_t>(w.file().size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - w.position));
    if (n == 0 || !w.file().seekable())
        return 0;
    if (!w.file().readAt(static_cast<std::uint64_t>(w.position), data, static_cast<std::size_t>(n), &w.ioError))
        return 0;
    w.position += n;
    return n;
}

sf_count_t writeTo(const void* data, sf_count_t count, void* user)
{
    SndfileWriter& w = writerOf(user);
    const auto length = static_cast<std::size_t>(count);
    const bool appending = static_cast<std::uint64_t>(w.position) == w.file().size();
    const bool ok = appending ? w.file().write(data, length, &w.ioError)
                              : w.file().seekable() && w.file().writeAt(static_cast<std::uint64_t>(w.position), data, length, &w.ioError);
    if (!ok)
        return 0;
    w.position += count;
    return count;
}

sf_count_t tellAt(void* user) { return writerOf(user).position; }

int majorFormat(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::Vorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFormat::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case AudioFormat::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case AudioFormat::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    }
    return 0;
}

// libsndfile's compression level (0 best .. 1 smallest) for a bit rate or quality. Its Opus
// encoder maps the level linearly onto 6 to 256 kbit/s per channel; its MP3 encoder onto the
// rates the sample rate allows (8 to 160 kbit/s at 16 kHz, 8 to 64 at 8 kHz).
double compressionLevel(const EncoderSettings& s)
{
    switch (s.format) {
    case AudioFormat::Opus: {
        const int kbps = s.bitrate > 0 ? s.bitrate : defaultBitrate(s.format);
        return std::clamp(1.0 - (kbps - 6) / 250.0, 0.0, 1.0);
    }
    case AudioFormat::Mp3: {
        const int kbps = s.bitrate > 0 ? s.bitrate : defaultBitrate(s.format);
        const double top = s.sampleRate >= 16000 ? 160 : 64;
        return std::clamp(1.0 - (kbps - 8) / (top - 8), 0.0, 1.0);
    }
    case AudioFormat::Vorbis: {
        const int q = s.quality >= 0 ? s.quality : defaultQuality(s.format);
        return std::clamp(1.0 - q / 10.0, 0.0, 1.0);
    }
    default:
        return 0.5;
    }
}

} // namespace

SndfileWriter::~SndfileWriter()
{
    if (m_sf)
        sf_close(m_sf);
    m_file.discard();
}

bool SndfileWriter::start(const EncoderSettings& settings, std::string* error)
{
    static SF_VIRTUAL_IO io{fileLength, seekTo, readFrom, writeTo, tellAt};
    SF_INFO info{};
    info.samplerate = settings.sampleRate;
    info.channels = 1;
    info.format = majorFormat(settings.format);
    if (settings.format == AudioFormat::Mp3 && !m_file.seekable()) {
        // The encoder completes the MP3's first frame (its length) at the end.
        *error = "cannot write MP3 into " + m_file.name() + ": it must be a file; stream WAV, FLAC, Ogg or Opus instead";
        return false;
    }
    m_sf = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!m_sf) {
        *error = !ioError.empty() ? ioError : "cannot write " + m_file.name() + ": " + sf_strerror(nullptr);
        return false;
    }
    if (settings.format != AudioFormat::Flac) {
        double level = compressionLevel(settings);
        sf_command(m_sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    m_settings = settings;
    // A stream's tags go before the audio; a file's are written whole at the end. libsndfile
    // gives MP3 only an ID3v1 tag, which cuts UTF-8 at 30 bytes.
    if (!m_file.seekable()) {
        if (!settings.title.empty())
            sf_set_string(m_sf, SF_STR_TITLE, settings.title.c_str());
        if (!settings.artist.empty())
            sf_set_string(m_sf, SF_STR_ARTIST, settings.artist.c_str());
        if (!settings.album.empty())
            sf_set_string(m_sf, SF_STR_ALBUM, settings.album.c_str());
        if (settings.track > 0)
            sf_set_string(m_sf, SF_STR_TRACKNUMBER, std::to_string(settings.track).c_str());
    }
    return true;
}

bool SndfileWriter::write(const std::uint8_t* pcm, std::size_t bytes, std::string* error)
{
    m_pcm.append(pcm, bytes, m_pending);
    return encode(false, error);
}

bool SndfileWriter::encode(bool all, std::string* error)
{
    // In blocks of one size, however the audio arrived: the encoders' pages and frames, and so
    // the file, depend only on the audio.
    std::size_t done = 0;
    while (m_pending.size() - done >= kBlock || (all && done < m_pending.size())) {
        const auto count = static_cast<sf_count_t>(std::min(kBlock, m_pending.size() - done));
        if (sf_write_short(m_sf, m_pending.data() + done, count) != count) {
            *error = !ioError.empty() ? ioError : "cannot write " + m_file.name() + ": " + sf_strerror(m_sf);
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
}

bool SndfileWriter::finish(std::string* error)
{
    if (!encode(true, error))
        return false;
    const int closed = sf_close(m_sf);
    m_sf = nullptr;
    if (closed != 0 || !ioError.empty()) {
        *error = !ioError.empty() ? ioError : "cannot write " + m_file.name() + ": " + sf_error_number(closed);
        return false;
    }
    if (m_file.seekable()) {
        const AudioTags tags{m_settings.title, m_settings.artist, m_settings.album, m_settings.track};
        if (!writeTags(m_file.temporaryPath(), m_settings.format, tags)) {
            *error = "cannot write the tags of " + m_file.name();
            return false;
        }
    }
    return m_file.commit(error);
}

} // namespace tavimar::say
