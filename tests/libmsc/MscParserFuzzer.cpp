// libFuzzer target over everything that reads caller-supplied text: the init config,
// the session parameters, text decoding in every encoding, and the splitting that
// follows it. The first byte picks the target.

#include "EngineSettings.h"
#include "SessionOptions.h"
#include "TextDecoder.h"
#include "TextSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
    const std::string ssml = fixSsmlLanguages(text);
    check(isValidUtf8(ssml));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    switch (selector % 4) {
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
    default: {
        constexpr TextEncoding kEncodings[] = {TextEncoding::Auto, TextEncoding::Gb2312, TextEncoding::Gbk,
            TextEncoding::Big5, TextEncoding::Unicode, TextEncoding::Gb18030, TextEncoding::Utf8};
        const TextEncoding encoding = kEncodings[(selector / 4) % 7];
        const size_t maxBytes = 1 + (selector / 28) % 64;
        fuzzText(input, encoding, maxBytes);
        break;
    }
    }
    return 0;
}
