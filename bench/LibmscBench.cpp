// SPDX-License-Identifier: GPL-3.0-or-later
// Times libmsc.so through its C interface on a 200-character Chinese text and a
// 1000-character English text: from QTTSTextPut to the first chunk and to the last one,
// against `espeak-ng --stdout` speaking the same text in the same run.
//
// Usage: libmsc_bench [runs]   (default 7; medians are reported)

#include "libmsc/MscLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Passed to posix_spawnp, so espeak-ng runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts a copy and returns the element at size / 2. For odd counts that is the middle one (index 3
// of 7). For even counts it is the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One session's figures. Both times are measured from just before QTTSTextPut.
struct Run {
    double firstMs = 0;
    double totalMs = 0;
    // Derived from the byte count as 16-bit mono at 16000 Hz, the format the parameters request.
    // 320000 bytes make 10 s.
    double audioSeconds = 0;
};

bool speak(const MscExports& lib, const std::string& params, const std::string& text, Run& run)
{
    int status = -1;
    const char* id = lib.begin(params.c_str(), &status);
    if (!id || status != MSC_OK)
        return false;
    // All later calls for this session use this copy of the id.
    const std::string sessionId = id;
    size_t bytes = 0;
    // The clock starts before the put, so time spent inside QTTSTextPut counts toward both the
    // first-chunk time and the total.
    const auto start = Clock::now();
    if (lib.put(sessionId.c_str(), text.data(), static_cast<unsigned>(text.size()), "") != MSC_OK)
        return false;
    bool first = true;
    int synth = 0;
    while (synth != MSC_SYNTH_COMPLETE) {
        unsigned int length = 0;
        int error = 0;
        const void* chunk = lib.get(sessionId.c_str(), &length, &synth, &error);
        if (error != MSC_OK)
            return false;
        // Empty answers are polled again without counting. Only the first chunk that carries bytes
        // sets firstMs.
        if (chunk && length) {
            if (first)
                run.firstMs = ms(Clock::now() - start);
            first = false;
            bytes += length;
        }
    }
    // Taken when the complete status arrives and before the session is ended, so QTTSSessionEnd is
    // not part of the figure.
    run.totalMs = ms(Clock::now() - start);
    run.audioSeconds = static_cast<double>(bytes) / 2 / 16000;
    lib.end(sessionId.c_str(), "");
    return true;
}

// Wall time of one `espeak-ng --stdout -v voice text`, its WAV going to /dev/null.
double espeakMs(const std::string& voice, const std::string& text)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The text is passed as one command-line argument rather than through a file.
    std::vector<std::string> args{"espeak-ng", "--stdout", "-v", voice, text};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // This wall time also covers starting and ending the espeak-ng process, not only its
    // synthesis.
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = ms(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);
    // Returns -1 when espeak-ng cannot be started or does not exit with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

std::string chineseText()
{
    const std::string paragraph =
        "春天来了，公园里的花都开了。孩子们在草地上放风筝，老人们坐在长椅上聊天。"
        "湖边的柳树长出了新芽，小鸟在枝头唱歌。我们沿着小路慢慢地走，感受着温暖的阳光和清新的空气。"
        "远处传来悠扬的音乐声，让人心情愉快。";
    std::string text;
    // 200 characters: stop at the lead byte of the 201st, so the last one stays whole.
    size_t count = 0;
    // The index wraps round to the paragraph's start as often as needed.
    for (size_t i = 0; count < 200; i = (i + 1) % paragraph.size()) {
        // A byte that is not of the form 10xxxxxx starts a UTF-8 character.
        const unsigned char c = static_cast<unsigned char>(paragraph[i]);
        if ((c & 0xC0) != 0x80)
            ++count;
        if (count > 200)
            break;
        text += paragraph[i];
    }
    return text;
}

std::string englishText()
{
    const std::string paragraph =
        "Spring has arrived and the flowers in the park are in full bloom. Children fly kites on the grass "
        "while their grandparents chat on the benches. The willows by the lake have new leaves, and birds "
        "sing in the branches. ";
    std::string text;
    // The text is ASCII, so 1000 bytes are 1000 characters. The resize cuts the last repetition,
    // possibly mid-word.
    while (text.size() < 1000)
        text += paragraph;
    text.resize(1000);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // At least one run, even when the argument is 0 or not a number (atoi then gives 0).
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto loaded = loadMscExports(MSC_LIBRARY_PATH);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error.message().c_str());
        return 1;
    }
    const MscExports& lib = *loaded;
    if (lib.init("server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048") != MSC_OK) {
        std::fprintf(stderr, "QTTSInit failed\n");
        return 1;
    }

    // Each case pairs the library's session parameters with an espeak-ng voice for the same
    // language.
    struct Case {
        const char* name;
        std::string text;
        std::string params;
        std::string espeakVoice; // the same espeak-ng voice the library picks
    };
    const Case cases[] = {
        {"Chinese, 200 characters", chineseText(),
            "ssm=1,ent=vivi21,vcn=viyping,spd=5,vol=8,ttp=text,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000",
            "cmn-latn-pinyin+f3"},
        {"English, 1000 characters", englishText(),
            "ssm=1,ent=intp65_en,vcn=Catherine,spd=5,vol=8,ttp=text,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000",
            "en+f3"},
    };

    int failures = 0;
    std::printf("%d runs each, medians\n\n", runs);
    for (const Case& c : cases) {
        std::vector<double> first, total, espeak;
        double audio = 0;
        for (int i = 0; i < runs; ++i) {
            Run run;
            // A failure stops that case's runs. Its medians then come from the runs that finished
            // before it, and the failure count makes the exit status 1.
            if (!speak(lib, c.params, c.text, run)) {
                std::fprintf(stderr, "%s: synthesis failed\n", c.name);
                ++failures;
                break;
            }
            first.push_back(run.firstMs);
            total.push_back(run.totalMs);
            // The text is the same in every run, so the last run's audio length stands for all of
            // them.
            audio = run.audioSeconds;
            espeak.push_back(espeakMs(c.espeakVoice, c.text));
        }
        // This happens only when the very first run failed.
        if (total.empty())
            continue;
        const double e = median(espeak);
        std::printf("%s (%zu bytes, %.1f s of audio)\n", c.name, c.text.size(), audio);
        std::printf("  first chunk          %8.2f ms   (goal < 20 ms)\n", median(first));
        // Real-time factor is audio length over total time: 30 s of audio produced in 500 ms shows
        // as 60x.
        std::printf("  last chunk           %8.2f ms   (%.0fx real time)\n", median(total), audio * 1000 / median(total));
        std::printf("  espeak-ng --stdout   %8.2f ms\n", e);
        // Library total time over espeak-ng wall time. It is 0 when espeak-ng gave no positive
        // median.
        std::printf("  library / espeak-ng  %8.2f     (goal <= 1.2)\n\n", e > 0 ? median(total) / e : 0.0);
    }
    lib.fini();
    return failures ? 1 : 0;
}
