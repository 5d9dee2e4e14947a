// Speed of writing and reading 1920 × 1080 bitmap files in the depths a shown picture has.
#include "files/BMPFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace kapturix;
using namespace kapturix::files;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A picture of `format` whose stored values vary from pixel to pixel.
Picture screenPicture(PixelFormat format) {
    Picture p(kWidth, kHeight, format);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The unsigned product wraps modulo 2^32, so the fixed seed gives the same pixels on
            // every run. The shift drops the eight lowest bits, which repeat after at most 256
            // steps in such a generator.
            seed = seed * 1664525u + 1013904223u;
            p.setRawPixel(x, y, seed >> 8);
        }
    return p;
}

// The benchmark argument indexes this table, so its length must match the DenseRange(0, 3) of both
// registrations below.
const PixelFormat kFormats[] = {PixelFormat::Display, PixelFormat::Bits8, PixelFormat::Bits16,
                                PixelFormat::Bits24};

void BM_WriteBitmapFile(benchmark::State& state) {
    const Picture picture = screenPicture(kFormats[state.range(0)]);
    VectorByteSink sink;
    for (auto _ : state) {
        // Clearing a vector keeps its capacity, so later passes can reuse the memory grown in the
        // first one.
        sink.bytes().clear();
        writeBitmapFile(picture, sink);
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sink.bytes().size()));
    state.SetLabel("format " + std::to_string(formatCode(picture.format())));
}

void BM_ReadBitmapFile(benchmark::State& state) {
    VectorByteSink sink;
    // Encoding happens once before the loop, which leaves only the reading inside the timed part.
    writeBitmapFile(screenPicture(kFormats[state.range(0)]), sink);
    for (auto _ : state) {
        Picture read = readBitmapFile(ByteSource(sink.bytes()));
        benchmark::DoNotOptimize(read.row(0));
    }
    // The same file is read in each pass, so the total is its size times the passes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sink.bytes().size()));
    state.SetLabel("format " + std::to_string(formatCode(kFormats[state.range(0)])));
}

} // namespace

BENCHMARK(BM_WriteBitmapFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBitmapFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
