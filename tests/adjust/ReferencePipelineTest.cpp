// The fused rebuild against the rebuild run step by step over a whole 24-bit buffer.
#include "adjust/Pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kapturix {
namespace {

// round(n / d) with halves to even, by comparing the distances to both neighbours.
long long referenceRound(long long n, long long d) {
    // C++ division truncates towards zero, so a negative n with a remainder comes out one too
    // high; the correction below turns it into the floor. For n = -7 and d = 2, low goes from -3
    // to -4. The divisor must be positive, as it is at both calls.
    long long low = n / d;
    if (low * d > n) {
        --low;
    }
    const long long toLow = n - low * d;
    const long long toHigh = (low + 1) * d - n;
    if (toLow != toHigh) {
        return toLow < toHigh ? low : low + 1;
    }
    // Only an exact tie gets here. low % 2 is -1 for a negative odd number, so the comparison with
    // 0 works for both signs: 5 / 2 gives 2, 7 / 2 gives 4, -7 / 2 gives -4.
    return low % 2 == 0 ? low : low + 1;
}

int clamp255(long long v) {
    return int(std::min<long long>(255, std::max<long long>(0, v)));
}

// The steps one after another, each over the whole picture, with the picture operations.
Picture referenceBuild(const Picture& source, const BuildParameters& bp, const RebuildOptions& o) {
    // Without a frame f is 0, whatever frameSize holds, and the outline loop below does nothing.
    // The build parameters give the size inside the frame: 97 x 3 with a frame of 2 becomes 101 x
    // 7.
    const int f = o.framed ? o.frameSize : 0;
    Picture build(bp.width + 2 * f, bp.height + 2 * f, bp.colorDepth);
    build.stretchDraw({f, f, bp.width, bp.height}, source);
    // The frame is drawn before the channel steps and passes through all of them. Starting white,
    // it is turned black again by the inversion.
    const Color frameColor = o.inverted ? kWhite : kBlack;
    // Outlines one pixel wide, each one pixel further in and two pixels smaller both ways than the
    // one before.
    for (int i = 1; i <= f; ++i) {
        build.drawOutline({i - 1, i - 1, build.width() - 2 * (i - 1), build.height() - 2 * (i - 1)},
                          frameColor);
    }
    const int w = build.width();
    const int h = build.height();
    // Rows follow each other without padding, so i % 3 is the channel for the whole buffer: 0
    // blue, 1 green, 2 red. Row padding would shift the channels from the second row on.
    std::vector<std::uint8_t> buffer(std::size_t(w) * std::size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        // The picture already has the target colour depth here, so the steps work on reduced
        // colours, not on those of the source.
        build.readRow24(y, &buffer[std::size_t(y) * std::size_t(w) * 3]);
    }
    // The result is cut to a byte, so each step must return 0 to 255 itself; 256 would become 0.
    auto eachChannel = [&](auto fn) {
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            buffer[i] = std::uint8_t(fn(int(buffer[i]), int(i % 3)));
        }
    };
    // Masks come first, so a channel switched off is 0 only at this point. With brightness 20 and
    // contrast -30 a masked red goes 0, 20, then 40 (-107 × 127 / 157 rounds to -87, plus 127).
    if (!(o.red && o.green && o.blue)) {
        eachChannel([&](int v, int c) {
            const bool keep = c == 0 ? o.blue : (c == 1 ? o.green : o.red);
            return keep ? v : 0;
        });
    }
    if (o.brightnessEnabled && o.brightness > 0) {
        eachChannel([&](int v, int) { return std::min(255, v + o.brightness); });
    }
    // Darkening takes off one less than the setting says: -1 changes nothing, -40 subtracts 39 and
    // -127 subtracts 126.
    if (o.brightnessEnabled && o.brightness < 0) {
        eachChannel([&](int v, int) { return std::max(0, v - (-o.brightness - 1)); });
    }
    if (o.contrastEnabled && o.contrast > 0) {
        // f × (v − 127) with f = (127 + p) / 127
        eachChannel([&](int v, int) {
            // The distance to 127 is rounded before 127 is added back. At contrast 127 the factor
            // is 2, so 200 becomes 273 and is held at 255, while 0 becomes -127 and is held at 0.
            return clamp255(referenceRound((127LL + o.contrast) * (v - 127), 127) + 127);
        });
    }
    if (o.contrastEnabled && o.contrast < 0) {
        // (v − 127) / f with f = (127 + |p|) / 127
        eachChannel([&](int v, int) {
            // At contrast -127 the divisor is 254 and halves fall exactly between two values: v =
            // 0 gives -63.5, which goes to -64 and ends as 63; v = 254 gives 63.5, which goes to
            // 64 and ends as 191.
            return clamp255(referenceRound(127LL * (v - 127), 127LL - o.contrast) + 127);
        });
    }
    // Inversion can't trade places with contrast, which turns around 127 and not 127.5. At
    // contrast 127 a value of 127 stays 127 and inverts to 128; inverted first, it would become
    // 128 and then 129.
    if (o.inverted) {
        eachChannel([](int v, int) { return 255 - v; });
    }
    if (o.grayed) {
        for (std::size_t i = 0; i < buffer.size(); i += 3) {
            // The weights add up to 102, not 100, so greys get slightly lighter (100 becomes 102)
            // and white would reach 260 without the limit.
            const int level =
                std::min(255, (36 * buffer[i + 2] + 50 * buffer[i + 1] + 16 * buffer[i]) / 100);
            buffer[i] = buffer[i + 1] = buffer[i + 2] = std::uint8_t(level);
        }
    }
    if (o.colorSwap) {
        for (std::size_t i = 0; i < buffer.size(); i += 3) {
            const Color original = rgbColor(buffer[i + 2], buffer[i + 1], buffer[i]);
            Color now = original;
            if (original == (o.color1 & 0xFFFFFF)) {
                now = o.color2;
            }
            // Both tests look at the original colour, not at the result so far; otherwise a pixel
            // of color1 would turn into color2 and straight back. The swap sees colours after all
            // steps above, greying included.
            if (original == (o.color2 & 0xFFFFFF)) {
                now = o.color1;
            }
            buffer[i] = colorBlue(now);
            buffer[i + 1] = colorGreen(now);
            buffer[i + 2] = colorRed(now);
        }
    }
    for (int y = 0; y < h; ++y) {
        // Writing the row reduces the colours to the target depth a second time, now after the
        // steps.
        build.writeRow24(y, &buffer[std::size_t(y) * std::size_t(w) * 3]);
    }
    if (o.mirrored) {
        build.mirrorHorizontally();
    }
    return build;
}

