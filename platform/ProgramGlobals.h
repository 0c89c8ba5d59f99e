#pragma once

#include "platform/Text.h"

namespace tavimar {

// The three texts that live from start to exit. Owned by the program entry.
struct ProgramGlobals {
    Text CurrentSessionId;  // id of the session opened last
    Text LastSeenTime;      // watched file's time stamp at the latest tick
    Text LastLoadedTime;    // watched file's time stamp when it was last loaded

    void ReleaseGlobals()
    {
        CurrentSessionId = Text();
        LastSeenTime = Text();
        LastLoadedTime = Text();
    }
};

}  // namespace tavimar
