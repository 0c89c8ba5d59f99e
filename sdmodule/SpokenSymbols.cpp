// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/SpokenSymbols.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavimar::sdmodule {

namespace {

// The lowest punctuation mode that reads a symbol by name.
enum class Level { Some, Most, All };

struct Symbol {
    std::string_view text;
    Level level;
    std::string_view english;
    std::string_view chinese;
};

constexpr std::array kSymbols{
    Symbol{"#", Level::Some, "number", "井号"},
    Symbol{"$", Level::Some, "dollar", "美元符号"},
    Symbol{"%", Level::Some, "percent", "百分号"},
    Symbol{"&", Level::Some, "and", "和号"},
    Symbol{"*", Level::Some, "star", "星号"},
    Symbol{"+", Level::Some, "plus", "加号"},
    Symbol{"/", Level::Some, "slash", "斜杠"},
    Symbol{"<", Level::Some, "less", "小于号"},
    Symbol{"=", Level::Some, "equals", "等号"},
    Symbol{">", Level::Some, "greater", "大于号"},
    Symbol{"@", Level::Some, "at", "艾特"},
    Symbol{"\\", Level::Some, "backslash", "反斜杠"},
    Symbol{"^", Level::Some, "caret", "脱字符"},
    Symbol{"_", Level::Some, "underline", "下划线"},
    Symbol{"|", Level::Some, "bar", "竖线"},
    Symbol{"~", Level::Some, "tilde", "波浪号"},
    Symbol{"￥", Level::Some, "yuan", "人民币符号"},
    Symbol{"¥", Level::Some, "yen", "日元符号"},
    Symbol{"€", Level::Some, "euro", "欧元符号"},
    Symbol{"£", Level::Some, "pound", "英镑符号"},
    Symbol{"‰", Level::Some, "per mille", "千分号"},
    Symbol{"（", Level::Most, "left paren", "左括号"},
    Symbol{"）", Level::Most, "right paren", "右括号"},
    Symbol{"(", Level::Most, "left paren", "左括号"},
    Symbol{")", Level::Most, "right paren", "右括号"},
    Symbol{"[", Level::Most, "left bracket", "左方括号"},
    Symbol{"]", Level::Most, "right bracket", "右方括号"},
    Symbol{"【", Level::Most, "left bracket", "左方括号"},
    Symbol{"】", Level::Most, "right bracket", "右方括号"},
    Symbol{"{", Level::Most, "left brace", "左花括号"},
    Symbol{"}", Level::Most, "right brace", "右花括号"},
    Symbol{"《", Level::Most, "left title mark", "左书名号"},
    Symbol{"》", Level::Most, "right title mark", "右书名号"},
    Symbol{"\"", Level::Most, "quote", "双引号"},
    Symbol{"“", Level::Most, "left quote", "左引号"},
    Symbol{"”", Level::Most, "right quote", "右引号"},
    Symbol{"'", Level::Most, "tick", "单引号"},
    Symbol{"‘", Level::Most, "left tick", "左单引号"},
    Symbol{"’", Level::Most, "right tick", "右单引号"},
    Symbol{"「", Level::Most, "left corner bracket", "左直角引号"},
    Symbol{"」", Level::Most, "right corner bracket", "右直角引号"},
    Symbol{"`", Level::Most, "grave", "反引号"},
    Symbol{"-", Level::Most, "dash", "横线"},
    Symbol{"—", Level::Most, "em dash", "破折号"},
    Symbol{"…", Level::Most, "ellipsis", "省略号"},
    Symbol{"·", Level::Most, "middle dot", "间隔号"},
    Symbol{":", Level::Most, "colon", "冒号"},
    Symbol{"：", Level::Most, "colon", "冒号"},
    Symbol{";", Level::Most, "semicolon", "分号"},
    Symbol{"；", Level::Most, "semicolon", "分号"},
    Symbol{"、", Level::Most, "enumeration comma", "顿号"},
    Symbol{".", Level::All, "dot", "点"},
    Symbol{"。", Level::All, "full stop", "句号"},
    Symbol{",", Level::All, "comma", "逗号"},
    Symbol{"，", Level::All, "comma", "逗号"},
    Symbol{"?", Level::All, "question", "问号"},
    Symbol{"？", Level::All, "question", "问号"},
    Symbol{"!", Level::All, "bang", "叹号"},
    Symbol{"！", Level::All, "bang", "叹号"},
};

// Names of characters read alone that are not symbols above.
constexpr std::array kBlanks{
    Symbol{" ", Level::All, "space", "空格"},
    Symbol{"\t", Level::All, "tab", "制表符"},
    Symbol{"\n", Level::All, "new line", "换行"},
    Symbol{"\xE3\x80\x80", Level::All, "ideographic space", "全角空格"},
};

struct KeyWord {
    std::string_view key;
    std::string_view english;
    std::string_view chinese;
};

constexpr std::array kKeys{
    KeyWord{"space", "Space", "空格"},
    KeyWord{"underscore", "Underscore", "下划线"},
    KeyWord{"double-quote", "Double quote", "双引号"},
    KeyWord{"alt", "Alt", "Alt"},
    KeyWord{"control", "Control", "控制"},
    KeyWord{"hyper", "Hyper", "Hyper"},
    KeyWord{"meta", "Meta", "Meta"},
    KeyWord{"shift", "Shift", "上档"},
    KeyWord{"super", "Super", "超级"},
    KeyWord{"backspace", "Backspace", "退格"},
    KeyWord{"break", "Break", "中断"},
    KeyWord{"delete", "Delete", "删除"},
    KeyWord{"down", "Down", "下箭头"},
    KeyWord{"end", "End", "结尾"},
    KeyWord{"enter", "Enter", "回车"},
    KeyWord{"escape", "Escape", "退出"},
    KeyWord{"home", "Home", "起始"},
    KeyWord{"insert", "Insert", "插入"},
    KeyWord{"left", "Left", "左箭头"},
    KeyWord{"menu", "Menu", "菜单"},
    KeyWord{"next", "Page down", "下一页"},
    KeyWord{"num-lock", "Num lock", "数字锁定"},
    KeyWord{"pause", "Pause", "暂停"},
    KeyWord{"print", "Print screen", "打印屏幕"},
    KeyWord{"prior", "Page up", "上一页"},
    KeyWord{"return", "Return", "回车"},
    KeyWord{"right", "Right", "右箭头"},
    KeyWord{"scroll-lock", "Scroll lock", "滚动锁定"},
    KeyWord{"tab", "Tab", "制表"},
    KeyWord{"up", "Up", "上箭头"},
    KeyWord{"window", "Windows", "视窗"},
    KeyWord{"kp-enter", "Keypad enter", "小键盘 回车"},
    KeyWord{"kp-*", "Keypad star", "小键盘 星号"},
    KeyWord{"kp-+", "Keypad plus", "小键盘 加号"},
    KeyWord{"kp--", "Keypad minus", "小键盘 减号"},
    KeyWord{"kp-.", "Keypad dot", "小键盘 点"},
    KeyWord{"kp-/", "Keypad slash", "小键盘 斜杠"},
};

constexpr std::array<std::string_view, 6> kModifiers{"shift", "control", "alt", "super", "hyper", "meta"};

std::string_view nameIn(const Symbol& s, NameLanguage language)
{
    return language == NameLanguage::Chinese ? s.chinese : s.english;
}

const Symbol* findPunctuation(std::string_view text)
{
    for (const auto& s : kSymbols) {
        if (s.text == text)
            return &s;
    }
    return nullptr;
}

const Symbol* findSymbol(std::string_view text)
{
    if (const Symbol* s = findPunctuation(text))
        return s;
    for (const auto& s : kBlanks) {
        if (s.text == text)
            return &s;
    }
    return nullptr;
}

size_t utf8Length(unsigned char lead)
{
    return tavimar::text::leadLength(lead);
}

bool isDigit(std::string_view text, size_t i)
{
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool isLetter(std::string_view text, size_t i)
{
    return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]));
}

