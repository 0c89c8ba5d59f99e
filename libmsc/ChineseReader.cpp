// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/ChineseReader.h"

#include "frontend/FrontEnd.h"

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

std::string prepareRun(const ChineseReader* reader, Reading reading, std::string_view utf8)
{
    if (!reader || reading == Reading::AsWritten)
        return std::string(utf8);
    return reading == Reading::Pinyin ? reader->pinyin(utf8) : reader->hanText(utf8);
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

std::string FrontEndReader::hanText(std::string_view utf8) const
{
    return frontend::FrontEnd::normalizeText(utf8);
}

} // namespace tavimar::msc
