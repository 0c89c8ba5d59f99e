// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine workers buy, through libmsc.so's six exports:
//   - a long Chinese text (default 1 MB) written to a WAV file with 1 and with 2 workers:
//     wall time, CPU (the caller and its workers) and the caller's peak resident memory;
//   - hostile input for a while: mutated texts and parameters, ended at random points;
//     the caller must never die and every session must end (a session that gives no answer
//     for 30 s counts as a hang).
//
// Usage: libmsc_worker_bench [megabytes] [hostile-seconds]   (default 1 and 60; 0 skips a part)

#include "bench/WorkerCpu.h"
#include "libmsc/MscLibrary.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Used for the file runs and as one of the parameter choices in the hostile run.
constexpr const char* kParams =
    "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000";

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// RUSAGE_SELF covers every thread of this process. Engine workers are added separately through
// workersCpuMs.
double selfCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_stime.tv_sec)) * 1000.0
        + (static_cast<double>(r.ru_utime.tv_usec) + static_cast<double>(r.ru_stime.tv_usec)) / 1000.0;
}

// Only whole paragraphs are added, never more than `bytes` in total. A limit smaller than one
// paragraph gives an empty text.
std::string chineseText(size_t bytes)
{
    const std::string paragraph =
        "春天来了，公园里的花都开了。孩子们在草地上放风筝，老人们坐在长椅上聊天。"
        "据新华社报道，2031年6月9日，全国消费品零售总额达到3.25万亿元，同比增长8.5%。"
        "湖边的柳树长出了新芽，小鸟在枝头唱歌。我们沿着小路慢慢地走，感受着温暖的阳光和清新的空气。"
        "他说：“明天下午两点，我们在学校门口见面吧！”大家都同意了。";
    std::string text;
    while (text.size() + paragraph.size() <= bytes)
        text += paragraph;
    return text;
}

// One file run. ok is false when the init, the file or the synthesis failed.
struct WavRun {
    double wallS = 0;
    double cpuS = 0;
    // Computed as 16-bit mono at 16000 Hz, where 115,200,000 bytes make one hour.
    double audioHours = 0;
    bool ok = false;
};

// Speaks text with the given number of workers, appending the audio to a WAV file's data.
WavRun toWav(const MscExports& lib, const std::string& text, int workers, const std::string& file)
{
    WavRun run;
    // The worker count goes into QTTSInit's configuration, so each run pairs its own init with the
    // fini at the end.
    const std::string config = "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,workers=" + std::to_string(workers);
    if (lib.init(config.c_str()) != MSC_OK)
        return run;
    FILE* out = std::fopen(file.c_str(), "wb");
    // Taken after init, so session setup and ending are counted but QTTSInit is not.
    const double cpuBefore = selfCpuMs() + workersCpuMs();
    const auto start = Clock::now();
    int status = -1;
    const std::string id = lib.begin(kParams, &status);
    size_t bytes = 0;
    int synth = MSC_SYNTH_IN_PROGRESS;
    int error = MSC_OK;
    lib.put(id.c_str(), text.data(), static_cast<unsigned>(text.size()), "");
    // Stops on completion, on the first error, or at once when the file could not be opened. The
    // session is ended in every case.
    while (out && synth != MSC_SYNTH_COMPLETE && error == MSC_OK) {
        unsigned length = 0;
        const void* chunk = lib.get(id.c_str(), &length, &synth, &error);
        if (chunk && length)
            std::fwrite(chunk, 1, length, out);
        bytes += length;
    }
    lib.end(id.c_str(), "");
    run.wallS = seconds(Clock::now() - start);
    run.cpuS = (selfCpuMs() + workersCpuMs() - cpuBefore) / 1000.0;
    run.audioHours = static_cast<double>(bytes) / 2 / 16000 / 3600;
    run.ok = out && error == MSC_OK;
    if (out)
        std::fclose(out);
    // The file is deleted once the run is timed; only the cost of writing it counts.
    std::remove(file.c_str());
    lib.fini();
    return run;
}

