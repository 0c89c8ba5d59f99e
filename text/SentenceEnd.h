// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What ends a sentence, for every part that cuts text or pauses in it: the library cutting a
// long text into pieces, the command-line tool cutting a book into subtitled sentences, the
// Speech Dispatcher module cutting a message, and the front end choosing a full pause.

namespace tavimar::text {

// A mark that can end a sentence: 。！？；… ｡ (always), . ! ? ; ． (see endsSentence) and the
// line break.
bool isSentenceMark(char32_t c);

// Whether a sentence ends after c, given the character after it (0 at the end of the text).
// The ASCII marks and the full-width full stop end one only before white space or the end,
// so "3.14", "e.g." inside a word and "a.b" are not cut.
bool endsSentence(char32_t c, char32_t next);

// A closing quote or bracket, or a further mark, that stays with the sentence it follows
// ("！”", "。）", "？！").
bool closesSentence(char32_t c);

// White space as the sentence rules see it (the ideographic space included).
bool isSentenceSpace(char32_t c);

} // namespace tavimar::text
