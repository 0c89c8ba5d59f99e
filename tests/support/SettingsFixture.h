// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/Fakes.h"
#include "platform/Gbk.h"
#include "settings/SettingsPanel.h"

#include <gtest/gtest.h>

namespace tavimar::test {

// Ten in-memory lists wired as the settings panel.
struct FakePanel {
    FakeOptionList engineType, voice, speed, volume, textType, textEncoding, backgroundSound, audioEncoding,
        audioFormat, compressionLevel;
    SettingsPanel panel{engineType,      voice,         speed,         volume,      textType,
                        textEncoding,    backgroundSound, audioEncoding, audioFormat, compressionLevel};

    // What the list-item-selected event does: the user picks the item with this text.
    static void choose(FakeOptionList& list, const Text& text)
    {
        for (size_t i = 0; i < list.items.size(); ++i) {
            if (list.items[i] == text) {
                list.selected = static_cast<int>(i);
                return;
            }
        }
        ADD_FAILURE() << "no item " << utf8FromGbkLossy(text);
    }
};

inline std::vector<Text> gbkList(std::initializer_list<const char*> items)
{
    std::vector<Text> out;
    for (auto* s : items)
        out.push_back(gbk(s));
    return out;
}

inline std::vector<Text> numbers(int last)
{
    std::vector<Text> out;
    for (int i = 0; i <= last; ++i)
        out.push_back(std::to_string(i));
    return out;
}

}  // namespace tavimar::test