// Whether the symbol at text[i, i + length) is part of a number the front end reads.
bool belongsToNumber(std::string_view text, size_t i, size_t length)
{
    const std::string_view c = text.substr(i, length);
    const bool digitBefore = i > 0 && isDigit(text, i - 1);
    const bool digitAfter = isDigit(text, i + length);
    if (c == "%" || c == "‰")
        return digitBefore;
    if (c == "." || c == ":" || c == "/" || c == "," || c == "：")
        return digitBefore && digitAfter;
    if (c == "-" || c == "+")
        return digitAfter && (digitBefore || i == 0 || !isLetter(text, i - 1));
    if (c == "$" || c == "￥" || c == "¥" || c == "€" || c == "£")
        return digitAfter;
    return false;
}

Level levelOf(PunctuationMode mode)
{
    switch (mode) {
    case PunctuationMode::Some:
        return Level::Some;
    case PunctuationMode::Most:
        return Level::Most;
    case PunctuationMode::All:
    case PunctuationMode::None:
        break;
    }
    return Level::All;
}

void appendWord(std::string& out, std::string_view word)
{
    if (!out.empty() && out.back() != ' ')
        out += ' ';
    out.append(word);
}

} // namespace

std::string speakPunctuation(std::string_view text, PunctuationMode mode, NameLanguage language)
{
    if (mode == PunctuationMode::None)
        return std::string(text);
    const Level level = levelOf(mode);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    bool spaceAfterName = false;
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view c = text.substr(i, length);
        const Symbol* symbol = findPunctuation(c);
        i += length;
        if (symbol && static_cast<int>(symbol->level) <= static_cast<int>(level) && !belongsToNumber(text, i - length, length)) {
            appendWord(out, nameIn(*symbol, language));
            // Sentence punctuation still ends its sentence.
            if (symbol->level == Level::All)
                out.append(c);
            spaceAfterName = true;
            continue;
        }
        if (spaceAfterName && c != " ")
            out += ' ';
        spaceAfterName = false;
        out.append(c);
    }
    return out;
}

