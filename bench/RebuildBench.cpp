// Speed and peak memory of a rebuild of a 3840 × 2160 picture with every picture option on.
#include "adjust/WorkingPictures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace kapturix;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr std::size_t kBytes24 = std::size_t(kWidth) * kHeight * 3;

Picture screenLikeSource() {
    Picture p(kWidth, kHeight, PixelFormat::Display);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = p.row(y);
        for (std::size_t i = 0; i < p.stride(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = std::uint8_t(seed >> 24);
        }
    }
    return p;
}

RebuildOptions everyOption() {
    RebuildOptions o;
    o.framed = true;
    o.frameSize = 10;
    o.blue = false;
    o.brightness = 20;
    o.contrast = 30;
    o.inverted = true;
    o.grayed = true;
    o.colorSwap = true;
    o.color1 = kBlack;
    o.color2 = kWhite;
    o.mirrored = true;
    return o;
}

std::vector<std::uint8_t> buffer24() {
    std::vector<std::uint8_t> b(kBytes24);
    std::iota(b.begin(), b.end(), std::uint8_t(0));
    return b;
}

void BM_Memcpy24(benchmark::State& state) {
    const std::vector<std::uint8_t> from = buffer24();
    std::vector<std::uint8_t> to(kBytes24);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes24);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void BM_LookupPass24(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = buffer24();
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = std::uint8_t(255 - v);
    }
    for (auto _ : state) {
        std::uint8_t* p = buffer.data();
        for (std::size_t i = 0; i < kBytes24; ++i) {
            p[i] = table[p[i]];
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

void BM_Rebuild(benchmark::State& state) {
    WorkingPictures pictures;
    pictures.setSource(screenLikeSource());
    pictures.parameters().colorDepth = PixelFormat(state.range(0));
    const RebuildOptions options = everyOption();
    pictures.rebuild(options);
    for (auto _ : state) {
        pictures.rebuild(options);
        benchmark::DoNotOptimize(pictures.shown().row(0));
    }
    state.SetLabel("colour depth " + std::to_string(state.range(0)));
}

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPass24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(0)->Arg(1)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of each run, by name, for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

long maxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory of the steady state of the dialog: a source, a shown picture and a rebuild.
void reportPeakMemory() {
    WorkingPictures pictures;
    pictures.setSource(screenLikeSource());
    const long withSource = maxRssKiB();
    const RebuildOptions options = everyOption();
    pictures.rebuild(options);
    const long afterFirst = maxRssKiB();
    pictures.rebuild(options);
    const long afterSecond = maxRssKiB();
    std::printf("Peak memory (max RSS) of 3840 x 2160 rebuilds at colour depth 0: %.1f MiB "
                "(%.1f MiB with the source alone; first rebuild +%.1f MiB, rebuild over an "
                "existing shown picture +%.1f MiB; one picture is %.1f MiB)\n",
                afterSecond / 1024.0, withSource / 1024.0, (afterFirst - withSource) / 1024.0,
                (afterSecond - afterFirst) / 1024.0,
                double(pictures.source().byteSize()) / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char** argv) {
    reportPeakMemory();
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpyTime = reporter.times["BM_Memcpy24"];
    const double lookupTime = reporter.times["BM_LookupPass24"];
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind("BM_Rebuild", 0) == 0 && memcpyTime > 0 && lookupTime > 0) {
            std::printf("%s: %.2f x memcpy of the 24-bit buffer, %.2f x one lookup-table "
                        "pass (goal: at most 3 x at colour depth 0)\n",
                        name.c_str(), time / memcpyTime, time / lookupTime);
        }
    }
    benchmark::Shutdown();
    return 0;
}
