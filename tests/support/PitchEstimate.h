// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Median fundamental frequency of the voiced 40 ms frames of 16-bit mono audio, by normalised
// autocorrelation over 50..500 Hz; 0 when no frame is voiced.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline double medianPitch(const std::vector<std::int16_t>& samples, int rate)
{
    const auto r = static_cast<std::size_t>(rate);
    const std::size_t frame = r / 25, hop = r / 100, minLag = r / 500, maxLag = r / 50;
    std::vector<double> found;
    for (std::size_t start = 0; start + frame + maxLag < samples.size(); start += hop) {
        double energy = 0;
        for (std::size_t i = 0; i < frame; ++i)
            energy += static_cast<double>(samples[start + i]) * samples[start + i];
        if (std::sqrt(energy / static_cast<double>(frame)) < 1000)
            continue;
        double best = 0;
        std::size_t bestLag = 0;
        for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
            double sum = 0, e2 = 0;
            for (std::size_t i = 0; i < frame; ++i) {
                sum += static_cast<double>(samples[start + i]) * samples[start + i + lag];
                e2 += static_cast<double>(samples[start + i + lag]) * samples[start + i + lag];
            }
            const double c = sum / std::sqrt(energy * e2 + 1e-9);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        if (best > 0.6 && bestLag)
            found.push_back(static_cast<double>(rate) / static_cast<double>(bestLag));
    }
    if (found.empty())
        return 0;
    std::sort(found.begin(), found.end());
    return found[found.size() / 2];
}
