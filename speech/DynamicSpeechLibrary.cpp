// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/DynamicSpeechLibrary.h"

#include "platform/Gbk.h"
#include "speech/SpeechTexts.h"

#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace tavimar {

DynamicSpeechLibrary::DynamicSpeechLibrary(std::string programDirectory, FatalError& fatal)
    : m_programDirectory(std::move(programDirectory)), m_fatal(fatal)
{
}

DynamicSpeechLibrary::~DynamicSpeechLibrary()
{
    unload();
}

void DynamicSpeechLibrary::unload()
{
    mscClose(m_handle);
    m_handle = nullptr;
    for (auto& e : m_exports)
        e = nullptr;
}

bool DynamicSpeechLibrary::load(MscExport first)
{
    const std::string local = m_programDirectory + "/" + kFileName;
    struct stat st {};
    // A library standing in the program directory is the one meant; its own load error is
    // what the user needs to see, not the loader's search failing elsewhere.
    const std::string file = ::stat(local.c_str(), &st) == 0 ? local : std::string(kFileName);
    MscLoadError error;
    m_handle = mscOpen(file, &error);
    if (m_handle)
        return true;
    m_failure = error.status;
    const std::string& why = error.loaderSays;
    std::fprintf(stderr, "%s: %s\n", kFileName, why.empty() ? "cannot be loaded" : why.c_str());
    m_fatal.fatal(texts::exportNotFound(kFileName, mscExportName(first))
                  + (why.empty() ? "" : " (" + gbkFromUtf8Lossy(why) + ")"));
    return false;
}

void* DynamicSpeechLibrary::resolve(MscExport which)
{
    void*& slot = m_exports[static_cast<int>(which)];
    if (slot)
        return slot;
    if (!m_handle && !load(which))
        return nullptr;
    MscLoadError error;
    slot = mscFind(m_handle, kFileName, which, &error);
    if (!slot) {
        m_failure = error.status;
        const std::string& why = error.loaderSays;
        std::fprintf(stderr, "%s: %s\n", kFileName, why.empty() ? mscExportName(which) : why.c_str());
        m_fatal.fatal(texts::exportNotFound(kFileName, mscExportName(which)));
    }
    return slot;
}

int DynamicSpeechLibrary::QTTSInit(const char* config)
{
    auto fn = reinterpret_cast<QTTSInitFn>(resolve(MscExport::Init));
    return fn ? fn(config) : m_failure;
}

const char* DynamicSpeechLibrary::QTTSSessionBegin(const char* params, int* status)
{
    auto fn = reinterpret_cast<QTTSSessionBeginFn>(resolve(MscExport::SessionBegin));
    if (!fn) {
        if (status)
            *status = m_failure;
        return nullptr;
    }
    return fn(params, status);
}

int DynamicSpeechLibrary::QTTSTextPut(const char* sessionId, const char* text, unsigned int length,
                                      const char* params)
{
    auto fn = reinterpret_cast<QTTSTextPutFn>(resolve(MscExport::TextPut));
    return fn ? fn(sessionId, text, length, params) : m_failure;
}

const void* DynamicSpeechLibrary::QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus,
                                               int* errorCode)
{
    auto fn = reinterpret_cast<QTTSAudioGetFn>(resolve(MscExport::AudioGet));
    if (!fn) {
        if (errorCode)
            *errorCode = m_failure;
        return nullptr;
    }
    return fn(sessionId, length, synthStatus, errorCode);
}

int DynamicSpeechLibrary::QTTSSessionEnd(const char* sessionId, const char* hint)
{
    auto fn = reinterpret_cast<QTTSSessionEndFn>(resolve(MscExport::SessionEnd));
    return fn ? fn(sessionId, hint) : m_failure;
}

int DynamicSpeechLibrary::QTTSFini()
{
    auto fn = reinterpret_cast<QTTSFiniFn>(resolve(MscExport::Fini));
    return fn ? fn() : m_failure;
}

}  // namespace tavimar
