// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/EngineConfig.h"

#include <gtest/gtest.h>

namespace tavimar {
namespace {

TEST(EngineConfig, IsTheFixedConfigurationText)
{
    EXPECT_EQ(EngineConfig(ServiceSettings{}),
              "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048");
}

}  // namespace
}  // namespace tavimar
