// How long the window can go without a chance to repaint or take a Cancel:
// the longest pause between two of the engine's ProcessMessages calls while
// it adds one 48 MiB text file at level 9 and extracts it again. The window
// runs its event loop only in those calls, so this pause is the longest the
// Cancel button can wait for an answer.

#include "KestroZip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Records the pauses between calls; the first call starts the clock.
class TPauseUi : public movrel::TEngineUi {
public:
    void ProcessMessages() override
    {
        const Clock::time_point now = Clock::now();
        if (calls++ > 0)
            longest = std::max(longest, now - last);
        last = now;
    }
    double LongestMs() const { return std::chrono::duration<double, std::milli>(longest).count(); }
    long calls = 0;

private:
    Clock::time_point last;
    Clock::duration longest{};
};

// Words of a small vocabulary in random order: text that level 9 works hard on.
void WriteText(const fs::path& path, size_t size)
{
    static const char* const words[] = {"archive", "entry", "inflate", "window", "folder", "the", "of",
                                        "data", "header", "central", "local", "volume", "a", "to"};
    std::mt19937 rng(48);
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[rng() % std::size(words)];
        text += rng() % 11 == 0 ? '\n' : ' ';
    }
    text.resize(size);
    std::ofstream(path, std::ios::binary) << text;
}

struct TScratch {
    fs::path dir;
    TScratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("movrel-pause-" + std::to_string(::getpid()));
        fs::create_directories(dir / "out");
        WriteText(dir / "big.txt", size_t{48} << 20);
    }
    ~TScratch() { fs::remove_all(dir); }
};

TScratch& Scratch()
{
    static TScratch scratch;
    return scratch;
}

void BM_AddLevel9(benchmark::State& state)
{
    TScratch& s = Scratch();
    double longest = 0;
    long calls = 0;
    for (auto _ : state) {
        fs::remove(s.dir / "big.zip");
        TPauseUi ui;
        movrel::TKestroZip zip;
        zip.SetUi(&ui);
        zip.PackLevel = 9;
        zip.SetZipName((s.dir / "big.zip").string());
        zip.FilesList = {(s.dir / "big.txt").string()};
        if (zip.AddFiles() != 1)
            state.SkipWithError("the add failed");
        longest = std::max(longest, ui.LongestMs());
        calls = ui.calls;
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["calls"] = double(calls);
}

void BM_Extract(benchmark::State& state)
{
    TScratch& s = Scratch();
    if (!fs::exists(s.dir / "big.zip")) {
        state.SkipWithError("run with the add first");
        return;
    }
    double longest = 0;
    long calls = 0;
    for (auto _ : state) {
        TPauseUi ui;
        movrel::TKestroUnZip unzip;
        unzip.SetUi(&ui);
        unzip.SetZipName((s.dir / "big.zip").string());
        unzip.SetDestDir((s.dir / "out").string());
        unzip.OverwriteMode = movrel::Always;
        if (unzip.ExtractFiles() != 1)
            state.SkipWithError("the extraction failed");
        longest = std::max(longest, ui.LongestMs());
        calls = ui.calls;
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["calls"] = double(calls);
}

}  // namespace

BENCHMARK(BM_AddLevel9)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Extract)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