std::string characterName(std::string_view character, NameLanguage language)
{
    if (character.empty() || utf8Length(static_cast<unsigned char>(character[0])) != character.size())
        return {};
    if (const Symbol* symbol = findSymbol(character))
        return std::string(nameIn(*symbol, language));
    return std::string(character);
}

std::string keyName(std::string_view key, NameLanguage language)
{
    std::string out;
    std::string_view rest = key;
    // Modifiers come first, each followed by '_'; "_" alone or at the end is the key itself.
    for (bool found = true; found;) {
        found = false;
        for (std::string_view modifier : kModifiers) {
            if (rest.size() > modifier.size() + 1 && rest.starts_with(modifier) && rest[modifier.size()] == '_') {
                const auto* word = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyWord& k) { return k.key == modifier; });
                appendWord(out, language == NameLanguage::Chinese ? word->chinese : word->english);
                rest.remove_prefix(modifier.size() + 1);
                found = true;
            }
        }
    }
    const auto* word = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyWord& k) { return k.key == rest; });
    if (word != kKeys.end()) {
        appendWord(out, language == NameLanguage::Chinese ? word->chinese : word->english);
    } else if (rest.size() == 1 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        appendWord(out, std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])))));
    } else if (rest.size() > 3 && rest.starts_with("kp-")) {
        appendWord(out, language == NameLanguage::Chinese ? "小键盘" : "Keypad");
        appendWord(out, rest.substr(3));
    } else if ((rest.size() == 2 || rest.size() == 3) && (rest[0] == 'f' || rest[0] == 'F') && isDigit(rest, 1)) {
        appendWord(out, "F" + std::string(rest.substr(1)));
    } else if (const std::string name = characterName(rest, language); !name.empty()) {
        appendWord(out, name);
    } else {
        appendWord(out, rest);
    }
    return out;
}

std::string_view capitalWord(NameLanguage language)
{
    return language == NameLanguage::Chinese ? "大写" : "capital";
}

} // namespace tavimar::sdmodule
