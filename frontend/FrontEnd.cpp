#include "frontend/FrontEnd.h"

#include "frontend/Normalizer.h"
#include "frontend/Utf8.h"

namespace tavimar::frontend {

struct FrontEnd::Data {
};

FrontEnd::FrontEnd() : m_data(std::make_unique<Data>()) { }
FrontEnd::~FrontEnd() = default;

std::unique_ptr<FrontEnd> FrontEnd::load(const std::string&, std::string*)
{
    return std::unique_ptr<FrontEnd>(new FrontEnd());
}

std::string FrontEnd::toPinyin(std::string_view utf8) const
{
    return normalizeText(utf8);
}

std::string FrontEnd::normalizeText(std::string_view utf8)
{
    return encodeUtf8(normalize(decodeUtf8(utf8)));
}

} // namespace tavimar::frontend
