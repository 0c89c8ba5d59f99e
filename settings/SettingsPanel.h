// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

namespace tavimar {

// The ten option lists of the voice-settings group. Their current selections are the
// synthesis settings; nothing keeps a separate copy.
struct SettingsPanel {
    OptionList& engineType;
    OptionList& voice;
    OptionList& speed;
    OptionList& volume;
    OptionList& textType;
    OptionList& textEncoding;
    OptionList& backgroundSound;
    OptionList& audioEncoding;
    OptionList& audioFormat;
    OptionList& compressionLevel;
};

}  // namespace tavimar
