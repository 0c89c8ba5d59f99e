// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimar::msc {

// The comma-separated key=value text handed to QTTSInit.
struct EngineSettings {
    std::string serverUrl;
    std::string appId;
    std::string codingLibs;
    int timeoutMs = 10000;
    int maxTextSize = 2048;
    int workers = 0; // engine processes; 0: the number of online cores
    bool readingDataRequired = false; // reading_data=required: no start without the Chinese data
    // readings=PATH: the user's readings file, re-read when it changes; "%2C" in the value
    // stands for a comma and "%25" for a percent sign. Empty: none.
    std::string readingsFile;
};

// Splits "k=v,k=v" on ',' and each pair on its first '='. Values may hold '=' and ';'.
// Yields nothing when a pair has no '=' or an empty key.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> splitPairs(std::string_view text);

// Strict decimal: digits only, no sign, no leading zero, at most maxValue.
std::optional<int> parseDecimal(std::string_view text, int maxValue);

// Unknown or repeated keys, empty values and out-of-range numbers make the text malformed.
// Keys left out keep their defaults.
std::optional<EngineSettings> parseEngineSettings(std::string_view text);

} // namespace tavimar::msc
