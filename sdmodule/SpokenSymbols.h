// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavimar::sdmodule {

// Which symbols a text reads out by name, as a screen reader user sets it.
enum class PunctuationMode { None, Some, Most, All };

// How a capital letter read on its own is told apart.
enum class CapitalLetters { None, Spell, Icon };

// The language names are said in: the voice's.
enum class NameLanguage { Chinese, English };

// text with the symbols of `mode` replaced by their names, set off by spaces. A symbol that
// belongs to a number the front end reads ("3.5%", "2.5.1", "12:30", "-5", "￥20") is left to
// it, and in mode none or some the sentence punctuation is left for the voice to pause at.
std::string speakPunctuation(std::string_view text, PunctuationMode mode, NameLanguage language);

// The name of one character as a screen reader reads it alone: a symbol or white space by its
// name, anything else as itself. Empty when `character` is not one character.
std::string characterName(std::string_view character, NameLanguage language);

// A key as Speech Dispatcher names it ("control_s", "shift_kp-enter", "a", "double-quote")
// as words: "Control S", or "控制 S". Unknown names are read as they are written.
std::string keyName(std::string_view key, NameLanguage language);

// The word said before a capital letter that is spelled ("capital", "大写").
std::string_view capitalWord(NameLanguage language);

} // namespace tavimar::sdmodule
