// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <vector>

namespace tavimar::settings_texts {

// Item texts of the option lists, in list order, as GBK bytes.
// An engine type with its voices, from the project's voice table.
struct VoiceTable {
    Text engine;                   // the engine-type item
    std::vector<Text> voices;      // the voice items
    Text defaultVoice;             // the item selected when the engine is chosen
    Text engineCode;               // what the session parameters name
    std::vector<Text> voiceCodes;  // same order as voices
    Text defaultVoiceCode;
};

const std::vector<Text>& engineTypes();
const std::vector<VoiceTable>& voiceTables();  // one per engine type, same order
const std::vector<Text>& textTypes();
const std::vector<Text>& textEncodings();
const std::vector<Text>& backgroundSounds();
const std::vector<Text>& audioEncodings();
const std::vector<Text>& audioFormats();
const Text& noCompression();  // the single level of "raw"

}  // namespace tavimar::settings_texts
