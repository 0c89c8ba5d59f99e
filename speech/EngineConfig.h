// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

namespace tavimar {

// Where the speech service is and who we are to it.
struct ServiceSettings {
    Text host = "localhost";
    Text appId = "b3d91a06";
    // The user's readings file, which the library reads again whenever it changes; empty: none.
    Text readingsFile;
};

// "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048",
// then ",readings=PATH" when there is a readings file (',' and '%' in it written %2C and %25).
Text EngineConfig(const ServiceSettings& service);

// The user's readings file: $XDG_CONFIG_HOME/tavimar/readings.txt, else
// ~/.config/tavimar/readings.txt; empty when neither folder is an absolute path. Whether it
// exists is the library's business: it looks at each session start.
Text UserReadingsFile(const Text& xdgConfigHome, const Text& home);

}  // namespace tavimar
