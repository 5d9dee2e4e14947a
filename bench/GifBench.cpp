// Speed of the GIF writer and reader on 1920 × 1080 screen pictures, against giflib: a synthetic
// one and a real-looking desktop drawn by ImageMagick.
#include "bench/DesktopPicture.h"
#include "files/GIFImage.h"
#include "tests/support/GiflibMemory.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace kapturix;
using namespace kapturix::files;

namespace {

// Encodes and decodes the same 8-bit pictures with TGIFImage and with giflib, all in memory, and
// reports the speeds and the ratios between them. Each GifCase carries its pixels, its palette and
// a file written by encodeWithKapturix, which both decoders read. main builds the cases, checks
// that they decode back to their pixels, registers four benchmarks for each, runs them and then
// prints the ratios. The registered benchmarks hold references to the cases, so these must outlive
// the run.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A desktop-like 8-bit picture: flat backgrounds, windows with title bars, lines of text,
// a dithered photo and a gradient, in the index range of a 256-colour halftone palette.
std::vector<uint8_t> screenPicture() {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight, 180);
    uint32_t seed = 12345;
    auto random = [&] {
        // The fixed start value gives the same picture on every run. The shift drops the low bits,
        // which repeat after short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Clips at the right and bottom edges only; x0 and y0 must not be negative, and x0 must lie
    // inside the picture.
    auto fill = [&](int x0, int y0, int w, int h, uint8_t v) {
        for (int y = y0; y < y0 + h && y < kHeight; ++y)
            std::memset(&p[size_t(y) * kWidth + size_t(x0)], v, size_t(std::min(w, kWidth - x0)));
    };
    struct Window {
        int x, y, w, h;
    } windows[] = {{60, 40, 900, 700}, {700, 200, 1100, 760}, {100, 600, 640, 420}};
    for (const Window& w : windows) {
        fill(w.x, w.y, w.w, w.h, 215);                               // white client area
        fill(w.x, w.y, w.w, 28, 18);                                 // title bar
        for (int line = w.y + 40; line + 12 < w.y + w.h; line += 18) // text
            for (int x = w.x + 10; x < w.x + w.w - 40; x += 7) {
                // About one cell in nine becomes a word gap: 14 here plus the loop's own 7 skip 21
                // pixels. Other cells get a 5 × 11 glyph with about a third of its pixels black.
                // These writes are not clipped, so the windows must lie inside the picture.
                if (random() % 9 == 0) {
                    x += 14;
                    continue;
                }
                for (int gy = 0; gy < 11; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if (random() % 3 == 0)
                            p[size_t(line + gy) * kWidth + size_t(x + gx)] = 0;
            }
    }
    // Blocks of 9 × 13 pixels share a base and the noise adds 0 to 5. The largest index is 35 * 6
    // + 5 = 215, the last one of the colour cube.
    for (int y = 780; y < 1060; ++y) // a photo
        for (int x = 1200; x < 1700; ++x)
            p[size_t(y) * kWidth + size_t(x)] = uint8_t(((x / 9 + y / 13) % 36) * 6 + random() % 6);
    // Runs through the grey entries from 216 at the left to 216 + 39 = 255 at the right.
    // Multiplying before dividing matters, as x / kWidth alone would be 0. It also covers the
    // photo's last 20 rows.
    for (int y = 1040; y < kHeight; ++y) // a task bar gradient
        for (int x = 0; x < kWidth; ++x)
            p[size_t(y) * kWidth + size_t(x)] = uint8_t(216 + x * 40 / kWidth);
    return p;
}

std::vector<TGIFColor> halftoneLikePalette() {
    std::vector<TGIFColor> palette;
    // Entry 36 * r + 6 * g + b holds the colour, so index 0 is black and 215 is white. The 216
    // cube colours and the 40 greys after them fill all 256 entries.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(TGIFColor{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)});
    for (int i = 0; i < 40; ++i)
        palette.push_back(TGIFColor{uint8_t(i * 6), uint8_t(i * 6), uint8_t(i * 6)});
    return palette;
}

// One picture to encode and decode: 8-bit indexes, top row first, and their colour table.
struct GifCase {
    const char* name;
    int width;
    int height;
    // Rows follow each other without padding: sourceOf gives the width as the stride, and
    // encodeWithGiflib steps by it too.
    std::vector<uint8_t> pixels;
    std::vector<TGIFColor> palette;
    std::vector<uint8_t> file; // as our writer writes it
};

TGIFSourceBitmap sourceOf(const GifCase& c) {
    TGIFSourceBitmap b;
    b.Width = c.width;
    b.Height = c.height;
    b.BitsPerPixel = 8;
    // Only a pointer into the case's pixels is handed over, so c must stay alive and unchanged
    // while the result is in use.
    b.Bits = c.pixels.data();
    b.Stride = c.width;
    b.ColorTable = c.palette;
    b.UsedColors = int(c.palette.size());
    return b;
}

std::vector<uint8_t> encodeWithKapturix(const GifCase& c) {
    TGIFImage gif;
    gif.Assign(sourceOf(c));
    VectorByteSink sink;
    gif.SaveToStream(sink);
    return std::move(sink.bytes());
}

// giflib passes the pointer given to EGifOpen back as UserData. Returning less than count would
// tell it that the write failed.
int writeToMemory(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

std::vector<uint8_t> encodeWithGiflib(const GifCase& c) {
    std::vector<GifColorType> colors;
    for (const TGIFColor& color : c.palette)
        colors.push_back(GifColorType{color.Red, color.Green, color.Blue});
    // GifMakeMapObject accepts only a power of two as the number of colours, so a shorter palette
    // is filled up with black.
    colors.resize(256, GifColorType{0, 0, 0});
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToMemory, &error);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    // The screen gets no global colour table; the palette goes into the image's local table with
    // the next call.
    EGifPutScreenDesc(gif, c.width, c.height, 8, 0, nullptr);
    EGifPutImageDesc(gif, 0, 0, c.width, c.height, false, map);
    // EGifPutLine takes a non-const row because it masks the indexes to the colour depth. With 256
    // colours that leaves each byte as it is, so the shared case does not change between rounds.
    auto* rows = const_cast<GifPixelType*>(c.pixels.data());
    for (int y = 0; y < c.height; ++y)
        EGifPutLine(gif, rows + size_t(y) * size_t(c.width), c.width);
    // Closing writes the end of the file, so out is complete only after this call. giflib made its
    // own copy of the map, which is why the map is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

using kapturix::test::MemoryReader;
using kapturix::test::readFromMemory;

size_t decodeWithKapturix(const GifCase& c) {
    TGIFImage gif;
    ByteSource source(c.file);
    gif.LoadFromStream(source);
    return gif.Images()[0].Data.size();
}

size_t decodeWithGiflib(const GifCase& c) {
    // giflib keeps this address for its read callback, so reader has to live until the file is
    // closed.
    MemoryReader reader{&c.file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    DGifSlurp(gif);
    // Taken before DGifCloseFile, which frees SavedImages.
    size_t size =
        size_t(gif->SavedImages[0].ImageDesc.Width) * gif->SavedImages[0].ImageDesc.Height;
    DGifCloseFile(gif, &error);
    return size;
}

GifCase syntheticCase() {
    GifCase c{"synthetic screen picture", kWidth, kHeight, screenPicture(),
              halftoneLikePalette(),      {}};
    // The encoder reads the other fields of c, so the file can only be made once these are filled
    // in.
    c.file = encodeWithKapturix(c);
    return c;
}

// The real-looking desktop as the program saves it as GIF: converted to the 8-bit halftone
// colours by the picture model.
std::optional<GifCase> desktopCase() {
    std::optional<Picture> drawn = kapturix::bench::realDesktopPicture(kWidth, kHeight);
    if (!drawn)
        return std::nullopt;
    const Picture eight = drawn->converted(PixelFormat::Bits8);
    GifCase c{"real-looking desktop picture", kWidth, kHeight, {}, {}, {}};
    c.pixels.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&c.pixels[size_t(y) * kWidth], eight.row(y), kWidth);
    // The palette keeps its order, since the copied pixels are indexes into it. It may have fewer
    // than 256 entries.
    for (std::size_t i = 0; i < eight.palette().size(); ++i) {
        const Color color = eight.palette()[i];
        c.palette.push_back(TGIFColor{colorRed(color), colorGreen(color), colorBlue(color)});
    }
    c.file = encodeWithKapturix(c);
    return c;
}

// The median over many rounds of (our time / their time), each round running both once, so
// that a machine busy with other work slows both sides alike.
template <class Ours, class Theirs> double interleavedRatio(Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    // A slow spell that hits one round spoils one ratio, and the median ignores it. The count is
    // odd, so the middle element, 15 after sorting, is the true median.
    std::vector<double> ratios;
    for (int round = 0; round < 31; ++round) {
        auto t0 = Clock::now();
        // DoNotOptimize keeps the compiler from dropping work whose result is unused. The result
        // is destroyed before the next clock reading, so freeing it counts towards its own side.
        benchmark::DoNotOptimize(ours());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(theirs());
        auto t2 = Clock::now();
        // Below 1 means that ours is faster: 4 ms against 8 ms gives 0.5.
        ratios.push_back(std::chrono::duration<double>(t1 - t0).count() /
                         std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void registerCase(const GifCase& c, const std::string& tag) {
    // The lambdas run only later, inside RunSpecifiedBenchmarks, and capture c by reference; a
    // temporary case would be gone by then.
    benchmark::RegisterBenchmark(("BM_EncodeKapturix/" + tag).c_str(),
                                 [&c](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(encodeWithKapturix(c));
                                     state.counters["bytes"] = double(c.file.size());
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_EncodeGiflib/" + tag).c_str(), [&c](benchmark::State& state) {
        // The case stores no giflib file, so the size comes from the last round and is reported
        // after the timed loop.
        size_t size = 0;
        for (auto _ : state) {
            auto out = encodeWithGiflib(c);
            size = out.size();
            benchmark::DoNotOptimize(out);
        }
        state.counters["bytes"] = double(size);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DecodeKapturix/" + tag).c_str(),
                                 [&c](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(decodeWithKapturix(c));
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DecodeGiflib/" + tag).c_str(), [&c](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(decodeWithGiflib(c));
    })->Unit(benchmark::kMillisecond);
}

// The two decoders must agree before their speeds mean anything.
bool decodesBack(const GifCase& c) {
    TGIFImage gif;
    ByteSource source(c.file);
    gif.LoadFromStream(source);
    // Compares length and content, so a single wrong index fails the case.
    if (gif.Images()[0].Data != c.pixels) {
        std::fprintf(stderr, "the decoded %s differs from the encoded one\n", c.name);
        return false;
    }
    return true;
}

void printRatios(const GifCase& c) {
    std::printf("\nGIF %dx%d 8-bit %s, %zu bytes as written\n", c.width, c.height, c.name,
                c.file.size());
    // The goals are only printed; missing one does not change the exit code.
    std::printf("encode time ratio Kapturix / giflib EGifPutLine: %.2f (goal <= 0.8)\n",
                interleavedRatio([&c] { return encodeWithKapturix(c); },
                                 [&c] { return encodeWithGiflib(c); }));
    std::printf("decode time ratio Kapturix / giflib DGifSlurp:   %.2f (goal <= 0.5)\n",
                interleavedRatio([&c] { return decodeWithKapturix(c); },
                                 [&c] { return decodeWithGiflib(c); }));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const GifCase synthetic = syntheticCase();
    const std::optional<GifCase> desktop = desktopCase();
    // Runs before anything is measured: a case that does not decode back ends the program with 1.
    // Without a desktop picture the synthetic case runs alone.
    if (!decodesBack(synthetic) || (desktop && !decodesBack(*desktop)))
        return 1;
    registerCase(synthetic, "synthetic");
    if (desktop)
        registerCase(*desktop, "desktop");
    benchmark::RunSpecifiedBenchmarks();
    // The ratios come from their own timing rounds, so they are printed even when a filter on the
    // command line selects no benchmark.
    printRatios(synthetic);
    if (desktop)
        printRatios(*desktop);
    benchmark::Shutdown();
    return 0;
}
