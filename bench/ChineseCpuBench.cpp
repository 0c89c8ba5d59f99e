// SPDX-License-Identifier: GPL-3.0-or-later
// What Chinese costs through libmsc.so, front end included, against espeak-ng alone:
//   - CPU time for a long Chinese text: the library (all its threads and its engine
//     workers) against one
//     `espeak-ng --stdout` run on the same text with the same voice;
//   - how long QTTSInit takes and how soon the reading data answers after it;
//   - resident memory before QTTSInit, after it, and after the long text;
//   - the front end alone on 200 characters and on 1 MB of text.
//
// Usage: libmsc_chinese_bench [runs]   (default 3; medians are reported)

#include "libmsc/MscLibrary.h"
#include "frontend/FrontEnd.h"
#include "bench/WorkerCpu.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Without the reading data the figures would be those of unaided Mandarin: refuse to start.
constexpr const char* kConfig = "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,"
                                "coding_libs=speex.dll,max_text_size=2048,reading_data=required";
constexpr const char* kParams =
    "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000";
constexpr const char* kEspeakVoice = "cmn-latn-pinyin+f3"; // what the library picks for viyping

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double cpuMs(const rusage& r)
{
    return (static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_stime.tv_sec)) * 1000.0
        + (static_cast<double>(r.ru_utime.tv_usec) + static_cast<double>(r.ru_stime.tv_usec)) / 1000.0;
}

double selfCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuMs(r);
}

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string newsText(size_t characters)
{
    const std::string paragraph =
        "据新华社报道，2031年6月9日，全国消费品零售总额达到3.25万亿元，同比增长8.5%。"
        "春天来了，公园里的花都开了。孩子们在草地上放风筝，老人们坐在长椅上聊天。"
        "记者在现场看到，上午9:30开始，排队的市民已经超过了200人，气温只有12℃。"
        "湖边的柳树长出了新芽，小鸟在枝头唱歌。我们沿着小路慢慢地走，感受着温暖的阳光和清新的空气。"
        "如需帮助，请拨打热线400-800-1234，或者发送邮件咨询。行业会计重复了解还原干部。";
    std::string text;
    size_t count = 0;
    for (size_t i = 0;; i = (i + 1) % paragraph.size()) {
        const unsigned char c = static_cast<unsigned char>(paragraph[i]);
        if ((c & 0xC0) != 0x80 && ++count > characters)
            break;
        text += paragraph[i];
    }
    return text;
}

// CPU of one `espeak-ng --stdout -v voice -f file`, its WAV going to /dev/null.
double espeakCpuMs(const std::string& file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"espeak-ng", "--stdout", "-v", kEspeakVoice, "-f", file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpuMs(usage) : -1;
}

