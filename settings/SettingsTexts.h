#pragma once

#include "platform/Text.h"

#include <vector>

namespace tavimar::settings_texts {

// Item texts of the option lists, in list order, as GBK bytes.
struct VoiceTable {
    Text engine;
    std::vector<Text> voices;
    Text defaultVoice;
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
