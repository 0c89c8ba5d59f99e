// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

namespace tavimar {

// Tells the user on stderr and in an error box, then ends the process with status 255
// without running exit routines once the box's button is pressed.
class QtFatalError : public FatalError {
public:
    [[noreturn]] void fatal(const Text& message) override;

    // Presses the button of the error box that is shown, if one is: the process then ends as
    // it would for the user. False when no box is shown.
    static bool dismissShownBox();
};

// For failures before any window can exist (no display): the line on stderr, then status 255.
[[noreturn]] void fatalBeforeWindow(const char* messageUtf8);

}  // namespace tavimar
