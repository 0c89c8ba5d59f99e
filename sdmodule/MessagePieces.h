// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::sdmodule {

// An index mark in a stretch of a message: where it stands, as the spoken weight (see
// MarkTiming.h) of the stretch's text before it.
struct PieceMark {
    std::string name;
    double at = 0;

    bool operator==(const PieceMark&) const = default;
};

// One stretch of a message, synthesised as one library session: a whole SSML document without
// its marks, and the marks with their places in it.
struct MessagePiece {
    std::string ssml; // "<speak>...</speak>"; empty when the stretch holds nothing to say
    std::vector<PieceMark> marks;
    double weight = 0; // the spoken weight of the whole stretch
    // ssml holds plain text instead (a stretch without markup, which the library starts on
    // sooner as text).
    bool plainText = false;

    bool operator==(const MessagePiece&) const = default;
};

// Rewrites the plain text of one text node (entities already decoded; the result is escaped
// again by the caller).
using TextNodeTransform = std::function<std::string(std::string_view)>;

// Speech Dispatcher hands over every message as SSML. This cuts it, in long texts, after a
// sentence end once a piece holds softLimit bytes of text (or anywhere between characters past
// hardLimit), so the first audio never waits for the rest of the text. A <mark name=.../> is a
// place in the text, never a cut: the text on both sides of it is rewritten (transform) and
// read as one, and the mark is kept with its place. Elements open at a cut are closed before it and opened again after it, so every
// piece is a well-formed document of its own <speak> (the message's own speak element and its
// attributes are not kept). Invalid UTF-8 and control characters become spaces, comments and
// declarations go; text outside any element still counts as text. The document is read as
// the speech library reads it (text/SsmlLexer.h): a tag left unfinished ends it.
std::vector<MessagePiece> splitMessage(std::string_view ssml, const TextNodeTransform& transform,
    size_t softLimit = 300, size_t hardLimit = 2000);

// text with every invalid UTF-8 sequence and every control character but tab and line feed
// made a space.
std::string cleanUtf8(std::string_view text);

} // namespace tavimar::sdmodule
