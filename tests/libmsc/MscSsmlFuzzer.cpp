// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over SSML through the library's six exports with real espeak-ng, the
// way an outside caller reaches it: whatever the document, a session runs to its end
// without a crash and the engine never runs a program (a sox first on PATH leaves a mark
// when anything runs it). The first byte picks the voice and the output rate.

#include "libmsc/MscLibrary.h"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kConfig =
    "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048";

struct Voice {
    const char* ent;
    const char* vcn;
};
constexpr Voice kVoices[] = {
    {"vivi21", "viyping"}, {"intp65", "xiaoyu"}, {"vivi21", "vixm"}, {"intp65_en", "Catherine"},
};

MscExports g_lib{};
std::filesystem::path g_marker;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto folder = std::filesystem::temp_directory_path() / ("msc-ssml-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    g_marker = folder / "sox-ran";
    static const std::filesystem::path s_folder = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    });
    {
        std::ofstream sox(folder / "sox");
        sox << "#!/bin/sh\ntouch '" << g_marker.string() << "'\nexit 1\n";
    }
    std::filesystem::permissions(folder / "sox", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", (folder.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

    const auto lib = loadMscExports(MSC_LIBRARY_PATH);
    check(static_cast<bool>(lib));
    g_lib = *lib;
    check(g_lib.init(kConfig) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const Voice& voice = kVoices[selector % std::size(kVoices)];
    const char* rate = (selector / std::size(kVoices)) % 2 ? "8000" : "16000";
    const std::string params = std::string("ssm=1,ent=") + voice.ent + ",vcn=" + voice.vcn
        + ",spd=5,vol=5,ttp=ssml,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=" + rate;

    int status = -1;
    const char* begun = g_lib.begin(params.c_str(), &status);
    check(status == 0 && begun);
    const std::string id = begun;
    check(g_lib.put(id.c_str(), reinterpret_cast<const char*>(data + 1), static_cast<unsigned>(size - 1), "") == 0);

    // The session must come to its end; the fuzzer's own timeout turns a hang into a finding.
    int synth = 0;
    while (synth != 2) {
        unsigned int length = 0;
        int error = 0;
        g_lib.get(id.c_str(), &length, &synth, &error);
        check(error == 0);
    }
    check(g_lib.end(id.c_str(), "") == 0);
    check(!std::filesystem::exists(g_marker));
    return 0;
}