// CPU of the whole process and its engine workers while the library speaks text; -1 on failure.
double libraryCpuMs(const MscExports& lib, const std::string& text, double* audioSeconds)
{
    int status = -1;
    const double before = selfCpuMs() + workersCpuMs();
    const char* id = lib.begin(kParams, &status);
    if (!id || status != MSC_OK)
        return -1;
    const std::string session = id;
    if (lib.put(session.c_str(), text.data(), static_cast<unsigned>(text.size()), "") != MSC_OK)
        return -1;
    size_t bytes = 0;
    int synth = MSC_SYNTH_IN_PROGRESS;
    while (synth != MSC_SYNTH_COMPLETE) {
        unsigned int length = 0;
        int error = MSC_OK;
        lib.get(session.c_str(), &length, &synth, &error);
        if (error != MSC_OK)
            return -1;
        bytes += length;
    }
    lib.end(session.c_str(), "");
    *audioSeconds = static_cast<double>(bytes) / 2 / 16000;
    return selfCpuMs() + workersCpuMs() - before;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // The front end alone, as the library loads it.
    {
        std::string error;
        const auto start = Clock::now();
        const auto frontEnd = tavimar::frontend::FrontEnd::load(READING_DATA_DIR, &error);
        const double loadMs = ms(Clock::now() - start);
        if (!frontEnd) {
            std::fprintf(stderr, "no reading data in %s: %s\n", READING_DATA_DIR, error.c_str());
            return 1;
        }
        const std::string short200 = newsText(200);
        const std::string megabyte = newsText(350000); // about 1 MB of UTF-8
        std::vector<double> shortMs;
        for (int i = 0; i < 101; ++i) {
            const auto t = Clock::now();
            const std::string reading = frontEnd->toPinyin(short200);
            shortMs.push_back(ms(Clock::now() - t));
        }
        const auto t = Clock::now();
        const std::string reading = frontEnd->toPinyin(megabyte);
        const double megabyteMs = ms(Clock::now() - t);
        std::printf("Front end\n");
        std::printf("  load                      %8.2f ms\n", loadMs);
        std::printf("  200 characters            %8.3f ms   (goal < 1 ms)\n", median(shortMs));
        std::printf("  %.2f MB of news text      %8.1f ms   (goal < 1000 ms)\n\n", megabyte.size() / 1e6, megabyteMs);
    }

    const auto loaded = loadMscExports(MSC_LIBRARY_PATH);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error.message().c_str());
        return 1;
    }
    const MscExports& lib = *loaded;

    const double rssBefore = residentMb();
    const auto initStart = Clock::now();
    if (lib.init(kConfig) != MSC_OK) {
        std::fprintf(stderr, "QTTSInit failed\n");
        return 1;
    }
    const double initMs = ms(Clock::now() - initStart);
    // The first short Chinese text after QTTSInit: its first audio shows the data is ready.
    const auto firstStart = Clock::now();
    double firstAudioMs = -1;
    {
        int status = -1;
        const std::string session = lib.begin(kParams, &status);
        const std::string text = "行业会计。";
        lib.put(session.c_str(), text.data(), static_cast<unsigned>(text.size()), "");
        int synth = MSC_SYNTH_IN_PROGRESS;
        while (synth != MSC_SYNTH_COMPLETE) {
            unsigned int length = 0;
            int code = MSC_OK;
            lib.get(session.c_str(), &length, &synth, &code);
            if (length && firstAudioMs < 0)
                firstAudioMs = ms(Clock::now() - firstStart);
            if (code != MSC_OK)
                break;
        }
        lib.end(session.c_str(), "");
    }
    const double rssAfterInit = residentMb();

    const std::string text = newsText(3000);
    const std::string file = "/tmp/libmsc-chinese-bench-" + std::to_string(getpid()) + ".txt";
    std::ofstream(file, std::ios::binary) << text;

    std::vector<double> library, espeak;
    double audio = 0;
    for (int i = 0; i < runs; ++i) {
        const double cpu = libraryCpuMs(lib, text, &audio);
        if (cpu < 0) {
            std::fprintf(stderr, "synthesis failed\n");
            return 1;
        }
        library.push_back(cpu);
        espeak.push_back(espeakCpuMs(file));
    }
    const double rssAfterText = residentMb();
    lib.fini();
    std::remove(file.c_str());

    const double l = median(library);
    const double e = median(espeak);
    std::printf("Library start\n");
    std::printf("  QTTSInit                  %8.2f ms\n", initMs);
    std::printf("  first audio of a text     %8.2f ms after QTTSInit   (reading data goal < 50 ms)\n\n", firstAudioMs);
    std::printf("Chinese, %zu bytes (3000 characters), %.1f s of audio, %d runs, medians\n", text.size(), audio, runs);
    std::printf("  library CPU               %8.1f ms\n", l);
    std::printf("  espeak-ng CPU             %8.1f ms\n", e);
    std::printf("  library / espeak-ng       %8.2f     (goal <= 1.3)\n\n", e > 0 ? l / e : 0.0);
    std::printf("Resident memory\n");
    std::printf("  before QTTSInit           %8.1f MB\n", rssBefore);
    std::printf("  after QTTSInit            %8.1f MB   (+%.1f MB, goal <= 40 MB)\n", rssAfterInit, rssAfterInit - rssBefore);
    std::printf("  after the long text       %8.1f MB   (+%.1f MB)\n", rssAfterText, rssAfterText - rssBefore);
    return 0;
}
