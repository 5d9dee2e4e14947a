// Speed of the GIF writer and reader on a 1920 × 1080 screen picture, against giflib.
#include "files/GIFImage.h"
#include "tests/support/GiflibMemory.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kapturix::files;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A desktop-like 8-bit picture: flat backgrounds, windows with title bars, lines of text,
// a dithered photo and a gradient, in the index range of a 256-colour halftone palette.
std::vector<uint8_t> screenPicture() {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight, 180);
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Clips at the right and bottom edges only. The caller must keep x0 and y0 at zero or above
    // and x0 below kWidth, since a negative width would turn into a huge size_t.
    auto fill = [&](int x0, int y0, int w, int h, uint8_t v) {
        for (int y = y0; y < y0 + h && y < kHeight; ++y)
            std::memset(&p[size_t(y) * kWidth + size_t(x0)], v, size_t(std::min(w, kWidth - x0)));
    };
    // Painted in this order, so a later window covers the earlier ones where they overlap: the
    // second starts at x = 700, inside the first, which reaches to 959.
    struct Window {
        int x, y, w, h;
    } windows[] = {{60, 40, 900, 700}, {700, 200, 1100, 760}, {100, 600, 640, 420}};
    for (const Window& w : windows) {
        fill(w.x, w.y, w.w, w.h, 215);                               // white client area
        fill(w.x, w.y, w.w, 28, 18);                                 // title bar
        // The bound leaves room for the 11 glyph rows. In the first window the lines start at 80,
        // 98 and so on up to 710; 728 fails because 728 + 12 is not below 740.
        for (int line = w.y + 40; line + 12 < w.y + w.h; line += 18) // text
            for (int x = w.x + 10; x < w.x + w.w - 40; x += 7) {
                // About one cell in nine becomes a word gap. The 14 here and the loop's own 7 move
                // x on by 21 pixels, three cells.
                if (random() % 9 == 0) {
                    x += 14;
                    continue;
                }
                // A glyph is a 5 x 11 block with about a third of its pixels set to index 0, which
                // gives the encoder short, irregular runs instead of flat ones.
                for (int gy = 0; gy < 11; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if (random() % 3 == 0)
                            p[size_t(line + gy) * kWidth + size_t(x + gx)] = 0;
            }
    }
    // The block number 0 to 35 times 6 plus noise of 0 to 5 stays within 0 to 215, the colour cube
    // of the palette. At (1200, 780) it is (133 + 60) % 36 = 13, so the index lies between 78 and
    // 83.
    for (int y = 780; y < 1060; ++y) // a photo
        for (int x = 1200; x < 1700; ++x)
            p[size_t(y) * kWidth + size_t(x)] = uint8_t(((x / 9 + y / 13) % 36) * 6 + random() % 6);
    // Overwrites the photo's last 20 rows. The index runs from 216 at the left to 216 + 39 = 255
    // at the right, exactly the grey entries of the palette.
    for (int y = 1040; y < kHeight; ++y) // a task bar gradient
        for (int x = 0; x < kWidth; ++x)
            p[size_t(y) * kWidth + size_t(x)] = uint8_t(216 + x * 40 / kWidth);
    return p;
}

// The order fixes what the picture's indices mean: a cube colour sits at 36r + 6g + b, so 0 is
// black and 215 white. The 216 cube colours and 40 greys make the 256 entries that both encoders
// declare.
std::vector<TGIFColor> halftoneLikePalette() {
    std::vector<TGIFColor> palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(TGIFColor{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)});
    for (int i = 0; i < 40; ++i)
        palette.push_back(TGIFColor{uint8_t(i * 6), uint8_t(i * 6), uint8_t(i * 6)});
    return palette;
}

// Built on the first call and then kept, so both encoders and the check in main work on one and
// the same picture.
const std::vector<uint8_t>& pixels() {
    static const std::vector<uint8_t> p = screenPicture();
    return p;
}

// Bits only points into the static picture, which outlives the returned value. The stride equals
// the width because the rows follow each other without padding.
TGIFSourceBitmap source() {
    static const std::vector<TGIFColor> palette = halftoneLikePalette();
    TGIFSourceBitmap b;
    b.Width = kWidth;
    b.Height = kHeight;
    b.BitsPerPixel = 8;
    b.Bits = pixels().data();
    b.Stride = kWidth;
    b.ColorTable = palette;
    b.UsedColors = 256;
    return b;
}

