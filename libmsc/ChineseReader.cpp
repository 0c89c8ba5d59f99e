// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/ChineseReader.h"

#include "frontend/FrontEnd.h"

#include <algorithm>
#include <cstdio>

namespace tavimar::msc {

Reading readingOf(std::string_view espeakVoice)
{
    const std::string_view language = espeakVoice.substr(0, espeakVoice.find('+'));
    if (language.starts_with("cmn"))
        return Reading::Pinyin;
    if (language == "yue")
        return Reading::HanText;
    return Reading::AsWritten;
}

std::string ChineseReader::pinyin(std::string_view utf8, const frontend::ReadingRequest&) const
{
    return pinyin(utf8);
}

std::string prepareRun(const ChineseReader* reader, Reading reading, std::string_view utf8, const frontend::UserReadings* user)
{
    if (!reader || reading == Reading::AsWritten)
        return std::string(utf8);
    if (reading == Reading::HanText)
        return reader->hanText(utf8);
    if (!user)
        return reader->pinyin(utf8);
    frontend::ReadingRequest request;
    request.user = user;
    return reader->pinyin(utf8, request);
}

FrontEndReader::FrontEndReader(std::unique_ptr<frontend::FrontEnd> frontEnd)
    : m_frontEnd(std::move(frontEnd))
{
}

FrontEndReader::~FrontEndReader() = default;

std::shared_ptr<const FrontEndReader> FrontEndReader::load(const std::string& dataDir, std::string* error)
{
    return std::make_shared<FrontEndReader>(frontend::FrontEnd::load(dataDir, error));
}

std::string FrontEndReader::pinyin(std::string_view utf8) const
{
    return m_frontEnd ? m_frontEnd->toPinyin(utf8) : std::string(utf8);
}

std::string FrontEndReader::pinyin(std::string_view utf8, const frontend::ReadingRequest& request) const
{
    if (!m_frontEnd)
        return std::string(utf8);
    auto result = m_frontEnd->toPinyin(utf8, request);
    for (const auto& unfitted : result.unfitted) {
        const auto& span = request.fixed[unfitted.index];
        const size_t begin = std::min(span.begin, utf8.size());
        const std::string_view written = utf8.substr(begin, span.end > begin ? span.end - begin : 0);
        std::fprintf(stderr, "libmsc: <phoneme ph=\"%s\"> on \"%.*s\": %s; read as written\n", span.syllables.c_str(),
            static_cast<int>(std::min<size_t>(written.size(), 200)), written.data(), unfitted.reason.c_str());
    }
    return std::move(result.pinyin);
}

std::string FrontEndReader::hanText(std::string_view utf8) const
{
    return frontend::FrontEnd::normalizeText(utf8);
}

} // namespace tavimar::msc
