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

TEST(EngineConfig, NamesTheReadingsFileSoTheLibraryReadsItBack)
{
    ServiceSettings service;
    service.readingsFile = "/home/a,b/100%/readings.txt";
    EXPECT_EQ(EngineConfig(service),
              "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048,"
              "readings=/home/a%2Cb/100%25/readings.txt");
}

TEST(EngineConfig, TheUsersReadingsFile)
{
    struct Case {
        Text xdgConfigHome, home, file;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/tavimar/readings.txt"},
        {"", "/home/u", "/home/u/.config/tavimar/readings.txt"},
        {"relative/cfg", "/home/u", "/home/u/.config/tavimar/readings.txt"}, // not absolute: ignored
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserReadingsFile(c.xdgConfigHome, c.home), c.file) << c.xdgConfigHome << " " << c.home;
}

}  // namespace
}  // namespace tavimar