// Every channel value in every channel, in several mixes, plus the two swap colours.
Picture everyValue() {
    Picture p(256, 5, PixelFormat::Bits32);
    for (int v = 0; v < 256; ++v) {
        const auto b = std::uint8_t(v);
        p.setPixel(v, 0, rgbColor(b, b, b));
        // The casts wrap modulo 256. The factors 7, 13 and 5 used in these rows are odd, so each
        // product still takes every byte value exactly once across the row, in a different order
        // from v.
        p.setPixel(v, 1, rgbColor(b, 0, std::uint8_t(255 - v)));
        p.setPixel(v, 2, rgbColor(std::uint8_t(255 - v), b, std::uint8_t(v * 7)));
        p.setPixel(v, 3, rgbColor(std::uint8_t(v * 13), std::uint8_t(v * 5 + 3), b));
        // These are the colours the "swap" combinations exchange, in alternate columns, so both
        // directions of the swap occur.
        p.setPixel(v, 4, v % 2 ? rgbColor(12, 34, 56) : rgbColor(200, 100, 0));
    }
    return p;
}

struct Combination {
    std::string name;
    RebuildOptions options;
};

std::vector<Combination> combinations() {
    std::vector<Combination> all;
    // Each combination starts from fresh default options, so a change names only what differs and
    // nothing carries over from the one before.
    auto add = [&](std::string name, auto change) {
        RebuildOptions o;
        change(o);
        all.push_back({std::move(name), o});
    };
    add("nothing", [](RebuildOptions&) {});
    // The ends of the range and the smallest steps on both sides of 0; -1 is the setting that
    // subtracts nothing.
    for (int p : {-127, -64, -1, 1, 37, 127}) {
        add("brightness " + std::to_string(p), [p](RebuildOptions& o) { o.brightness = p; });
    }
    for (int p : {-127, -119, -50, -1, 1, 50, 126, 127}) {
        add("contrast " + std::to_string(p), [p](RebuildOptions& o) { o.contrast = p; });
    }
    add("mirrored", [](RebuildOptions& o) { o.mirrored = true; });
    add("framed", [](RebuildOptions& o) {
        o.framed = true;
        o.frameSize = 2;
    });
    add("swap, mirrored", [](RebuildOptions& o) {
        o.colorSwap = true;
        o.color1 = rgbColor(12, 34, 56);
        o.color2 = rgbColor(200, 100, 0);
        o.mirrored = true;
    });
    add("grey, inverted, framed, mirrored",
        [](RebuildOptions& o) { o.grayed = o.inverted = o.mirrored = o.framed = true; });
    add("masks", [](RebuildOptions& o) { o.green = false; });
    add("masks red and blue", [](RebuildOptions& o) { o.red = o.blue = false; });
    add("inverted", [](RebuildOptions& o) { o.inverted = true; });
    add("grey", [](RebuildOptions& o) { o.grayed = true; });
    add("swap", [](RebuildOptions& o) {
        o.colorSwap = true;
        o.color1 = rgbColor(12, 34, 56);
        o.color2 = rgbColor(200, 100, 0);
    });
    add("everything", [](RebuildOptions& o) {
        o.framed = true;
        o.frameSize = 3;
        o.blue = false;
        o.brightness = -40;
        o.contrast = 90;
        o.inverted = true;
        o.grayed = true;
        o.colorSwap = true;
        // Both swap colours are greys because greying runs first and leaves no other colours to
        // match.
        o.color1 = kWhite;
        o.color2 = rgbColor(80, 80, 80);
        o.mirrored = true;
    });
    add("black and white", [](RebuildOptions& o) {
        o.brightness = 100;
        o.contrast = -100;
        // Both settings are far from 0 but switched off, so neither may leave a trace in the
        // result.
        o.brightnessEnabled = o.contrastEnabled = false;
        o.grayed = true;
        o.framed = true;
    });
    add("all on, enabled", [](RebuildOptions& o) {
        o.framed = true;
        o.frameSize = 10;
        o.red = false;
        o.brightness = 20;
        o.contrast = -30;
        o.grayed = true;
        o.colorSwap = true;
        o.mirrored = true;
    });
    return all;
}

