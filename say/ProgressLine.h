// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavimar::say {

// One line on a terminal that shows how far a long conversion is: percent of the text, hours of
// audio written, speed as a multiple of real time and the time left. On a terminal it is
// rewritten in place; elsewhere (with --progress) each update is a line of its own, at most
// every few seconds.
class ProgressLine {
public:
    ProgressLine(FILE* out, bool terminal, std::uint64_t totalBytes, int sampleRate);

    void update(std::uint64_t doneBytes, std::uint64_t samples);
    void finish(); // the last state, then a line break

    // "37.5% 1:02:03 of audio, 24.1× real time, 0:03:10 left"
    static std::string describe(std::uint64_t doneBytes, std::uint64_t totalBytes, double audioSeconds,
        double elapsedSeconds);

private:
    void show(bool force);

    FILE* m_out;
    bool m_terminal;
    std::uint64_t m_total;
    int m_rate;
    std::uint64_t m_done = 0;
    std::uint64_t m_samples = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_shown;
    std::size_t m_width = 0;
};

} // namespace tavimar::say
