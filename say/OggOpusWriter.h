// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioSink.h"
#include "say/OutputFile.h"
#include "say/SndfileWriter.h"

#include <ogg/ogg.h>

#include <cstdint>
#include <string>
#include <vector>

struct OpusEncoder;

namespace tavimar::say {

// Encodes 16-bit mono speech as it arrives into an Ogg Opus stream with libopus and libogg,
// into an OutputFile (appending only, so a pipe works as well as a file). Tuned for speech
// and for speed: a libsndfile Opus file takes the encoder's slowest, most thorough search,
// which runs below a hundred times real time, so a book's encoding would lag far behind its
// synthesis. The tags are in the stream's comment header from the start, and the file depends
// only on the audio and the settings: same audio, same bytes (the stream's serial number
// comes from the tags, not from chance).
class OggOpusWriter : public AudioSink {
public:
    // The encoder's effort, 0 to 10: a speech-sized search that keeps up with synthesis; the
    // measurements behind it are in bench/book/opus-settings.cpp.
    static constexpr int kComplexity = 1;
    static constexpr int kFrameMs = 20;

    explicit OggOpusWriter(OutputFile& file) : m_file(file) { }
    OggOpusWriter(const OggOpusWriter&) = delete;
    OggOpusWriter& operator=(const OggOpusWriter&) = delete;
    ~OggOpusWriter() override; // discards a file that was not finished

    bool start(const EncoderSettings& settings, std::string* error);
    bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) override;
    bool finish(std::string* error) override; // ends the stream and commits the file

    // The stream's comment header (OpusTags): the encoder's name and TITLE, ARTIST, ALBUM and
    // TRACKNUMBER where set.
    static std::vector<unsigned char> tagsPacket(const EncoderSettings& settings, const std::string& vendor);

private:
    bool encodeFrame(const short* samples, bool last, std::string* error);
    bool writePages(bool flush, std::string* error);

    OutputFile& m_file;
    OpusEncoder* m_encoder = nullptr;
    ogg_stream_state m_ogg{};
    bool m_oggReady = false;
    int m_frameSamples = 0;  // at the input rate
    int m_scale = 3;         // 48 kHz granule units per input sample
    std::int64_t m_preSkip = 0;    // in granule units
    std::int64_t m_granule = 0;    // of the frames encoded so far
    std::int64_t m_packetNo = 0;
    std::uint64_t m_samplesIn = 0;
    std::vector<short> m_pending;
    std::vector<unsigned char> m_packet;
    std::string m_leftover; // an odd byte between chunks
};

} // namespace tavimar::say
