// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioFormat.h"
#include "say/AudioSink.h"
#include "say/OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace tavimar::say {

struct EncoderSettings {
    AudioFormat format = AudioFormat::Flac;
    int sampleRate = 16000;
    int bitrate = 0;  // kbit/s, for Opus and MP3; 0: the format's default
    int quality = -1; // 0 to 10, for Vorbis; -1: the default
    std::string title;
    std::string artist;
    std::string album;
    int track = 0; // a part's number; 0: none
};

// Encodes 16-bit mono audio as it arrives into FLAC, Ogg Vorbis, Ogg Opus or MP3 with
// libsndfile, into an OutputFile (which may be a pipe: the encoders only append then). Tags
// go into a file with TagLib once the audio is complete; a stream has those libsndfile writes.
class SndfileWriter : public AudioSink {
public:
    explicit SndfileWriter(OutputFile& file) : m_file(file) { }
    SndfileWriter(const SndfileWriter&) = delete;
    SndfileWriter& operator=(const SndfileWriter&) = delete;
    ~SndfileWriter() override;

    bool start(const EncoderSettings& settings, std::string* error);
    bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) override;
    bool finish(std::string* error) override; // closes the encoder and commits the file

    // For libsndfile's callbacks.
    OutputFile& file() { return m_file; }
    std::int64_t position = 0;
    std::string ioError;

private:
    static constexpr std::size_t kBlock = 4096;
    bool encode(bool all, std::string* error);

    OutputFile& m_file;
    EncoderSettings m_settings;
    std::vector<short> m_pending;
    SNDFILE* m_sf = nullptr;
    PcmSamples m_pcm; // whole samples from chunks of bytes
};

} // namespace tavimar::say