const PixelFormat kDepths[] = {PixelFormat::Display, PixelFormat::Bits1,  PixelFormat::Bits4,
                               PixelFormat::Bits8,   PixelFormat::Bits15, PixelFormat::Bits16,
                               PixelFormat::Bits24,  PixelFormat::Bits32};

// Source pictures of every format the fast paths tell apart, all from everyValue().
std::vector<Picture> sourcesOfEveryFormat() {
    std::vector<Picture> sources = {everyValue(), everyValue().converted(PixelFormat::Display)};
    for (PixelFormat f : {PixelFormat::Bits24, PixelFormat::Bits16, PixelFormat::Bits15,
                          PixelFormat::Bits8, PixelFormat::Bits4, PixelFormat::Bits1}) {
        sources.push_back(everyValue().converted(f));
    }
    // Bits outside the channels set, as some servers and files leave them: a build never
    // passes them on, even where it changes nothing else.
    Picture padded = everyValue();
    // Five bits for each channel leave the top bit of a 16-bit pixel unused. It sits in the second
    // byte, as the low byte comes first.
    Picture topBit = everyValue().converted(PixelFormat::Bits15);
    for (int y = 0; y < padded.height(); ++y) {
        // Only every third pixel is marked, so pixels with and without stray bits stand side by
        // side in one row.
        for (int x = 0; x < padded.width(); x += 3) {
            padded.row(y)[std::size_t(x) * 4 + 3] = std::uint8_t(0xA5 + x);
            topBit.row(y)[std::size_t(x) * 2 + 1] |= 0x80;
        }
    }
    sources.push_back(padded);
    sources.push_back(topBit);
    return sources;
}

// The same size (rows read as they are), narrower and wider (stretched), one pixel wide
// (the last pixel of a row is every pixel) and an odd width (half-filled bytes at 1 and 4 bits).
const std::pair<int, int> kSizes[] = {{256, 5}, {300, 11}, {97, 2}, {1, 3}, {255, 4}};

::testing::AssertionResult fusedEqualsReference(const Picture& source, const Combination& c,
                                                const BuildParameters& bp) {
    const Picture fused = buildPicture(source, bp, c.options);
    const Picture reference = referenceBuild(source, bp, c.options);
    if (fused == reference) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << c.name << ", source format " << formatCode(source.format()) << " ("
           << source.bitsPerPixel() << " bits), depth " << formatCode(bp.colorDepth) << ", "
           << bp.width << " x " << bp.height;
}

