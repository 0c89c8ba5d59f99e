// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SettingsPanel.h"

namespace tavimar {

// Fills the eight fixed lists once, then applies the defaults.
void FillOptionLists(SettingsPanel& panel);

// Selects every default; the voice and compression-level lists are rebuilt.
void ApplyDefaultSettings(SettingsPanel& panel);

// The voice list for the selected engine type, with that engine's default voice selected.
void RebuildVoiceList(SettingsPanel& panel);

// The compression levels for the selected audio encoding, with its default level selected.
void RebuildCompressionLevels(SettingsPanel& panel);

// True when both a voice and a compression level are selected.
bool SettingsComplete(const SettingsPanel& panel);

}  // namespace tavimar
