// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's own rand() must give the C library's numbers, or the voices' noise, and with
// it every byte of audio, would change.

#include "libmsc/EngineRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tavimar::msc::worker::EngineRandom;

TEST(EngineRandomTest, GivesTheCLibrarysNumbersForEverySeed)
{
    for (const unsigned seed : {0u, 1u, 2u, 7u, 12345u, 2147483646u, 2147483647u, 4294967295u}) {
        SCOPED_TRACE(seed);
        // The C library's default generator: 128 bytes of state.
        char state[128] = {};
        random_data data{};
        ASSERT_EQ(initstate_r(seed, state, sizeof state, &data), 0);
        EngineRandom ours(seed);
        for (int i = 0; i < 5000; ++i) {
            int32_t expected = 0;
            random_r(&data, &expected);
            ASSERT_EQ(ours.next(), expected) << "number " << i;
        }
    }
}

TEST(EngineRandomTest, ReseedingStartsTheSameNumbersAgain)
{
    EngineRandom random(1);
    const int first = random.next();
    for (int i = 0; i < 100; ++i)
        random.next();
    random.seed(1);
    EXPECT_EQ(random.next(), first);
}

} // namespace
