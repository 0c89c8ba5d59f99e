#pragma once

// The six exports of libmsc.so, looked up from a given file, for the benchmark programs.

#include <dlfcn.h>

#include <cstdio>
#include <optional>

struct MscExports {
    int (*init)(const char*);
    const char* (*begin)(const char*, int*);
    int (*put)(const char*, const char*, unsigned int, const char*);
    const void* (*get)(const char*, unsigned int*, int*, int*);
    int (*end)(const char*, const char*);
    int (*fini)();
};

// nullopt (and a line on stderr) when the file cannot be loaded or lacks an export.
inline std::optional<MscExports> loadMscExports(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return std::nullopt;
    }
    MscExports lib{};
    lib.init = reinterpret_cast<decltype(lib.init)>(dlsym(handle, "QTTSInit"));
    lib.begin = reinterpret_cast<decltype(lib.begin)>(dlsym(handle, "QTTSSessionBegin"));
    lib.put = reinterpret_cast<decltype(lib.put)>(dlsym(handle, "QTTSTextPut"));
    lib.get = reinterpret_cast<decltype(lib.get)>(dlsym(handle, "QTTSAudioGet"));
    lib.end = reinterpret_cast<decltype(lib.end)>(dlsym(handle, "QTTSSessionEnd"));
    lib.fini = reinterpret_cast<decltype(lib.fini)>(dlsym(handle, "QTTSFini"));
    if (!lib.init || !lib.begin || !lib.put || !lib.get || !lib.end || !lib.fini) {
        std::fprintf(stderr, "%s lacks an export\n", path);
        return std::nullopt;
    }
    return lib;
}
