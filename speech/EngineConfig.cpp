// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/EngineConfig.h"

namespace tavimar {

namespace {

// Pairs of the init text end at a comma, so a value says ',' (and then '%') another way.
Text escapedValue(const Text& value)
{
    Text out;
    for (char c : value) {
        if (c == ',')
            out += "%2C";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

}  // namespace

Text EngineConfig(const ServiceSettings& service)
{
    Text config = "server_url=" + service.host + ":80/index.htm" + ",appid=" + service.appId + ",timeout=" + "10000" +
                  ",coding_libs=" + "speex.dll" + ",max_text_size=" + "2048";
    if (!service.readingsFile.empty())
        config += ",readings=" + escapedValue(service.readingsFile);
    return config;
}

Text UserReadingsFile(const Text& xdgConfigHome, const Text& home)
{
    if (xdgConfigHome.starts_with('/'))
        return xdgConfigHome + "/tavimar/readings.txt";
    if (home.starts_with('/'))
        return home + "/.config/tavimar/readings.txt";
    return {};
}

}  // namespace tavimar
