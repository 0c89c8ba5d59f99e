// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The six exports of libmsc.so as one typed table, looked up from a given file: for the
// command-line tool, the benchmarks and the tests that drive the built library.

#include "libmsc/msc.h"

#include <dlfcn.h>

#include <optional>
#include <string>
#include <type_traits>

struct MscExports {
    void* handle = nullptr;
    QTTSInitFn init = nullptr;
    QTTSSessionBeginFn begin = nullptr;
    QTTSTextPutFn put = nullptr;
    QTTSAudioGetFn get = nullptr;
    QTTSSessionEndFn end = nullptr;
    QTTSFiniFn fini = nullptr;
};

// nullopt and the loader's reason in *error when the file cannot be loaded or lacks an
// export. The library keeps an engine thread, so it is never unloaded.
inline std::optional<MscExports> loadMscExports(const std::string& path, std::string* error = nullptr)
{
    const auto fail = [&](const std::string& why) -> std::optional<MscExports> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    MscExports lib;
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib.handle) {
        const char* why = dlerror();
        return fail(why ? why : "cannot load " + path);
    }
    const auto lookUp = [&](auto& slot, const char* name) {
        dlerror();
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib.handle, name));
        return slot != nullptr;
    };
    const char* missing = nullptr;
    if (!lookUp(lib.init, "QTTSInit"))
        missing = "QTTSInit";
    else if (!lookUp(lib.begin, "QTTSSessionBegin"))
        missing = "QTTSSessionBegin";
    else if (!lookUp(lib.put, "QTTSTextPut"))
        missing = "QTTSTextPut";
    else if (!lookUp(lib.get, "QTTSAudioGet"))
        missing = "QTTSAudioGet";
    else if (!lookUp(lib.end, "QTTSSessionEnd"))
        missing = "QTTSSessionEnd";
    else if (!lookUp(lib.fini, "QTTSFini"))
        missing = "QTTSFini";
    if (missing) {
        const char* why = dlerror();
        return fail(path + " lacks " + missing + (why ? std::string(" (") + why + ")" : std::string()));
    }
    return lib;
}
