// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test: how fast the Chinese front end reads and how much memory its data costs.
//   frontend_bench [DATA_DIR]          load time, resident growth, 200 characters, 1 MB of text
//   frontend_bench --lines [DATA_DIR]  prints the reading of each line of standard input
#include "frontend/FrontEnd.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <ctime>

using tavimar::frontend::FrontEnd;

namespace {

// Reads a line such as "VmRSS:     8192 kB". stol skips the spaces and stops at " kB", giving
// 8192. Returns -1 when no such line exists.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Processor time of this process, which a busy machine does not inflate as it does the clock.
double cpuMilliseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Both fields become milliseconds, so 1 s plus 500000000 ns gives 1500.0.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// News-like text: sentences with numbers, dates, Latin words, polyphones and punctuation.
const char* const kSentences[] = {
    "国家统计局今天发布数据，上半年国内生产总值同比增长5.3%，比一季度加快0.2个百分点。",
    "记者从银行了解到，这笔贷款将用于重建受灾地区的学校和医院，预计2031年6月9日完工。",
    "他长得很高，从小就喜欢打篮球，还参加过全国中学生联赛。",
    "会议强调，要把发展经济的着力点放在实体经济上，重视干部队伍建设。",
    "这家公司发行了一款新的AI手机，售价3999元，首批产量为十万台。",
    "专家认为，只有不断提高产品质量，才能在激烈的市场竞争中站稳脚跟。",
    "天气预报说明天有小雨，气温零下3℃到5℃，请大家注意保暖。",
    "她把一封信交给了邮差，又转身回到屋里，重新整理了一遍书架。",
};

} // namespace

int main(int argc, char** argv)
{
    bool lines = false;
    std::string dir = TAVIMAR_ZH_DIR;
    // Any argument other than --lines is taken as the data directory. When there are several, the
    // last one wins.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines")
            lines = true;
        else
            dir = arg;
    }

    // Read before loading, so the growth lines printed below include everything the data brought
    // in.
    const long before = residentKiB();
    const auto loadStart = std::chrono::steady_clock::now();
    std::string error;
    auto frontEnd = FrontEnd::load(dir, &error);
    const double loadMs = millisecondsSince(loadStart);
    const long afterLoad = residentKiB();
    if (!frontEnd) {
        std::fprintf(stderr, "frontend_bench: %s\n", error.c_str());
        return 1;
    }

    if (lines) {
        std::string line;
        // Each reading is flushed at once, so a program feeding lines through a pipe gets every
        // answer before it sends the next line.
        while (std::getline(std::cin, line))
            std::cout << frontEnd->toPinyin(line) << '\n' << std::flush;
        return 0;
    }

    std::string text200;
    // Most of these characters take 3 UTF-8 bytes, so stopping at 600 bytes gives about 200
    // characters. Whole sentences are added, so the text can run past 600 bytes.
    for (const char* s : kSentences) {
        text200 += s;
        if (text200.size() >= 600)
            break;
    }
    // A warm-up call, so the timed rounds do not pay for first-use work.
    frontEnd->toPinyin(text200);
    const int rounds = 200;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuMilliseconds();
    for (int i = 0; i < rounds; ++i)
        frontEnd->toPinyin(text200);
    // Both wall time and processor time are averaged over the 200 rounds.
    const double shortMs = millisecondsSince(start) / rounds;
    const double shortCpu = (cpuMilliseconds() - cpuStart) / rounds;
    const long afterShort = residentKiB();

    std::string big;
    // 1u << 20 is 1,048,576 bytes. Each pass appends every sentence, so the text ends somewhat
    // above that size.
    while (big.size() < (1u << 20))
        for (const char* s : kSentences)
            big += s;
    start = std::chrono::steady_clock::now();
    cpuStart = cpuMilliseconds();
    // The result is kept so that its size can be printed.
    const std::string out = frontEnd->toPinyin(big);
    const double bigMs = millisecondsSince(start);
    const double bigCpu = cpuMilliseconds() - cpuStart;
    const long after = residentKiB();

    std::printf("load: %.2f ms\n", loadMs);
    std::printf("%zu bytes (about 200 characters): %.3f ms (processor %.3f ms)\n", text200.size(),
        shortMs, shortCpu);
    std::printf("%zu bytes of news-like text: %.1f ms (processor %.1f ms, %zu bytes out)\n",
        big.size(), bigMs, bigCpu, out.size());
    // Dividing the KiB figures by 1024 gives MB.
    std::printf("resident growth after load: %.1f MB\n", (afterLoad - before) / 1024.0);
    std::printf("resident growth after load and short texts: %.1f MB\n", (afterShort - before) / 1024.0);
    std::printf("resident growth after the 1 MB text too: %.1f MB\n", (after - before) / 1024.0);
    return 0;
}
