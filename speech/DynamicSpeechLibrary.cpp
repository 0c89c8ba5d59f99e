// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/DynamicSpeechLibrary.h"

#include "platform/Gbk.h"
#include "speech/SpeechTexts.h"

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <utility>

namespace tavimar {

namespace {

constexpr const char* kExportNames[] = {"QTTSInit",      "QTTSSessionBegin", "QTTSTextPut",
                                        "QTTSAudioGet",  "QTTSSessionEnd",   "QTTSFini"};


}  // namespace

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
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    for (auto& e : m_exports)
        e = nullptr;
}

bool DynamicSpeechLibrary::load(const char* exportName)
{
    // The library keeps an engine thread; it must never be unmapped under it.
    constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    const std::string local = m_programDirectory + "/" + kFileName;
    struct stat st {};
    Text detail;
    if (::stat(local.c_str(), &st) == 0) {
        // A library standing in the program directory is the one meant; its own load error
        // is what the user needs to see, not the loader's search failing elsewhere.
        m_handle = dlopen(local.c_str(), kFlags);
    } else {
        m_handle = dlopen(kFileName, kFlags);
    }
    if (m_handle)
        return true;
    const char* err = dlerror();
    std::fprintf(stderr, "%s: %s\n", kFileName, err ? err : "cannot be loaded");
    m_fatal.fatal(texts::exportNotFound(kFileName, exportName) + (err ? " (" + gbkFromUtf8Lossy(err) + ")" : ""));
    return false;
}

void* DynamicSpeechLibrary::resolve(Export which)
{
    if (m_exports[which])
        return m_exports[which];
    const char* name = kExportNames[which];
    if (!m_handle && !load(name))
        return nullptr;
    dlerror();
    void* fn = dlsym(m_handle, name);
    if (!fn) {
        const char* err = dlerror();
        std::fprintf(stderr, "%s: %s\n", kFileName, err ? err : name);
        m_fatal.fatal(texts::exportNotFound(kFileName, name));
        return nullptr;
    }
    m_exports[which] = fn;
    return fn;
}

int DynamicSpeechLibrary::QTTSInit(const char* config)
{
    auto fn = reinterpret_cast<QTTSInitFn>(resolve(Init));
    return fn ? fn(config) : -1;
}

const char* DynamicSpeechLibrary::QTTSSessionBegin(const char* params, int* status)
{
    auto fn = reinterpret_cast<QTTSSessionBeginFn>(resolve(SessionBegin));
    if (!fn) {
        *status = -1;
        return nullptr;
    }
    return fn(params, status);
}

int DynamicSpeechLibrary::QTTSTextPut(const char* sessionId, const char* text, unsigned int length,
                                      const char* params)
{
    auto fn = reinterpret_cast<QTTSTextPutFn>(resolve(TextPut));
    return fn ? fn(sessionId, text, length, params) : -1;
}

const void* DynamicSpeechLibrary::QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus,
                                               int* errorCode)
{
    auto fn = reinterpret_cast<QTTSAudioGetFn>(resolve(AudioGet));
    if (!fn) {
        *errorCode = -1;
        return nullptr;
    }
    return fn(sessionId, length, synthStatus, errorCode);
}

int DynamicSpeechLibrary::QTTSSessionEnd(const char* sessionId, const char* hint)
{
    auto fn = reinterpret_cast<QTTSSessionEndFn>(resolve(SessionEnd));
    return fn ? fn(sessionId, hint) : -1;
}

int DynamicSpeechLibrary::QTTSFini()
{
    auto fn = reinterpret_cast<QTTSFiniFn>(resolve(Fini));
    return fn ? fn() : -1;
}

}  // namespace tavimar
