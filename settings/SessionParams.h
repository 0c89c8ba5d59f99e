// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SettingsPanel.h"
#include "platform/Text.h"

#include <optional>

namespace tavimar {

// The parameter text of one synthesis session, from the current selections, e.g.
// "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000".
// nullopt when a position has no code (a voice list out of step with its engine type): such a
// text must never reach the speech library.
std::optional<Text> BuildSessionParams(const SettingsPanel& panel);

}  // namespace tavimar
