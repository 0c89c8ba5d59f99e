// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/MscLibrary.h"

#include <dlfcn.h>

#include <array>

namespace {

// The export names, once; msc.h declares them and exports.map lets them out.
constexpr std::array<const char*, kMscExportCount> kNames = {
    "QTTSInit", "QTTSSessionBegin", "QTTSTextPut", "QTTSAudioGet", "QTTSSessionEnd", "QTTSFini"};

std::string loaderError()
{
    const char* why = dlerror();
    return why ? why : "";
}

} // namespace

const char* mscExportName(MscExport which)
{
    return kNames[static_cast<size_t>(which)];
}

std::string MscLoadError::message() const
{
    if (status == MSC_EXPORT_MISSING)
        return file + " lacks " + exportName + (loaderSays.empty() ? "" : " (" + loaderSays + ")");
    return loaderSays.empty() ? "cannot load " + file : loaderSays;
}

void* mscOpen(const std::string& file, MscLoadError* error)
{
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle && error)
        *error = {MSC_LIBRARY_NOT_LOADED, file, nullptr, loaderError()};
    return handle;
}

void mscClose(void* handle)
{
    if (handle)
        dlclose(handle);
}

void* mscFind(void* handle, const std::string& file, MscExport which, MscLoadError* error)
{
    dlerror();
    void* address = dlsym(handle, mscExportName(which));
    if (!address && error)
        *error = {MSC_EXPORT_MISSING, file, mscExportName(which), loaderError()};
    return address;
}

MscLoadResult loadMscExports(const std::string& path)
{
    MscLoadResult result;
    MscExports& lib = result.exports;
    lib.handle = mscOpen(path, &result.error);
    if (!lib.handle)
        return result;
    void* found[kMscExportCount] = {};
    for (int i = 0; i < kMscExportCount; ++i) {
        found[i] = mscFind(lib.handle, path, static_cast<MscExport>(i), &result.error);
        if (!found[i]) {
            mscClose(lib.handle);
            lib = MscExports{};
            return result;
        }
    }
    const auto at = [&](MscExport which) { return found[static_cast<int>(which)]; };
    lib.init = reinterpret_cast<QTTSInitFn>(at(MscExport::Init));
    lib.begin = reinterpret_cast<QTTSSessionBeginFn>(at(MscExport::SessionBegin));
    lib.put = reinterpret_cast<QTTSTextPutFn>(at(MscExport::TextPut));
    lib.get = reinterpret_cast<QTTSAudioGetFn>(at(MscExport::AudioGet));
    lib.end = reinterpret_cast<QTTSSessionEndFn>(at(MscExport::SessionEnd));
    lib.fini = reinterpret_cast<QTTSFiniFn>(at(MscExport::Fini));
    return result;
}
