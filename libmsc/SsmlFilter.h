// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::msc {

// The language a stretch of SSML is read in, as far as the text handlers care.
enum class SsmlLanguage { Mandarin, Cantonese, Other };

// What a <say-as interpret-as="..."> asks of the Chinese text handlers.
enum class SsmlSayAs { Cardinal, Digits, Telephone, Date };

// Turns a piece of plain text (already free of markup and entities) into what the voice
// is given; the result is plain text again and is escaped by the filter.
using TextTransform = std::function<std::string(std::string_view)>;
using SayAsTransform = std::function<std::string(std::string_view, SsmlSayAs)>;

// A <phoneme alphabet="x-pinyin" ph="..."> over bytes [begin, end) of a Mandarin text.
struct SsmlPhoneme {
    size_t begin = 0;
    size_t end = 0;
    std::string ph;
};
using PhonemeTransform = std::function<std::string(std::string_view, const std::vector<SsmlPhoneme>&)>;

struct SsmlTextHandlers {
    TextTransform mandarin;  // text read in Mandarin; identity when empty
    TextTransform cantonese; // text read in Cantonese; identity when empty
    // The content of a say-as of one of the kinds above, in Mandarin or Cantonese, before
    // the language's transform; identity when empty.
    SayAsTransform sayAs;
    // The espeak-ng voice for runs of Latin letters inside Chinese ("en-us+f2"), as plain
    // text gets them; empty leaves them to the Chinese voice.
    std::string latinVoice;
    // Mandarin text that holds phonemes; without it they are read as mandarin reads them.
    PhonemeTransform mandarinPhonemes;
};

// SSML comes from outside the library, and espeak-ng acts on some of it in ways that are
// not speech: <audio src> makes it load (and convert through the shell) any file, a
// voice name is looked up as a path. This rewrites a document into the subset that is
// only speech: speak, p, s, break, prosody, emphasis, say-as, sub, voice, lang, mark and
// text, with only checked attributes; a pinyin phoneme is read by the Mandarin handlers. <audio> gives way to its fallback content, other
// elements to their text; comments, processing instructions and declarations go (so
// no entity of a DOCTYPE is ever expanded). The result is well-formed whatever the
// input, the work is linear in its length and the nesting is bounded.
//
// Text in Mandarin or Cantonese scope (the voice's language unless an xml:lang or a voice
// name says otherwise) goes through the handlers; Chinese language tags are pointed at the
// voices espeak-ng reads Chinese with.
std::string prepareSsml(std::string_view ssml, SsmlLanguage voiceLanguage, const SsmlTextHandlers& handlers);

// The espeak-ng language for an xml:lang value: Mandarin tags give the pinyin voice,
// Hong Kong and Macau ones Cantonese; others stay. Empty when the value is not a
// plausible language tag.
std::string espeakLanguage(std::string_view tag);

// The language an espeak-ng voice or language name ("cmn-latn-pinyin+f3", "yue") reads.
SsmlLanguage languageOfEspeakVoice(std::string_view name);

} // namespace tavimar::msc
