// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SettingsPanel.h"
#include "platform/Text.h"

#include <optional>

namespace tavimar {

// The ten choices of a synthesis as plain values: what a session is asked for, whether the
// window's lists, the command-line tool or the Speech Dispatcher module asks.
struct SynthesisSettings {
    Text engine;                     // engine code, e.g. "vivi21"
    Text voice;                      // voice code of that engine, e.g. "viyping"
    int speed = 0;                   // 0..10
    int volume = 0;                  // 0..10
    bool ssml = false;               // the text is an SSML document, not plain text
    Text textEncoding;               // AUTO, GB2312, GBK, BIG5, UNICODE, GB18030 or UTF8
    int backgroundSound = 0;         // 0 or 1
    Text audioEncoding;              // raw, amr, amr-fx, amr-wb, amr-wb-fx, speex or speex-wb
    std::optional<int> compression;  // the level; none for raw
    int sampleRate = 0;              // 8000 or 16000
    bool operator==(const SynthesisSettings&) const = default;
};

// What a fresh window shows and what every other caller starts from.
SynthesisSettings defaultSettings();

// What the panel's lists show now. nullopt when the engine type, the voice or the text type
// has no code at its position (a voice list out of step with its engine type).
std::optional<SynthesisSettings> settingsShown(const SettingsPanel& panel);

// The parameter text of one synthesis session, e.g.
// "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000".
Text sessionParamsOf(const SynthesisSettings& settings);

}  // namespace tavimar
