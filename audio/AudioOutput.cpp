// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AudioOutput.h"

#include "audio/AudioTexts.h"
#include "platform/DateTimeText.h"
#include "platform/Gbk.h"
#include "audio/WavImage.h"

#include <utility>

namespace tavimar {

AudioOutput::AudioOutput(SoundPlayer& player, Clock& clock, FileSystem& files,
                         std::string programDirectory, TextLine& status, TextLine& caption,
                         const CheckBox& saveBox, const OptionList& audioFormat)
    : m_player(player)
    , m_clock(clock)
    , m_files(files)
    , m_programDirectory(std::move(programDirectory))
    , m_status(status)
    , m_caption(caption)
    , m_saveBox(saveBox)
    , m_audioFormat(audioFormat)
{
}

void AudioOutput::OutputAudio(ByteBuffer audio)
{
    const auto image = std::make_shared<const ByteBuffer>(
        BuildWavImage(std::move(audio), sampleRateOfAudioFormat(m_audioFormat.selection())));
    // The player shares the image and is never waited for; a failure to play is not news.
    m_player.playShared(image);
    m_status.setText(audio_texts::speechSynthesised());
    if (m_saveBox.isChecked())
        save(*image);
}

void AudioOutput::save(const ByteBuffer& image)
{
    const Text name = audio_texts::savedFileName(DateTimeText(localNow(m_clock)));
    m_caption.setText(audio_texts::savingSpeechFile());

    // The name is made of our own texts and digits, so it always converts.
    const auto utf8Name = utf8FromGbk(name);
    if (!utf8Name)
        return;
    std::string path = m_programDirectory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += *utf8Name;

    // A failed write says why in the caption; the status keeps that the speech is there.
    if (const int error = m_files.replaceWhole(path, image); error != 0) {
        m_caption.setText(audio_texts::saveFailedCaption(error));
        return;
    }
    m_caption.setText(audio_texts::savedCaption(name));
    m_status.setText(audio_texts::speechFileSavedInProgramDirectory());
}

}  // namespace tavimar
