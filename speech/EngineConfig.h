// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

namespace tavimar {

// Where the speech service is and who we are to it.
struct ServiceSettings {
    Text host = "localhost";
    Text appId = "b3d91a06";
};

// "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048"
Text EngineConfig(const ServiceSettings& service);

}  // namespace tavimar
