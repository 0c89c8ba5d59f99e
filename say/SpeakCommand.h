// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/Say.h"
#include "say/SayOptions.h"

#include <optional>
#include <string>

namespace tavimar::say {

// Speaks or writes what the options ask for: the text read into chapters and sentences, each
// sentence synthesised in a session of its own (several in flight with --jobs), the audio
// played or encoded as it arrives, into one file or one per chapter or stretch of minutes,
// with subtitles and a progress line. params: the session parameters. Returns the exit status.
int speakCommand(const SayOptions& options, const std::string& params, const SayEnvironment& env);

// The readings file the library is told of: --readings, else the user's own
// ($XDG_CONFIG_HOME/tavimar/readings.txt or ~/.config/tavimar/readings.txt). A file named with
// --readings must be readable; the reason is in *error when it is not.
std::optional<std::string> readingsFile(const SayOptions& options, std::string* error);

} // namespace tavimar::say
