// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavimar::say {

// SRT or LRC subtitles: each sentence with its start and end time in the audio.
class SubtitleWriter {
public:
    enum class Kind { Srt, Lrc };

    // By the name's extension (.srt or .lrc); false for any other.
    static bool kindOfPath(std::string_view path, Kind* kind);

    SubtitleWriter(Kind kind, int sampleRate) : m_kind(kind), m_rate(sampleRate) { }

    // LRC's title and artist lines.
    void setTags(const std::string& title, const std::string& artist);
    // A sentence heard from startSample to endSample; white space around it and line breaks in
    // it are tidied away.
    void add(std::string_view text, std::uint64_t startSample, std::uint64_t endSample);

    const std::string& text() const { return m_text; }
    bool empty() const { return m_count == 0; }

    // Writes the subtitles to path, whole or not at all; one line in *error otherwise.
    bool save(const std::string& path, std::string* error) const;

private:
    Kind m_kind;
    int m_rate;
    std::string m_text;
    int m_count = 0;
    std::uint64_t m_lastEnd = 0;
};

} // namespace tavimar::say
