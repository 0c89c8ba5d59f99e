// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioSink.h"
#include "say/OutputFile.h"
#include "say/SndfileWriter.h"

#include <ogg/ogg.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct OpusEncoder;

namespace tavimar::say {

// Encodes 16-bit mono speech as it arrives into an Ogg Opus stream with libopus and libogg,
// into an OutputFile (appending only, so a pipe works as well as a file). Tuned for speech
// and for speed: a libsndfile Opus file takes the encoder's slowest, most thorough search,
// which runs below a hundred times real time, so a book's encoding would lag far behind its
// synthesis. The audio is cut into segments of about half a minute, each ending where a frame
// is silent, and the segments are encoded at once on as many threads as there are cores, each
// by an encoder of its own that first hears the end of the segment before (its packets
// dropped), so its state meets the decoder's at the join. Where the cuts fall depends only on
// the audio, never on the threads: same audio, same bytes. The tags are in the stream's
// comment header from the start (the stream's serial number comes from them, not from chance).
class OggOpusWriter : public AudioSink {
public:
    // From this bit rate on, the transform coder alone (libopus's low-delay application) at
    // effort 0: three to four times as fast as the speech coder, and at 48 kbit/s nearer the
    // WAV than the speech coder is at 32, so the encoding keeps pace with a synthesis that
    // fills every core. Below it the speech coder at effort 1, which sounds better on few bits.
    // The measurements behind both are in bench/book/opus-settings.cpp.
    static constexpr int kTransformFromKbps = 40;
    static constexpr int kTransformComplexity = 0;
    static constexpr int kSpeechComplexity = 1;
    static constexpr int kFrameMs = 20;
    // A segment: at least this many frames, then up to as many again until a silent one.
    static constexpr std::size_t kSegmentFrames = 1500;
    // The frames of the segment before that a segment's encoder hears first.
    static constexpr std::size_t kPrerollFrames = 8;
    // The loudest sample of a silent frame.
    static constexpr int kQuiet = 64;

    // No more threads however many cores: each keeps two segments of up to a minute in hand,
    // and the synthesis needs the cores as well.
    static constexpr unsigned kMaxThreads = 8;

    // threads: how many segments are encoded at once (0: one per core, up to kMaxThreads);
    // the bytes are the same whatever the number.
    explicit OggOpusWriter(OutputFile& file, unsigned threads = 0);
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
    struct Segment;
    OpusEncoder* newEncoder(std::string* error) const;
    void encodeSegments();
    bool cutSegments(std::string* error);
    bool submit(std::size_t frames, bool last, std::string* error);
    bool writeSegments(bool all, std::string* error);
    bool writePages(bool flush, std::string* error);

    OutputFile& m_file;
    unsigned m_threadCount;
    EncoderSettings m_settings;
    ogg_stream_state m_ogg{};
    bool m_oggReady = false;
    std::size_t m_frameSamples = 0; // at the input rate
    std::int64_t m_scale = 3;       // 48 kHz granule units per input sample
    std::int64_t m_preSkip = 0;     // in granule units
    std::int64_t m_granule = 0;     // of the packets written so far
    std::int64_t m_packetNo = 0;
    std::uint64_t m_samplesIn = 0;  // in segments handed out so far
    std::vector<short> m_preroll;   // the end of the last segment handed out
    std::vector<short> m_pending;   // the audio of the segment being gathered
    std::size_t m_scanned = 0;      // frames of m_pending looked at for silence
    PcmSamples m_pcm;               // whole samples from chunks of bytes

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Segment>> m_todo;  // for the encoding threads
    std::deque<std::shared_ptr<Segment>> m_order; // handed out, in the order of the audio
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace tavimar::say
