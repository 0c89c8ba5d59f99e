// SPDX-License-Identifier: GPL-3.0-or-later
// The six C entry points. They only check their arguments and hand over to the one
// SpeechService that lives between QTTSInit and QTTSFini.

#include "libmsc/ChineseReader.h"
#include "libmsc/EngineSettings.h"
#include "libmsc/MscStatus.h"
#include "libmsc/SpeechService.h"
#include "libmsc/WorkerEngine.h"
#include "libmsc/msc.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#define MSC_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tavimar::msc;

// The function-pointer types that loaders use must stay those of the entry points.
static_assert(std::is_same_v<decltype(&QTTSInit), QTTSInitFn>);
static_assert(std::is_same_v<decltype(&QTTSSessionBegin), QTTSSessionBeginFn>);
static_assert(std::is_same_v<decltype(&QTTSTextPut), QTTSTextPutFn>);
static_assert(std::is_same_v<decltype(&QTTSAudioGet), QTTSAudioGetFn>);
static_assert(std::is_same_v<decltype(&QTTSSessionEnd), QTTSSessionEndFn>);
static_assert(std::is_same_v<decltype(&QTTSFini), QTTSFiniFn>);

namespace {

std::mutex g_mutex; // guards g_service
std::shared_ptr<SpeechService> g_service;
// Held through a whole init or fini, so a new set of engine workers never starts while the
// old one is still being stopped.
std::mutex g_lifecycleMutex;

// The Chinese reading data, loaded at the first QTTSInit and kept for the life of the
// process: it is memory-mapped, so keeping it costs little, and a re-initialisation is quick.
std::shared_ptr<const FrontEndReader> g_reader; // guarded by g_lifecycleMutex

// The reading data ("zh") and the engine worker stand beside this library, wherever it
// was installed.
std::string besideLibrary(const char* name)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&QTTSInit), &info) == 0 || !info.dli_fname)
        return name;
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/" + name;
}

std::string readingDataDir()
{
    return besideLibrary("zh");
}

const std::shared_ptr<const FrontEndReader>& chineseReader()
{
    if (!g_reader) {
        const std::string dir = readingDataDir();
        std::string error;
        g_reader = FrontEndReader::load(dir, &error);
        if (!g_reader->hasData())
            std::fprintf(stderr, "libmsc: no Chinese reading data in %s (%s); Mandarin is read without it\n",
                dir.c_str(), error.empty() ? "cannot be loaded" : error.c_str());
    }
    return g_reader;
}

// Held by each call for its duration, so QTTSFini on another thread cannot pull the
// service away underneath it.
std::shared_ptr<SpeechService> currentService()
{
    std::lock_guard lock(g_mutex);
    return g_service;
}

} // namespace

MSC_EXPORT int QTTSInit(const char* config)
{
    if (!config)
        return MscNullArgument;
    auto settings = parseEngineSettings(config);
    if (!settings)
        return MscBadConfig;
    if (settings->workers == 0)
        settings->workers = static_cast<int>(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, long{SpeechService::kMaxWorkers}));

    std::lock_guard lifecycle(g_lifecycleMutex);
    if (currentService())
        return MscAlreadyInitialised;
    try {
        const std::string worker = besideLibrary("tavimar-engine");
        const int timeoutMs = settings->timeoutMs;
        auto service = std::make_shared<SpeechService>(
            [worker, timeoutMs] { return std::make_unique<WorkerEngine>(worker, timeoutMs); }, chineseReader());
        const int status = service->start(*settings);
        if (status != MscOk)
            return status;
        std::lock_guard lock(g_mutex);
        g_service = std::move(service);
        return MscOk;
    } catch (...) {
        return MscOutOfResources;
    }
}

MSC_EXPORT const char* QTTSSessionBegin(const char* params, int* status)
{
    if (!status)
        return nullptr;
    if (!params) {
        *status = MscNullArgument;
        return nullptr;
    }
    const auto service = currentService();
    if (!service) {
        *status = MscNotInitialised;
        return nullptr;
    }
    try {
        const auto result = service->beginSession(params);
        *status = result.status;
        return result.status == MscOk ? result.id : nullptr;
    } catch (...) {
        *status = MscOutOfResources;
        return nullptr;
    }
}

MSC_EXPORT int QTTSTextPut(const char* sessionId, const char* text, unsigned int length, const char* params)
{
    if (!sessionId || !text || !params)
        return MscNullArgument;
    const auto service = currentService();
    if (!service)
        return MscNotInitialised;
    try {
        return service->putText(sessionId, std::string_view(text, length));
    } catch (...) {
        return MscOutOfResources;
    }
}

MSC_EXPORT const void* QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode)
{
    if (length)
        *length = 0;
    if (!sessionId || !length || !synthStatus || !errorCode) {
        if (errorCode)
            *errorCode = MscNullArgument;
        return nullptr;
    }
    const auto service = currentService();
    if (!service) {
        *synthStatus = SynthComplete;
        *errorCode = MscNotInitialised;
        return nullptr;
    }
    try {
        const auto result = service->getAudio(sessionId);
        *length = result.length;
        *synthStatus = result.synthStatus;
        *errorCode = result.error;
        return result.data;
    } catch (...) {
        *synthStatus = SynthComplete;
        *errorCode = MscOutOfResources;
        return nullptr;
    }
}

MSC_EXPORT int QTTSSessionEnd(const char* sessionId, const char* hint)
{
    if (!sessionId || !hint)
        return MscNullArgument;
    const auto service = currentService();
    if (!service)
        return MscNotInitialised;
    return service->endSession(sessionId);
}

MSC_EXPORT int QTTSFini(void)
{
    std::lock_guard lifecycle(g_lifecycleMutex);
    std::shared_ptr<SpeechService> service;
    {
        std::lock_guard lock(g_mutex);
        service = std::move(g_service);
    }
    if (!service)
        return MscNotInitialised;
    service->stop();
    return MscOk;
}
