// SPDX-License-Identifier: GPL-3.0-or-later
// The six C entry points. They only check their arguments and hand over to the one
// SpeechService that lives between QTTSInit and QTTSFini; each runs inside guarded() under
// its own name (__func__), so no exception crosses into C and every failure is told on stderr.

#include "libmsc/ChineseReader.h"
#include "libmsc/EngineSettings.h"
#include "libmsc/EntryGuard.h"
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

struct ReadingData {
    std::shared_ptr<const FrontEndReader> reader;
    std::string why; // when it has no data: where it was looked for, and what went wrong
};

// The Chinese reading data, loaded at the first QTTSInit and kept for the life of the
// process: it is memory-mapped, so keeping it costs little, and a re-initialisation is quick.
const ReadingData& readingData()
{
    static ReadingData data; // guarded by g_lifecycleMutex
    if (!data.reader) {
        const std::string dir = readingDataDir();
        std::string error;
        data.reader = FrontEndReader::load(dir, &error);
        if (!data.reader->hasData())
            data.why = "no Chinese reading data in " + dir + " (" + (error.empty() ? "cannot be loaded" : error) + ")";
    }
    return data;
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
    return guarded(__func__, [config](std::string& why) -> int {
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
        const ReadingData& data = readingData();
        if (!data.reader->hasData()) {
            if (settings->readingDataRequired) {
                why = data.why;
                return MscNoReadingData;
            }
            static bool warned = false; // guarded by g_lifecycleMutex
            if (!warned)
                std::fprintf(stderr, "libmsc: %s; Mandarin is read without it\n", data.why.c_str());
            warned = true;
        }
        const std::string worker = besideLibrary("tavimar-engine");
        const int timeoutMs = settings->timeoutMs;
        auto service = std::make_shared<SpeechService>(
            [worker, timeoutMs] { return std::make_unique<WorkerEngine>(worker, timeoutMs); }, data.reader);
        const int status = service->start(*settings);
        if (status != MscOk)
            return status;
        std::lock_guard lock(g_mutex);
        g_service = std::move(service);
        return MscOk;
    });
}

MSC_EXPORT const char* QTTSSessionBegin(const char* params, int* status)
{
    const char* id = nullptr;
    const int result = guarded(__func__, [&](std::string&) -> int {
        if (!params || !status)
            return MscNullArgument;
        const auto service = currentService();
        if (!service)
            return MscNotInitialised;
        const auto begun = service->beginSession(params);
        if (begun.status == MscOk)
            id = begun.id;
        return begun.status;
    });
    if (status)
        *status = result;
    return result == MscOk ? id : nullptr;
}

MSC_EXPORT int QTTSTextPut(const char* sessionId, const char* text, unsigned int length, const char* /*params*/)
{
    return guarded(__func__, [&](std::string&) -> int {
        if (!sessionId || !text)
            return MscNullArgument;
        const auto service = currentService();
        if (!service)
            return MscNotInitialised;
        return service->putText(sessionId, std::string_view(text, length));
    });
}

MSC_EXPORT const void* QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode)
{
    const void* data = nullptr;
    if (length)
        *length = 0;
    const int error = guarded(__func__, [&](std::string&) -> int {
        if (!sessionId || !length || !synthStatus)
            return MscNullArgument;
        // A failed call ends the synthesis as far as the caller is concerned.
        *synthStatus = SynthComplete;
        const auto service = currentService();
        if (!service)
            return MscNotInitialised;
        const auto result = service->getAudio(sessionId);
        data = result.data;
        *length = result.length;
        *synthStatus = result.synthStatus;
        return result.error;
    });
    if (errorCode)
        *errorCode = error;
    // The audio before a failure still goes out with it.
    return data;
}

MSC_EXPORT int QTTSSessionEnd(const char* sessionId, const char* /*hint*/)
{
    return guarded(__func__, [&](std::string&) -> int {
        if (!sessionId)
            return MscNullArgument;
        const auto service = currentService();
        if (!service)
            return MscNotInitialised;
        return service->endSession(sessionId);
    });
}

MSC_EXPORT int QTTSFini(void)
{
    return guarded(__func__, [](std::string&) -> int {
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
    });
}
