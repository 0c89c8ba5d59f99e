// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/MscLibrary.h"
#include "platform/Controls.h"
#include "speech/SpeechLibrary.h"

#include <string>

namespace tavimar {

// The speech library file, loaded at the first call of any export: from the program directory
// when it is there, else by the dynamic loader's ordinary search. Each export is looked up at
// its own first call and kept. A missing library or export is fatal; the call that found it
// missing gives the loader's status (MSC_LIBRARY_NOT_LOADED or MSC_EXPORT_MISSING).
class DynamicSpeechLibrary : public SpeechLibrary {
public:
    static constexpr const char* kFileName = MSC_LIBRARY_FILE;

    DynamicSpeechLibrary(std::string programDirectory, FatalError& fatal);
    ~DynamicSpeechLibrary() override;
    DynamicSpeechLibrary(const DynamicSpeechLibrary&) = delete;
    DynamicSpeechLibrary& operator=(const DynamicSpeechLibrary&) = delete;

    int QTTSInit(const char* config) override;
    const char* QTTSSessionBegin(const char* params, int* status) override;
    int QTTSTextPut(const char* sessionId, const char* text, unsigned int length, const char* params) override;
    const void* QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode) override;
    int QTTSSessionEnd(const char* sessionId, const char* hint) override;
    int QTTSFini() override;

    // Drops the library handle; the exports are looked up afresh if called again.
    void unload();

private:
    // The address of an export; reports the fatal error (and gives null, with the status in
    // m_failure) when it is missing.
    void* resolve(MscExport which);
    bool load(MscExport first);

    std::string m_programDirectory;
    FatalError& m_fatal;
    void* m_handle = nullptr;
    void* m_exports[kMscExportCount] = {};
    int m_failure = MSC_OK;
};

}  // namespace tavimar
