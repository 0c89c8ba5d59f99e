#include "frontend/Normalizer.h"

namespace tavimar::frontend {

std::u32string normalize(std::u32string_view text)
{
    return std::u32string(text);
}

std::u32string normalizeAs(std::u32string_view text, SayAs)
{
    return normalize(text);
}

} // namespace tavimar::frontend
