// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MessageBuilder.h"

#include "sdmodule/MessagePieces.h"
#include "text/SsmlLexer.h"
#include "text/SsmlWriter.h"
#include "text/Utf8.h"

#include <cctype>

namespace tavimar::sdmodule {

namespace {

size_t utf8Length(unsigned char lead)
{
    return tavimar::text::leadLength(lead);
}

// Every character on its own: letters as capitals (which the voices read by their names),
// symbols by their names, the rest as written.
std::string spelled(std::string_view text, NameLanguage language)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view c = text.substr(i, n);
        i += n;
        if (c == " " || c == "\n" || c == "\t")
            continue;
        if (!out.empty())
            out += ' ';
        if (n == 1 && std::isalpha(static_cast<unsigned char>(c[0])))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
        else
            out += characterName(c, language);
    }
    return out;
}

// The pitch setting around a whole piece.
std::string withPitch(std::string ssml, const VoiceSettings& settings)
{
    const std::string pitch = pitchElement(settings);
    if (pitch.empty() || !ssml.starts_with("<speak>") || !ssml.ends_with("</speak>"))
        return ssml;
    return "<speak>" + pitch + ssml.substr(7, ssml.size() - 15) + "</prosody></speak>";
}

// A piece without any markup goes to the library as plain text.
void preferPlainText(MessagePiece& piece)
{
    constexpr std::string_view open = "<speak>";
    constexpr std::string_view close = "</speak>";
    if (piece.ssml.size() < open.size() + close.size() || !piece.ssml.starts_with(open) || !piece.ssml.ends_with(close))
        return;
    const std::string_view inner = std::string_view(piece.ssml).substr(open.size(), piece.ssml.size() - open.size() - close.size());
    if (inner.find('<') != std::string_view::npos)
        return;
    piece.ssml = tavimar::text::SsmlLexer::decodeEntities(inner);
    piece.plainText = true;
}

SpeechJob newJob(const VoiceSettings& settings)
{
    SpeechJob job;
    job.params = sessionParams(chooseVoice(settings), settings);
    job.textParams = sessionParams(chooseVoice(settings), settings, false);
    return job;
}

SpeechJob oneLine(std::string content, const VoiceSettings& settings)
{
    SpeechJob job = newJob(settings);
    job.pieces.push_back({withPitch("<speak>" + std::move(content) + "</speak>", settings), {}});
    preferPlainText(job.pieces.back());
    return job;
}

} // namespace

SpeechJob buildJob(MessageKind kind, std::string_view text, const VoiceSettings& settings)
{
    const auto& voice = chooseVoice(settings);
    const NameLanguage language = nameLanguage(voice);
    switch (kind) {
    case MessageKind::SoundIcon: {
        SpeechJob job;
        job.icon = cleanUtf8(text);
        return job;
    }
    case MessageKind::Key:
        return oneLine(tavimar::text::SsmlWriter::escaped(keyName(cleanUtf8(tavimar::text::SsmlLexer::decodeEntities(text)), language)), settings);
    case MessageKind::Char: {
        const std::string character = cleanUtf8(tavimar::text::SsmlLexer::decodeEntities(text));
        const bool letter = character.size() == 1 && std::isalpha(static_cast<unsigned char>(character[0]));
        if (!letter) {
            const std::string name = characterName(character, language);
            return oneLine(tavimar::text::SsmlWriter::escaped(name.empty() ? character : name), settings);
        }
        const std::string spoken = "<say-as interpret-as=\"characters\">" + character + "</say-as>";
        if (!std::isupper(static_cast<unsigned char>(character[0])) || settings.capitals == CapitalLetters::None)
            return oneLine(spoken, settings);
        if (settings.capitals == CapitalLetters::Spell)
            return oneLine(std::string(capitalWord(language)) + " " + spoken, settings);
        // An icon: the letter said higher, the way the user hears capitals elsewhere.
        return oneLine("<prosody pitch=\"+40%\">" + spoken + "</prosody>", settings);
    }
    case MessageKind::Speak:
        break;
    }
    SpeechJob job = newJob(settings);
    const auto transform = [&](std::string_view plain) {
        return settings.spelling ? spelled(plain, language) : speakPunctuation(plain, settings.punctuation, language);
    };
    job.pieces = splitMessage(text, transform);
    for (auto& piece : job.pieces) {
        if (piece.ssml.empty())
            continue;
        piece.ssml = withPitch(std::move(piece.ssml), settings);
        preferPlainText(piece);
    }
    return job;
}

} // namespace tavimar::sdmodule