// Assigning the source is part of the measured time, not just the compression.
std::vector<uint8_t> encodeWithKapturix() {
    TGIFImage gif;
    gif.Assign(source());
    VectorByteSink sink;
    gif.SaveToStream(sink);
    return std::move(sink.bytes());
}

// giflib takes a return value other than the requested count as a write error. UserData is the
// vector handed to EGifOpen.
int writeToMemory(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

std::vector<uint8_t> encodeWithGiflib() {
    static const std::vector<TGIFColor> palette = halftoneLikePalette();
    std::vector<GifColorType> colors;
    for (const TGIFColor& c : palette)
        colors.push_back(GifColorType{c.Red, c.Green, c.Blue});
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToMemory, &error);
    // giflib copies the colours here and copies the map again for the image descriptor, so this
    // map stays ours and is freed separately below.
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, nullptr);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, map);
    // EGifPutLine wants a non-const pointer. With a 256-colour map all eight bits of an index are
    // valid, so none is cut.
    auto* rows = const_cast<GifPixelType*>(pixels().data());
    for (int y = 0; y < kHeight; ++y)
        EGifPutLine(gif, rows + size_t(y) * kWidth, kWidth);
    // Closing writes the trailer and frees the handle, so the output is complete only after this
    // call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

using kapturix::test::MemoryReader;
using kapturix::test::readFromMemory;

// Both decoders read this one file, so neither gains from a differently packed stream.
const std::vector<uint8_t>& file() {
    static const std::vector<uint8_t> f = encodeWithKapturix();
    return f;
}

void BM_EncodeKapturix(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeWithKapturix());
    state.counters["bytes"] = double(file().size());
}

void BM_EncodeGiflib(benchmark::State& state) {
    size_t size = 0;
    for (auto _ : state) {
        auto out = encodeWithGiflib();
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = double(size);
}

size_t decodeWithKapturix() {
    TGIFImage gif;
    ByteSource source(file());
    gif.LoadFromStream(source);
    return gif.Images()[0].Data.size();
}

size_t decodeWithGiflib() {
    // Must live until the file is closed, because giflib keeps its address for the read callback.
    MemoryReader reader{&file()};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    DGifSlurp(gif);
    // Read before closing, which frees the saved images. The cast comes first so that the product
    // is computed in size_t.
    size_t size =
        size_t(gif->SavedImages[0].ImageDesc.Width) * gif->SavedImages[0].ImageDesc.Height;
    DGifCloseFile(gif, &error);
    return size;
}

void BM_DecodeKapturix(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeWithKapturix());
}

void BM_DecodeGiflib(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeWithGiflib());
}

// The median over many rounds of (our time / their time), each round running both once, so
// that a machine busy with other work slows both sides alike.
template <class Ours, class Theirs> double interleavedRatio(Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (int round = 0; round < 31; ++round) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(ours());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(theirs());
        auto t2 = Clock::now();
        // Below 1 means ours was faster: 12 ms against 15 ms gives 0.80.
        ratios.push_back(std::chrono::duration<double>(t1 - t0).count() /
                         std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(ratios.begin(), ratios.end());
    // With 31 rounds this is index 15, with 15 ratios on either side, so a few disturbed rounds
    // hardly move the result.
    return ratios[ratios.size() / 2];
}

BENCHMARK(BM_EncodeKapturix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeKapturix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGiflib)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The two decoders must agree before their speeds mean anything.
    {
        TGIFImage gif;
        // This first call of file() also encodes and caches the file, which keeps that work out of
        // the decode timings.
        ByteSource source(file());
        gif.LoadFromStream(source);
        if (gif.Images()[0].Data != pixels()) {
            std::fprintf(stderr, "the decoded picture differs from the encoded one\n");
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nGIF 1920x1080 8-bit screen picture, %zu bytes as written\n", file().size());
    // These ratios come from separate rounds after the registered benchmarks, so a benchmark
    // filter does not leave them out. The goal is only printed; missing it does not change the
    // exit code.
    std::printf("encode time ratio Kapturix / giflib EGifPutLine: %.2f (goal <= 1.0)\n",
                interleavedRatio(encodeWithKapturix, encodeWithGiflib));
    std::printf("decode time ratio Kapturix / giflib DGifSlurp:   %.2f (goal <= 1.0)\n",
                interleavedRatio(decodeWithKapturix, decodeWithGiflib));
    benchmark::Shutdown();
    return 0;
}
