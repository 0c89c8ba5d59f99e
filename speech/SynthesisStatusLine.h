// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"
#include "speech/SynthesisStatus.h"

namespace tavimar {

// The window's side of a synthesis request: each status it reports is shown as its text on
// the status line, except a fault of the program, which goes to the fatal error box.
class SynthesisStatusLine {
public:
    SynthesisStatusLine(TextLine& line, FatalError& fatal);

    void show(SynthesisStatus status);

private:
    TextLine& m_line;
    FatalError& m_fatal;
};

}  // namespace tavimar
