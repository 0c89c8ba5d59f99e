// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tavimar::msc::worker {

// The C library's rand() and srand(), number for number: its default additive feedback
// generator (31 words of state, taps 3 apart, seeded by the minimal standard generator,
// the first 310 numbers thrown away). espeak-ng draws one for every sample of its noise,
// and the C library's own takes a lock each time; the engine worker supplies this one in
// its place, so the audio stays the same and costs less.
class EngineRandom {
public:
    explicit EngineRandom(uint32_t seed = 1) { this->seed(seed); }

    void seed(uint32_t seed)
    {
        // The seed is taken as a signed 32-bit word, as the C library does.
        int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
        m_state[0] = static_cast<uint32_t>(word);
        for (int i = 1; i < kDegree; ++i) {
            // 16807 * word % (2^31 - 1) without overflow.
            const int64_t hi = word / 127773;
            const int64_t lo = word % 127773;
            word = static_cast<int32_t>(16807 * lo - 2836 * hi);
            if (word < 0)
                word += 2147483647;
            m_state[i] = static_cast<uint32_t>(word);
        }
        m_front = kSeparation;
        m_rear = 0;
        for (int i = 0; i < 10 * kDegree; ++i)
            next();
    }

    int next()
    {
        const uint32_t value = m_state[m_front] += m_state[m_rear];
        m_front = m_front + 1 == kDegree ? 0 : m_front + 1;
        m_rear = m_rear + 1 == kDegree ? 0 : m_rear + 1;
        return static_cast<int>(value >> 1);
    }

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    uint32_t m_state[kDegree] = {};
    int m_front = kSeparation;
    int m_rear = 0;
};

} // namespace tavimar::msc::worker
