// Speed and peak memory of rebuilds of 3840 × 2160 desktop pictures at every colour depth: a
// synthetic one of few colours, and a real-looking one drawn by ImageMagick.
#include "adjust/WorkingPictures.h"
#include "bench/DesktopPicture.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace kapturix;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr std::size_t kBytes24 = std::size_t(kWidth) * kHeight * 3;

// Fills the rectangle (x, y, w, h) of a 32-bit picture with one colour 0x00RRGGBB.
void fillRect(Picture& p, int x, int y, int w, int h, std::uint32_t bgr) {
    for (int row = std::max(y, 0); row < std::min(y + h, p.height()); ++row) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(p.row(row));
        for (int col = std::max(x, 0); col < std::min(x + w, p.width()); ++col) {
            pixels[col] = bgr;
        }
    }
}

// Lines of "text" in a window: glyph-sized cells of dark strokes with a few anti-aliasing
// greys at their edges, words and gaps of varying length, all from a fixed seed.
void drawText(Picture& p, int x, int y, int w, int h, std::uint32_t& seed) {
    const std::uint32_t ink[] = {0x202020, 0x555555, 0x8a8a8a, 0xc4c4c4};
    for (int line = y + 6; line + 14 < y + h; line += 18) {
        int col = x + 8;
        while (col + 8 < x + w - 8) {
            seed = seed * 1664525u + 1013904223u;
            const int letters = 2 + int(seed >> 29) + int((seed >> 26) & 3);
            for (int l = 0; l < letters && col + 8 < x + w - 8; ++l, col += 8) {
                seed = seed * 1664525u + 1013904223u;
                for (int gy = 0; gy < 12; ++gy) {
                    for (int gx = 0; gx < 6; ++gx) {
                        const std::uint32_t bit = (seed >> ((gx + gy * 3) % 31)) & 1;
                        if (bit && ((gx + gy) & 1)) {
                            fillRect(p, col + gx, line + gy, 1, 1, ink[(gx * 7 + gy) & 3]);
                        }
                    }
                }
            }
            col += 8;
        }
    }
}

// A desktop as a capture shows it: a gradient wallpaper (one colour per row), a panel, and
// overlapping windows with a title bar, a frame, a white client area and lines of text.
Picture screenLikeSource() {
    Picture p(kWidth, kHeight, PixelFormat::Display);
    for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t v = std::uint32_t(40 + y * 120 / kHeight);
        fillRect(p, 0, y, kWidth, 1, (v / 2) << 16 | (v << 8) | (v + 60));
    }
    fillRect(p, 0, kHeight - 40, kWidth, 40, 0xd6d2ce);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 9; ++i) {
        const int x = 60 + (i % 3) * 1200 + (i / 3) * 90;
        const int y = 50 + (i / 3) * 680 + (i % 3) * 30;
        const int w = 1300;
        const int h = 700;
        fillRect(p, x, y, w, h, 0x9a9a9a);                   // frame
        fillRect(p, x + 1, y + 1, w - 2, 22, 0x2a5db0);      // title bar
        fillRect(p, x + 1, y + 23, w - 2, h - 24, 0xffffff); // client area
        fillRect(p, x + 1, y + 23, w - 2, 26, 0xefefef);     // menu bar
        drawText(p, x + 1, y + 50, w - 2, h - 51, seed);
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

const Picture& theSource() {
    static const Picture source = screenLikeSource();
    return source;
}

// The real-looking desktop, drawn once; empty without ImageMagick.
const std::optional<Picture>& theDesktop() {
    // As a capture holds it: 32 bits per pixel.
    static const std::optional<Picture> desktop = [] {
        std::optional<Picture> drawn = bench::realDesktopPicture(kWidth, kHeight);
        if (drawn) {
            drawn = drawn->converted(PixelFormat::Display);
        }
        return drawn;
    }();
    return desktop;
}

std::size_t distinctColors(const Picture& p) {
    std::unordered_set<std::uint32_t> colors;
    std::vector<std::uint8_t> row(std::size_t(p.width()) * 3);
    for (int y = 0; y < p.height(); ++y) {
        p.readRow24(y, row.data());
        for (std::size_t i = 0; i < row.size(); i += 3) {
            colors.insert(std::uint32_t(row[i]) | std::uint32_t(row[i + 1]) << 8 |
                          std::uint32_t(row[i + 2]) << 16);
        }
    }
    return colors.size();
}

// Arguments: the colour depth, and 1 for every option on or 0 for the default options.
void rebuild(benchmark::State& state, const Picture& source) {
    WorkingPictures pictures;
    pictures.setSource(source);
    pictures.parameters().colorDepth = PixelFormat(state.range(0));
    const RebuildOptions options = state.range(1) ? everyOption() : RebuildOptions();
    pictures.rebuild(options);
    for (auto _ : state) {
        pictures.rebuild(options);
        benchmark::DoNotOptimize(pictures.shown().row(0));
    }
}

void BM_Rebuild(benchmark::State& state) {
    rebuild(state, theSource());
}

void BM_RebuildDesktop(benchmark::State& state) {
    rebuild(state, *theDesktop());
}

void repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Memcpy24)->Apply(repeated);
BENCHMARK(BM_LookupPass24)->Apply(repeated);
BENCHMARK(BM_Rebuild)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {1, 0}})
    ->ArgNames({"depth", "every_option"})
    ->Apply(repeated);

