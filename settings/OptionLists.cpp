// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/OptionLists.h"

#include "platform/Gbk.h"
#include "settings/SettingsTexts.h"
#include "settings/SynthesisSettings.h"

#include <string>

namespace tavimar {

namespace T = settings_texts;

namespace {
void insertAll(OptionList& list, const std::vector<Text>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        list.insert(static_cast<int>(i), items[i]);
}

void appendNumbers(OptionList& list, int last)
{
    for (int n = 0; n <= last; ++n)
        list.append(std::to_string(n));
}
}  // namespace

void FillOptionLists(SettingsPanel& p)
{
    insertAll(p.engineType, T::engineTypes());
    for (int n = 0; n <= 10; ++n) {
        p.speed.insert(n, std::to_string(n));
        p.volume.insert(n, std::to_string(n));
    }
    insertAll(p.textType, T::textTypes());
    insertAll(p.textEncoding, T::textEncodings());
    insertAll(p.backgroundSound, T::backgroundSounds());
    insertAll(p.audioEncoding, T::audioEncodings());
    insertAll(p.audioFormat, T::audioFormats());
    ApplyDefaultSettings(p);
}

void ApplyDefaultSettings(SettingsPanel& p)
{
    const SynthesisSettings d = defaultSettings();
    for (const auto& table : T::voiceTables()) {
        if (table.engineCode == d.engine)
            p.engineType.selectByText(table.engine);
    }
    p.speed.selectByText(std::to_string(d.speed));
    p.volume.selectByText(std::to_string(d.volume));
    p.textType.selectByText(T::textTypes()[d.ssml ? 1 : 0]);
    p.textEncoding.selectByText(d.textEncoding);
    p.backgroundSound.selectByText(std::to_string(d.backgroundSound));
    p.audioEncoding.selectByText(d.audioEncoding);
    p.audioFormat.selectByText("audio/L16;rate=" + std::to_string(d.sampleRate));
    RebuildVoiceList(p);
    RebuildCompressionLevels(p);
}

void RebuildVoiceList(SettingsPanel& p)
{
    p.voice.clear();
    const Text engine = p.engineType.itemText(p.engineType.selection());
    for (const auto& table : T::voiceTables()) {
        if (engine == table.engine) {
            for (const auto& v : table.voices)
                p.voice.append(v);
            p.voice.selectByText(table.defaultVoice);
            return;
        }
    }
}

void RebuildCompressionLevels(SettingsPanel& p)
{
    p.compressionLevel.clear();
    const Text prefix = p.audioEncoding.itemText(p.audioEncoding.selection()).substr(0, 3);
    if (prefix == "raw") {
        p.compressionLevel.append(T::noCompression());
        p.compressionLevel.selectByText(T::noCompression());
    } else if (prefix == "amr") {
        appendNumbers(p.compressionLevel, 7);
        p.compressionLevel.selectByText("5");
    } else if (prefix == "spe") {
        appendNumbers(p.compressionLevel, 10);
        p.compressionLevel.selectByText("7");
    }
}

bool SettingsComplete(const SettingsPanel& p)
{
    return p.voice.selection() != -1 && p.compressionLevel.selection() != -1;
}

}  // namespace tavimar
