// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/msc.h"

namespace tavimar {

// The six exports of the speech library, as the program calls them; msc.h gives their
// meaning and the status values.
class SpeechLibrary {
public:
    virtual ~SpeechLibrary() = default;
    virtual int QTTSInit(const char* config) = 0;
    virtual const char* QTTSSessionBegin(const char* params, int* status) = 0;
    virtual int QTTSTextPut(const char* sessionId, const char* text, unsigned int length, const char* params) = 0;
    virtual const void* QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus,
                                     int* errorCode) = 0;
    virtual int QTTSSessionEnd(const char* sessionId, const char* hint) = 0;
    virtual int QTTSFini() = 0;
};

}  // namespace tavimar
