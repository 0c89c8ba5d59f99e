// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/SubtitleWriter.h"

#include "say/OutputFile.h"

#include <cstdio>

namespace tavimar::say {

namespace {

std::string tidy(std::string_view text)
{
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // A no-break space is a space to a reader of subtitles too.
        const std::size_t nbsp = text.substr(i).starts_with("\u00A0") ? 2 : 0;
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ' || nbsp) {
            space = !out.empty();
            i += nbsp ? nbsp : 1;
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
        ++i;
    }
    // A leading ideographic space, as paragraphs in Chinese texts begin.
    while (out.starts_with("\u3000"))
        out.erase(0, 3);
    return out;
}

std::uint64_t millis(std::uint64_t samples, int rate) { return samples * 1000 / static_cast<std::uint64_t>(rate); }

std::string srtTime(std::uint64_t ms)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu,%03llu", static_cast<unsigned long long>(ms / 3600000),
        static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
        static_cast<unsigned long long>(ms % 1000));
    return buffer;
}

std::string lrcTime(std::uint64_t ms)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%02llu:%02llu.%02llu]", static_cast<unsigned long long>(ms / 60000),
        static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000 / 10));
    return buffer;
}

} // namespace

bool SubtitleWriter::kindOfPath(std::string_view path, Kind* kind)
{
    if (path.ends_with(".srt") || path.ends_with(".SRT")) {
        *kind = Kind::Srt;
        return true;
    }
    if (path.ends_with(".lrc") || path.ends_with(".LRC")) {
        *kind = Kind::Lrc;
        return true;
    }
    return false;
}

void SubtitleWriter::setTags(const std::string& title, const std::string& artist)
{
    if (m_kind != Kind::Lrc)
        return;
    if (!title.empty())
        m_text += "[ti:" + tidy(title) + "]\n";
    if (!artist.empty())
        m_text += "[ar:" + tidy(artist) + "]\n";
}

void SubtitleWriter::add(std::string_view text, std::uint64_t startSample, std::uint64_t endSample)
{
    const std::string line = tidy(text);
    if (line.empty())
        return;
    ++m_count;
    if (m_kind == Kind::Srt) {
        m_text += std::to_string(m_count) + "\n" + srtTime(millis(startSample, m_rate)) + " --> "
            + srtTime(millis(endSample, m_rate)) + "\n" + line + "\n\n";
    } else {
        // LRC has start times only; the end shows as an empty line where the next does not follow at once.
        m_text += lrcTime(millis(startSample, m_rate)) + line + "\n";
        m_lastEnd = endSample;
    }
}

bool SubtitleWriter::save(const std::string& path, std::string* error) const
{
    std::string text = m_text;
    if (m_kind == Kind::Lrc && m_count > 0)
        text += lrcTime(millis(m_lastEnd, m_rate)) + "\n";
    OutputFile file;
    return file.open(path, error) && file.write(text.data(), text.size(), error) && file.commit(error);
}

} // namespace tavimar::say
