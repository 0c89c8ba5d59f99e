// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/msc.h"

namespace tavimar::msc {

// The public status values under the library's own names.
enum MscStatus : int {
    MscOk = MSC_OK,
    MscNotInitialised = MSC_NOT_INITIALISED,
    MscAlreadyInitialised = MSC_ALREADY_INITIALISED,
    MscNullArgument = MSC_NULL_ARGUMENT,
    MscBadConfig = MSC_BAD_CONFIG,
    MscBadParams = MSC_BAD_PARAMS,
    MscUnknownSession = MSC_UNKNOWN_SESSION,
    MscEngineUnavailable = MSC_ENGINE_UNAVAILABLE,
    MscTimeout = MSC_TIMEOUT,
    MscOutOfResources = MSC_OUT_OF_RESOURCES,
    MscEngineFailed = MSC_ENGINE_FAILED,
    MscInternalError = MSC_INTERNAL_ERROR,
    MscNoReadingData = MSC_NO_READING_DATA,
    MscLibraryNotLoaded = MSC_LIBRARY_NOT_LOADED,
    MscExportMissing = MSC_EXPORT_MISSING,
};

// What a failure value means, in the words of the library's stderr line; never null.
const char* statusReason(int status);

enum SynthStatus : int {
    SynthInProgress = MSC_SYNTH_IN_PROGRESS,
    SynthComplete = MSC_SYNTH_COMPLETE,
};

} // namespace tavimar::msc