// The hostile run, in a child process so that its death can be seen. Exit status: 0 when
// every session ended, 3 when one hung.
int hostile(const MscExports& lib, double duration, unsigned seed)
{
    // The same seed replays the same sequence of texts and choices. main passes the child's
    // process id, so each run differs.
    std::mt19937 random(seed);
    // Starting texts for mutation: plain Chinese, SSML and XML markup, long digit runs, mixed
    // scripts, and a 3000-byte run of one repeated byte.
    const std::vector<std::string> seeds = {
        "今天天气很好。", "<speak>你好<break time=\"1s\"/><audio src=\"x.wav\">a</audio></speak>",
        "1234567890123456789012345678901234567890", "&#x110000;<say-as interpret-as=\"digits\">12</say-as>",
        std::string(3000, '\xe4'), "Hello, world. 我喜欢用Windows电脑。", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]>&x;",
    };
    const std::vector<std::string> params = {kParams,
        "ssm=1,ent=vivi21,vcn=vixm,spd=7,vol=3,ttp=text,tte=UTF8,bgs=1,aue=speex;7,auf=audio/L16;rate=8000",
        "ssm=1,ent=intp65,vcn=xiaoyan,spd=0,vol=10,ttp=ssml,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=intp65,vcn=xiaoyan,spd=10,vol=1,ttp=text,tte=GBK,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=intp65_en,vcn=henry,spd=5,vol=5,ttp=ssml,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"};
    // Uses a shorter timeout than the file runs and no worker setting.
    if (lib.init("server_url=localhost:80/index.htm,appid=b3d91a06,timeout=5000") != MSC_OK)
        return 4;
    long sessions = 0;
    long failed = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(duration);
    while (Clock::now() < end) {
        std::string text = seeds[random() % seeds.size()];
        // Makes 0 to 15 edits. Each one inserts a random byte, overwrites one byte, or splices in
        // another seed text.
        for (int edits = static_cast<int>(random() % 16); edits > 0; --edits) {
            // Always a valid position: below the size, or 0 for an empty text, which case 1 leaves
            // alone.
            const size_t at = text.empty() ? 0 : random() % text.size();
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, static_cast<char>(random()));
                break;
            case 1:
                if (!text.empty())
                    text[at] = static_cast<char>(random());
                break;
            default:
                text.insert(at, seeds[random() % seeds.size()]);
            }
        }
        int status = -1;
        const char* begun = lib.begin(params[random() % params.size()].c_str(), &status);
        // A refused session is neither counted nor ended.
        if (!begun)
            continue;
        const std::string id = begun;
        ++sessions;
        lib.put(id.c_str(), text.data(), static_cast<unsigned>(text.size()), "");
        // One session in four is abandoned after 0 to 199 polls. The others get -1, which polls
        // never equals, so they run until completion. A stopAfter of 0 ends the session right
        // after the put.
        const long stopAfter = random() % 4 == 0 ? static_cast<long>(random() % 200) : -1;
        int synth = MSC_SYNTH_IN_PROGRESS;
        int error = MSC_OK;
        auto lastAnswer = Clock::now();
        for (long polls = 0; synth != MSC_SYNTH_COMPLETE && polls != stopAfter; ++polls) {
            unsigned length = 0;
            lib.get(id.c_str(), &length, &synth, &error);
            // Only a poll that returns bytes counts as an answer. The 30 s is measured from the
            // last answer, or from just after the put.
            if (length)
                lastAnswer = Clock::now();
            if (Clock::now() - lastAnswer > std::chrono::seconds(30)) {
                std::printf("  hang: session %ld gave nothing for 30 s\n", sessions);
                std::fflush(stdout);
                return 3;
            }
        }
        // Sessions abandoned early are never counted as failed, even when an error came back.
        if (synth == MSC_SYNTH_COMPLETE && error != MSC_OK)
            ++failed;
        lib.end(id.c_str(), "");
    }
    lib.fini();
    std::printf("  %ld sessions, %ld ended with an error\n", sessions, failed);
    std::fflush(stdout);
    // Reached only when no session went 30 s without an answer.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // atof gives 0 for a non-number, which skips that part.
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const double hostileSeconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    const auto loaded = loadMscExports(MSC_LIBRARY_PATH);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error.message().c_str());
        return 1;
    }
    const MscExports& lib = *loaded;

    // Built even when megabytes is 0; the text is then empty and unused.
    const std::string text = chineseText(static_cast<size_t>(megabytes * 1e6));
    if (megabytes > 0) {
        // The process id keeps runs that happen at the same time from sharing one file.
        const std::string wav = "/tmp/libmsc-worker-bench-" + std::to_string(getpid()) + ".pcm";
        std::printf("Chinese text of %.2f MB to a file\n", static_cast<double>(text.size()) / 1e6);
        WavRun runs[2];
        for (int workers : {1, 2}) {
            WavRun& run = runs[workers - 1];
            run = toWav(lib, text, workers, wav);
            if (!run.ok) {
                std::fprintf(stderr, "synthesis with %d workers failed\n", workers);
                return 1;
            }
            rusage self{};
            getrusage(RUSAGE_SELF, &self);
            // On Linux ru_maxrss is in KiB and is the peak over the whole process so far, so the
            // 2-worker line can never show less than the 1-worker line.
            std::printf("  %d worker%s  wall %7.1f s  CPU %7.1f s  %.2f h of audio  peak resident (caller) %.0f MB\n", workers,
                workers == 1 ? " " : "s", run.wallS, run.cpuS, run.audioHours, static_cast<double>(self.ru_maxrss) / 1024);
        }
        // For example, 60 s with one worker and 33 s with two gives 0.55.
        std::printf("  wall, 2 workers / 1 worker   %.2f   (goal <= 0.6)\n\n", runs[1].wallS / runs[0].wallS);
    }

    if (hostileSeconds <= 0)
        return 0;
    std::printf("Hostile input for %.0f s\n", hostileSeconds);
    // Flushed before the fork, so the child does not inherit the buffered line and print it again.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        _exit(hostile(lib, hostileSeconds, static_cast<unsigned>(getpid())));
    int status = 0;
    waitpid(child, &status, 0);
    // A signal means the child died, and exit 3 is the hang reported by hostile. Exit 4, an init
    // failure, counts as neither.
    const bool died = WIFSIGNALED(status);
    const bool hung = WIFEXITED(status) && WEXITSTATUS(status) == 3;
    std::printf("  caller deaths %d, hangs %d%s\n", died ? 1 : 0, hung ? 1 : 0,
        died ? (" (signal " + std::to_string(WTERMSIG(status)) + ")").c_str() : "");
    return died || hung ? 1 : 0;
}
