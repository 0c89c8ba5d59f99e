// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one run-time loader of libmsc.so, for every program that loads it: the window, the
// command-line tool, the speech-server module, the benchmarks and the tests that drive the
// built library. A missing file or export is an error value with an MSC_* status.

#include "libmsc/msc.h"

#include <string>

// The six entry points, in the order of msc.h.
enum class MscExport { Init, SessionBegin, TextPut, AudioGet, SessionEnd, Fini };
inline constexpr int kMscExportCount = 6;

// The name the library exports it under.
const char* mscExportName(MscExport which);

struct MscLoadError {
    int status = MSC_OK;              // MSC_LIBRARY_NOT_LOADED or MSC_EXPORT_MISSING on failure
    std::string file;                 // as it was asked for
    const char* exportName = nullptr; // the export missing, with MSC_EXPORT_MISSING
    std::string loaderSays;           // dlerror(), when it said anything

    // One line for a person: what the loader said, or which export the file lacks.
    std::string message() const;
};

// Opens a library file, by path or by bare name for the loader's search. The library keeps
// engine threads, so it is never unmapped, even after mscClose(). Null and the reason in
// *error when it cannot be loaded.
void* mscOpen(const std::string& file, MscLoadError* error);
void mscClose(void* handle);

// One export of an opened file; null and the reason in *error when the file lacks it.
void* mscFind(void* handle, const std::string& file, MscExport which, MscLoadError* error);

// All six exports as one typed table.
struct MscExports {
    void* handle = nullptr;
    QTTSInitFn init = nullptr;
    QTTSSessionBeginFn begin = nullptr;
    QTTSTextPutFn put = nullptr;
    QTTSAudioGetFn get = nullptr;
    QTTSSessionEndFn end = nullptr;
    QTTSFiniFn fini = nullptr;
};

// The table, or the first failure.
struct MscLoadResult {
    MscExports exports;
    MscLoadError error;

    explicit operator bool() const { return error.status == MSC_OK; }
    const MscExports& operator*() const { return exports; }
    const MscExports* operator->() const { return &exports; }
};

MscLoadResult loadMscExports(const std::string& path);
