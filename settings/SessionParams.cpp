// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SessionParams.h"

#include "settings/SynthesisSettings.h"

namespace tavimar {

std::optional<Text> BuildSessionParams(const SettingsPanel& p)
{
    const auto settings = settingsShown(p);
    if (!settings)
        return std::nullopt;
    return sessionParamsOf(*settings);
}

}  // namespace tavimar
