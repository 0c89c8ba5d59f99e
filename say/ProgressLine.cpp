// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/ProgressLine.h"

namespace tavimar::say {

namespace {

std::string clock(double seconds)
{
    const auto s = static_cast<long long>(seconds < 0 ? 0 : seconds + 0.5);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

} // namespace

ProgressLine::ProgressLine(FILE* out, bool terminal, std::uint64_t totalBytes, int sampleRate)
    : m_out(out), m_terminal(terminal), m_total(totalBytes), m_rate(sampleRate),
      m_start(std::chrono::steady_clock::now()), m_shown(m_start)
{
}

std::string ProgressLine::describe(std::uint64_t doneBytes, std::uint64_t totalBytes, double audioSeconds,
    double elapsedSeconds)
{
    const double fraction = totalBytes ? static_cast<double>(doneBytes) / static_cast<double>(totalBytes) : 1.0;
    char buffer[160];
    std::string line;
    std::snprintf(buffer, sizeof buffer, "%5.1f%% %s of audio", fraction * 100, clock(audioSeconds).c_str());
    line = buffer;
    if (elapsedSeconds > 0.5 && audioSeconds > 0) {
        std::snprintf(buffer, sizeof buffer, ", %.1f\u00d7 real time", audioSeconds / elapsedSeconds);
        line += buffer;
    }
    if (fraction > 0.001 && fraction < 1.0 && elapsedSeconds > 0.5)
        line += ", " + clock(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
    return line;
}

void ProgressLine::update(std::uint64_t doneBytes, std::uint64_t samples)
{
    m_done = doneBytes;
    m_samples = samples;
    show(false);
}

void ProgressLine::finish()
{
    show(true);
    if (m_terminal)
        std::fputc('\n', m_out);
    std::fflush(m_out);
}

void ProgressLine::show(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    const auto every = m_terminal ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    if (!force && now - m_shown < every)
        return;
    m_shown = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    std::string line = describe(m_done, m_total, static_cast<double>(m_samples) / m_rate, elapsed);
    if (m_terminal) {
        // Over the previous line, blanking what is left of a longer one.
        const std::size_t width = line.size();
        if (width < m_width)
            line.append(m_width - width, ' ');
        m_width = width;
        std::fprintf(m_out, "\r%s", line.c_str());
    } else {
        std::fprintf(m_out, "%s\n", line.c_str());
    }
    std::fflush(m_out);
}

} // namespace tavimar::say
