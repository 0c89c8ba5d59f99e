#pragma once

namespace tavimar::msc {

// Results of the six entry points. 0 is success; callers only test for non-zero,
// the distinct values are for people reading a log or a debugger.
enum MscStatus : int {
    MscOk = 0,
    MscNotInitialised = 10001,
    MscAlreadyInitialised = 10002,
    MscNullArgument = 10003,
    MscBadConfig = 10004,
    MscBadParams = 10005,
    MscUnknownSession = 10006,
    MscEngineUnavailable = 10007,
    MscTimeout = 10008,
    MscOutOfResources = 10009,
};

// Synthesis status handed out with audio.
enum SynthStatus : int {
    SynthInProgress = 1,
    SynthComplete = 2,
};

} // namespace tavimar::msc
