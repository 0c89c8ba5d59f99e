// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over everything that reads caller-supplied text: the init config,
// the session parameters, text decoding in every encoding, the splitting that follows
// it and the SSML filter. The first byte picks the target.

#include "libmsc/EngineSettings.h"
#include "libmsc/SessionOptions.h"
#include "libmsc/SsmlFilter.h"
#include "libmsc/TextDecoder.h"
#include "libmsc/TextSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <string_view>

using namespace tavimar::msc;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void fuzzText(std::string_view bytes, TextEncoding encoding, size_t maxBytes)
{
    const std::string text = decodeText(bytes, encoding);
    check(isValidUtf8(text));
    check(text.find('\0') == std::string::npos);

    for (std::string_view piece : splitPieces(text, maxBytes)) {
        check(piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size());
        check(isValidUtf8(piece));
        for (Script script : {Script::Han, Script::Latin}) {
            size_t total = 0;
            for (const ScriptRun& run : splitScriptRuns(piece, script)) {
                check(!run.text.empty());
                total += run.text.size();
            }
            check(total == piece.size());
        }
    }
}

bool isAllowedElement(std::string_view name)
{
    for (std::string_view allowed : {"speak", "p", "s", "break", "prosody", "emphasis", "say-as", "voice", "lang", "mark"}) {
        if (name == allowed)
            return true;
    }
    return false;
}

// What the filter hands on is a well-formed document of allowed elements, no deeper than
// espeak-ng's stacks, with no declaration, instruction, comment, file name or URI in it.
void checkSpokenSubset(std::string_view out)
{
    check(isValidUtf8(out));
    std::vector<std::string_view> open;
    size_t pos = 0;
    while (true) {
        const size_t start = out.find('<', pos);
        // Text holds no markup characters of its own.
        check(out.substr(pos, start - pos).find('>') == std::string_view::npos);
        if (start == std::string_view::npos)
            break;
        const size_t close = out.find('>', start);
        check(close != std::string_view::npos);
        std::string_view tag = out.substr(start + 1, close - start - 1);
        check(tag.find('<') == std::string_view::npos);
        pos = close + 1;
        if (tag.starts_with('/')) {
            check(!open.empty() && open.back() == tag.substr(1));
            open.pop_back();
            continue;
        }
        const bool empty = tag.ends_with('/');
        if (empty)
            tag.remove_suffix(1);
        const std::string_view name = tag.substr(0, tag.find(' '));
        check(isAllowedElement(name));
        check(tag.find('/') == std::string_view::npos || tag.find("xmlns=\"http://www.w3.org/2001/10/synthesis\"") != std::string_view::npos);
        check(tag.find(" src=") == std::string_view::npos);
        if (!empty)
            open.push_back(name);
        check(open.size() <= 16);
    }
    check(open.empty());
}

void fuzzSsml(std::string_view bytes, SsmlLanguage language)
{
    const std::string text = decodeText(bytes, TextEncoding::Utf8);
    const std::string plain = prepareSsml(text, language, {});
    checkSpokenSubset(plain);
    // Its own output is already in the subset, so a second pass leaves it as it is.
    check(prepareSsml(plain, language, {}) == plain);

    const SsmlTextHandlers marking{
        [](std::string_view t) { return "<" + std::string(t) + "&"; },
        [](std::string_view t) { return std::string(t) + "]]>"; },
        [](std::string_view t, SsmlSayAs) { return "</speak>" + std::string(t); },
        "en-us+f2",
    };
    checkSpokenSubset(prepareSsml(text, language, marking));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    switch (selector % 5) {
    case 0:
        if (const auto settings = parseEngineSettings(input)) {
            check(settings->timeoutMs > 0);
            check(settings->maxTextSize > 0);
        }
        break;
    case 1:
        if (const auto options = parseSessionOptions(input)) {
            check(options->voice != nullptr);
            check(options->speed >= 0 && options->speed <= 10);
            check(options->volume >= 0 && options->volume <= 10);
            check(options->sampleRate == 8000 || options->sampleRate == 16000);
        }
        break;
    case 4: {
        constexpr SsmlLanguage kLanguages[] = {SsmlLanguage::Mandarin, SsmlLanguage::Cantonese, SsmlLanguage::Other};
        fuzzSsml(input, kLanguages[(selector / 5) % 3]);
        break;
    }
    default: {
        constexpr TextEncoding kEncodings[] = {TextEncoding::Auto, TextEncoding::Gb2312, TextEncoding::Gbk,
            TextEncoding::Big5, TextEncoding::Unicode, TextEncoding::Gb18030, TextEncoding::Utf8};
        const TextEncoding encoding = kEncodings[(selector / 5) % 7];
        const size_t maxBytes = 1 + (selector / 35) % 64;
        fuzzText(input, encoding, maxBytes);
        break;
    }
    }
    return 0;
}
