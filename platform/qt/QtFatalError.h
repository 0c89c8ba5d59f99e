#pragma once

#include "Controls.h"

namespace tavimar {

// Tells the user on stderr and in an error box, then ends the process with status 255
// without running exit routines. The box closes by itself after `autoCloseMilliseconds`,
// so a run that nobody watches still ends.
class QtFatalError : public FatalError {
public:
    explicit QtFatalError(int autoCloseMilliseconds = 5000) : m_autoCloseMilliseconds(autoCloseMilliseconds) {}
    [[noreturn]] void fatal(const Text& message) override;

private:
    int m_autoCloseMilliseconds;
};

}  // namespace tavimar
