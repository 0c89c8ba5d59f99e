// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/EngineSettings.h"

#include <set>

namespace tavimar::msc {

namespace {

constexpr int kMaxTimeoutMs = 24 * 60 * 60 * 1000;
// Pieces are synthesised whole; this keeps one piece's audio within a few hundred MB.
constexpr int kMaxTextSize = 1 << 20;
constexpr int kMaxWorkers = 64;

// The value of readings=: %2C and %25 decoded; any other '%' is refused, so a value is read one way.
std::optional<std::string> unescapeInitValue(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        const std::string_view code = value.substr(i + 1, 2);
        if (code == "2C" || code == "2c")
            out += ',';
        else if (code == "25")
            out += '%';
        else
            return std::nullopt;
        i += 2;
    }
    return out;
}

} // namespace

std::optional<std::vector<std::pair<std::string_view, std::string_view>>> splitPairs(std::string_view text)
{
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    if (text.empty())
        return pairs;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view pair = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return pairs;
}

std::optional<int> parseDecimal(std::string_view text, int maxValue)
{
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > maxValue)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<EngineSettings> parseEngineSettings(std::string_view text)
{
    const auto pairs = splitPairs(text);
    if (!pairs)
        return std::nullopt;

    EngineSettings settings;
    std::set<std::string_view> seen;
    for (const auto& [key, value] : *pairs) {
        if (value.empty() || !seen.insert(key).second)
            return std::nullopt;
        if (key == "server_url") {
            settings.serverUrl = value;
        } else if (key == "appid") {
            settings.appId = value;
        } else if (key == "coding_libs") {
            settings.codingLibs = value;
        } else if (key == "timeout") {
            const auto ms = parseDecimal(value, kMaxTimeoutMs);
            if (!ms || *ms == 0)
                return std::nullopt;
            settings.timeoutMs = *ms;
        } else if (key == "max_text_size") {
            const auto size = parseDecimal(value, kMaxTextSize);
            if (!size || *size == 0)
                return std::nullopt;
            settings.maxTextSize = *size;
        } else if (key == "workers") {
            const auto workers = parseDecimal(value, kMaxWorkers);
            if (!workers || *workers == 0)
                return std::nullopt;
            settings.workers = *workers;
        } else if (key == "reading_data") {
            if (value != "required" && value != "optional")
                return std::nullopt;
            settings.readingDataRequired = value == "required";
        } else if (key == "readings") {
            auto path = unescapeInitValue(value);
            if (!path || path->empty() || path->find('\0') != std::string::npos)
                return std::nullopt;
            settings.readingsFile = std::move(*path);
        } else {
            return std::nullopt;
        }
    }
    return settings;
}

} // namespace tavimar::msc
