// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"

#include "text/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

namespace tavimar {
namespace {

enum class OnError { Fail, Substitute };

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input. On a bad sequence either fails or appends `substitute` and
    // skips what cannot be converted (one byte of a bad input sequence, or one UTF-8
    // character that the target cannot hold).
    std::optional<std::string> run(std::string_view in, OnError mode, std::string_view substitute,
                                   bool inputIsUtf8)
    {
        std::string out;
        char buf[4096];
        auto* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            if (mode == OnError::Fail)
                return std::nullopt;
            out.append(substitute);
            size_t skip = 1;
            if (inputIsUtf8 && errno == EILSEQ) {
                // Skip the whole character when it is well-formed UTF-8 that the target lacks.
                auto lead = static_cast<unsigned char>(*src);
                const size_t len = tavimar::text::leadLength(lead);
                skip = len <= srcLeft ? len : 1;
            }
            src += skip;
            srcLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
        return out;
    }

private:
    iconv_t m_cd;
};

std::optional<std::string> convert(const char* to, const char* from, std::string_view in, OnError mode,
                                   std::string_view substitute, bool inputIsUtf8)
{
    Converter c(to, from);
    if (!c.ok())
        return std::nullopt;
    return c.run(in, mode, substitute, inputIsUtf8);
}

}  // namespace

Text gbk(std::string_view utf8)
{
    auto r = gbkFromUtf8(utf8);
    if (!r) {
        std::fprintf(stderr, "internal error: fixed text not representable in GBK\n");
        std::abort();
    }
    return *r;
}

std::optional<Text> gbkFromUtf8(std::string_view utf8)
{
    return convert("GBK", "UTF-8", utf8, OnError::Fail, {}, true);
}

std::optional<std::string> utf8FromGbk(std::string_view gbkBytes)
{
    return convert("UTF-8", "GBK", gbkBytes, OnError::Fail, {}, false);
}

std::string utf8FromGbkLossy(std::string_view gbkBytes)
{
    return convert("UTF-8", "GBK", gbkBytes, OnError::Substitute, "\xEF\xBF\xBD", false).value_or(std::string());
}

Text gbkFromUtf8Lossy(std::string_view utf8)
{
    return convert("GBK", "UTF-8", utf8, OnError::Substitute, "?", true).value_or(Text());
}

std::string convertLossy(const char* to, const char* from, std::string_view bytes, std::string_view substitute)
{
    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    return convert(to, from, bytes, OnError::Substitute, substitute, fromUtf8).value_or(std::string());
}

}  // namespace tavimar