// Ten sources, 27 combinations, eight depths and five sizes make 10800 comparisons. ASSERT ends
// the test at the first difference instead of reporting thousands.
TEST(ReferencePipeline, FusedRebuildEqualsTheStepByStepRebuild) {
    for (const Picture& source : sourcesOfEveryFormat()) {
        for (const Combination& c : combinations()) {
            for (PixelFormat depth : kDepths) {
                for (auto [w, h] : kSizes) {
                    ASSERT_TRUE(fusedEqualsReference(source, c, {w, h, depth}));
                }
            }
        }
    }
}

TEST(ReferencePipeline, FusedRebuildEqualsTheStepByStepRebuildOnEveryDisplayLayout) {
    struct Layout {
        const char* name;
        DisplayFormat format;
    };
    const Layout layouts[] = {
        {"16 bits 5-6-5", {16, layoutOf16Bit()}},
        {"15 bits 5-5-5", {15, layoutOf15Bit()}},
        {"24 bits packed", {24, layoutOf24Bit()}},
        {"32 bits, red lowest", {24, {32, 0x0000FF, 0x00FF00, 0xFF0000}}},
        {"16 bits, blue highest", {16, {16, 0x001F, 0x07E0, 0xF800}}},
    };
    // The display format is shared by the whole program, so it is kept here and put back at the
    // end. The checks in between use EXPECT, since a failing ASSERT would return before the format
    // is restored.
    const DisplayFormat before = displayFormat();
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        setDisplayFormat(layout.format);
        // The sources are made anew for each layout, after it is set, because a Display picture
        // depends on the display format.
        const Picture sources[] = {everyValue(), everyValue().converted(PixelFormat::Display),
                                   everyValue().converted(PixelFormat::Bits8)};
        for (const Picture& source : sources) {
            for (const Combination& c : combinations()) {
                for (PixelFormat depth :
                     {PixelFormat::Display, PixelFormat::Bits8, PixelFormat::Bits24}) {
                    EXPECT_TRUE(fusedEqualsReference(source, c, {97, 3, depth}));
                    EXPECT_TRUE(fusedEqualsReference(source, c, {256, 5, depth}));
                }
            }
        }
    }
    setDisplayFormat(before);
}

TEST(ReferencePipeline, FrameAloneAndEmptySourcesEqualTheStepByStepRebuild) {
    RebuildOptions framed;
    framed.framed = true;
    framed.frameSize = 3;
    framed.mirrored = true;
    const Combination c{"framed, mirrored", framed};
    const Picture empty;
    for (PixelFormat depth : kDepths) {
        // With a frame of 3 the result is still 6 x 10 pixels, all of them frame; without inner
        // rows it is 11 x 6.
        EXPECT_TRUE(fusedEqualsReference(everyValue(), c, {0, 4, depth})) << "no inner columns";
        EXPECT_TRUE(fusedEqualsReference(everyValue(), c, {5, 0, depth})) << "no inner rows";
        EXPECT_TRUE(fusedEqualsReference(empty, c, {6, 4, depth})) << "an empty source";
    }
}

TEST(ReferencePipeline, ChannelTablesEqualTheStepsForEveryValue) {
    for (const Combination& c : combinations()) {
        const ChannelTables t = channelTables(c.options);
        // Column v holds the grey v. Size and format stay the same in the build, so neither
        // stretching nor colour reduction can alter the values.
        Picture row(256, 1, PixelFormat::Bits24);
        for (int v = 0; v < 256; ++v) {
            const auto b = std::uint8_t(v);
            row.setPixel(v, 0, rgbColor(b, b, b));
        }
        RebuildOptions perChannel = c.options;
        // Greying and swapping need all three channels of a pixel, and frame and mirroring move
        // pixels away from column v. A table for a single channel can express none of these, so
        // they are switched off for the comparison.
        perChannel.framed = perChannel.grayed = perChannel.colorSwap = perChannel.mirrored = false;
        const Picture reference = referenceBuild(row, {256, 1, PixelFormat::Bits24}, perChannel);
        for (int v = 0; v < 256; ++v) {
            const Color r = reference.pixel(v, 0);
            ASSERT_EQ(t.red[std::size_t(v)], colorRed(r)) << c.name << ", " << v;
            ASSERT_EQ(t.green[std::size_t(v)], colorGreen(r)) << c.name << ", " << v;
            ASSERT_EQ(t.blue[std::size_t(v)], colorBlue(r)) << c.name << ", " << v;
        }
    }
}

} // namespace
} // namespace kapturix
