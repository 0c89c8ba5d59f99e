// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/EngineConfig.h"

namespace tavimar {

Text EngineConfig(const ServiceSettings& service)
{
    return "server_url=" + service.host + ":80/index.htm" + ",appid=" + service.appId + ",timeout=" + "10000" +
           ",coding_libs=" + "speex.dll" + ",max_text_size=" + "2048";
}

}  // namespace tavimar