void registerDesktopRebuilds() {
    if (theDesktop()) {
        benchmark::RegisterBenchmark("BM_RebuildDesktop", BM_RebuildDesktop)
            ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {1, 0}})
            ->ArgNames({"depth", "every_option"})
            ->Apply(repeated);
    }
}

// Keeps the median real time of each benchmark, by name, for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median") {
                const std::string& args = run.run_name.args;
                times[run.run_name.function_name + (args.empty() ? "" : "/" + args)] =
                    run.GetAdjustedRealTime();
            }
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
    pictures.setSource(theSource());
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

// The goal for a colour depth, as a multiple of one table pass.
double goalFor(int depth) {
    return depth == 0 || depth == 6 || depth == 7 ? 1.3 : 3.0;
}

void printTable(RecordingReporter& reporter, const std::string& function, const char* what,
                const Picture& source, double lookupTime) {
    std::printf("\n%s (%zu distinct colours):\n", what, distinctColors(source));
    std::printf("  depth   every option on          default options\n");
    for (int depth = 0; depth <= 7; ++depth) {
        const std::string name = function + "/depth:" + std::to_string(depth) + "/every_option:";
        const double every = reporter.times[name + "1"];
        const double plain = reporter.times[name + "0"];
        if (lookupTime > 0) {
            std::printf("  %d       %7.2f ms %5.2f x        %7.2f ms %5.2f x   (goal: at most "
                        "%.1f x)\n",
                        depth, every, every / lookupTime, plain, plain / lookupTime,
                        goalFor(depth));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    reportPeakMemory();
    benchmark::Initialize(&argc, argv);
    registerDesktopRebuilds();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpyTime = reporter.times["BM_Memcpy24"];
    const double lookupTime = reporter.times["BM_LookupPass24"];
    std::printf("\nRebuilds of 3840 x 2160 pictures (medians), against one 256-entry table "
                "pass over the 24-bit buffer (%.2f ms) and its memcpy (%.2f ms):\n",
                lookupTime, memcpyTime);
    printTable(reporter, "BM_Rebuild", "the synthetic screen-like picture", theSource(),
               lookupTime);
    if (theDesktop()) {
        printTable(reporter, "BM_RebuildDesktop", "the real-looking desktop picture", *theDesktop(),
                   lookupTime);
    }
    benchmark::Shutdown();
    return 0;
}
