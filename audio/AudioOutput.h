// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <string>

namespace tavimar {

// The end of every synthesis request: play the collected audio and, when the save box is
// ticked, keep it as a WAV file in the program directory.
class AudioOutput {
public:
    // `programDirectory` is UTF-8, without a trailing '/' (the root is "/").
    AudioOutput(SoundPlayer& player, Clock& clock, FileSystem& files, std::string programDirectory,
                TextLine& status, TextLine& caption, const CheckBox& saveBox,
                const OptionList& audioFormat);

    void OutputAudio(ByteBuffer audio);

private:
    void save(const ByteBuffer& image);

    SoundPlayer& m_player;
    Clock& m_clock;
    FileSystem& m_files;
    std::string m_programDirectory;
    TextLine& m_status;
    TextLine& m_caption;
    const CheckBox& m_saveBox;
    const OptionList& m_audioFormat;
};

}  // namespace tavimar
