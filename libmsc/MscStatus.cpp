// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/MscStatus.h"

namespace tavimar::msc {

const char* statusReason(int status)
{
    switch (status) {
    case MscOk:
        return "success";
    case MscNotInitialised:
        return "the library is not initialised";
    case MscAlreadyInitialised:
        return "the library is already initialised";
    case MscNullArgument:
        return "a required pointer is null";
    case MscBadConfig:
        return "the configuration text is malformed";
    case MscBadParams:
        return "the session parameters are malformed";
    case MscUnknownSession:
        return "no session with that id";
    case MscEngineUnavailable:
        return "the synthesiser cannot speak";
    case MscTimeout:
        return "no audio came in time";
    case MscOutOfResources:
        return "memory or threads ran out";
    case MscEngineFailed:
        return "the synthesiser's worker process failed";
    case MscInternalError:
        return "an internal fault stopped the call";
    case MscNoReadingData:
        return "the Chinese reading data cannot be loaded";
    case MscLibraryNotLoaded:
        return "the library file cannot be loaded";
    case MscExportMissing:
        return "the library file lacks an entry point";
    }
    return "unknown failure";
}

} // namespace tavimar::msc
