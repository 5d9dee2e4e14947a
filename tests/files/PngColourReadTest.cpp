// Tests of the whole-file reader of PNG colour rows: filters, areas, damaged files, other kinds.
// left to libpng.
#include "files/PNGColourRead.h"

#include "tests/files/PngTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <string>

namespace kapturix::files::test {
namespace {

const std::string kFixtures = KAPTURIX_PNG_FIXTURES;

void appendBigEndian(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void appendChunk(Bytes& file, const char* type, const Bytes& data) {
    appendBigEndian(file, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    appendBigEndian(file, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

int paethOf(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG file of `samples` (red, green, blue[, alpha] rows), row y filtered with filter y % 5,
// its compressed rows split over `idatChunks` chunks.
Bytes colourPng(int width, int height, bool alpha, const Bytes& samples, int idatChunks = 3) {
    const size_t bpp = alpha ? 4 : 3;
    const size_t length = size_t(width) * bpp;
    Bytes filtered;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = samples.data() + size_t(y) * length;
        const uint8_t* prior = y > 0 ? row - length : nullptr;
        const int filter = y % 5;
        filtered.push_back(uint8_t(filter));
        for (size_t i = 0; i < length; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior ? prior[i] : 0;
            const int c = prior && i >= bpp ? prior[i - bpp] : 0;
            const int predicted[] = {0, a, b, (a + b) / 2, paethOf(a, b, c)};
            filtered.push_back(uint8_t(row[i] - predicted[filter]));
        }
    }
    uLongf packedSize = compressBound(uLong(filtered.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), 6),
              Z_OK);
    packed.resize(packedSize);

    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
    appendChunk(file, "IHDR", header);
    appendChunk(file, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
    const size_t part = packed.size() / size_t(idatChunks) + 1;
    for (size_t at = 0; at < packed.size(); at += part)
        appendChunk(file, "IDAT",
                    Bytes(packed.begin() + long(at),
                          packed.begin() + long(std::min(packed.size(), at + part))));
    appendChunk(file, "IEND", {});
    return file;
}

// Samples that change from pixel to pixel and row to row, every filter predicting badly.
Bytes scrambledSamples(int width, int height, bool alpha) {
    Bytes samples(size_t(width) * size_t(height) * (alpha ? 4 : 3));
    uint32_t value = 0x9E3779B9u;
    for (uint8_t& s : samples) {
        value = value * 1664525u + 1013904223u;
        s = uint8_t(value >> 24);
    }
    return samples;
}

// The pixels of `area` of the samples as blue, green, red, 0: what a display picture holds.
::testing::AssertionResult holdsArea(const Picture& picture, const Bytes& samples, int width,
                                     bool alpha, const PictureRect& area) {
    const size_t bpp = alpha ? 4 : 3;
    if (picture.width() != area.width || picture.height() != area.height)
        return ::testing::AssertionFailure()
               << "size " << picture.width() << " x " << picture.height();
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const uint8_t* in =
                samples.data() +
                (size_t(area.top + y) * size_t(width) + size_t(area.left + x)) * bpp;
            const uint8_t* out = picture.row(y) + 4 * x;
            if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0] || out[3] != 0)
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
        }
    return ::testing::AssertionSuccess();
}

TEST(PngColourRead, EveryRowFilterOfRgbAndRgbaRowsGivesTheStoredColours) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const int width = 37, height = 23; // every filter on rows after the first and on it
        const Bytes samples = scrambledSamples(width, height, alpha);
        const Bytes file = colourPng(width, height, alpha, samples);
        const std::optional<ColourPngHeader> header = colourPngHeader(file.data(), file.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, width);
        EXPECT_EQ(header->height, height);
        EXPECT_EQ(header->alpha, alpha);

        const Picture whole = readColourPngArea(file.data(), file.size(), {0, 0, width, height});
        EXPECT_EQ(whole.format(), PixelFormat::Display);
        EXPECT_TRUE(holdsArea(whole, samples, width, alpha, {0, 0, width, height}));
        // A part: only its pixels, from rows that depend on the ones above.
        const PictureRect part{5, 9, 17, 11};
        EXPECT_TRUE(holdsArea(readColourPngArea(file.data(), file.size(), part), samples, width,
                              alpha, part));
        EXPECT_THROW(readColourPngArea(file.data(), file.size(), {30, 0, 8, 1}), EPNG);
        EXPECT_THROW(readColourPngArea(file.data(), file.size(), {0, 0, 0, 5}), EPNG);
    }
}

TEST(PngColourRead, FilesOfOtherProgramsGiveWhatLibpngReads) {
    // An RGB file of ImageMagick's: the same colours as the general reader's.
    const Bytes rgb = readWholeFile(kFixtures + "/im-rgb.png");
    ASSERT_TRUE(colourPngHeader(rgb.data(), rgb.size()));
    const Picture expected = loadedPng(rgb);
    const Picture mine =
        readColourPngArea(rgb.data(), rgb.size(), {0, 0, expected.width(), expected.height()});
    EXPECT_EQ(mine.converted(PixelFormat::Bits24), expected);

    // The other kinds are left to the general reader.
    for (const char* other : {"im-palette", "im-grey", "im-rgb16", "im-rgba16", "im-interlaced",
                              "pil-grey-alpha", "pil-rgb-trns"}) {
        SCOPED_TRACE(other);
        const Bytes file = readWholeFile(kFixtures + "/" + other + ".png");
        EXPECT_FALSE(colourPngHeader(file.data(), file.size()));
        EXPECT_THROW(readColourPngArea(file.data(), file.size(), {0, 0, 1, 1}), EPNG);
    }
}

TEST(PngColourRead, DamagedFilesFailAndNothingIsReadPastTheData) {
    const int width = 16, height = 9;
    const Bytes samples = scrambledSamples(width, height, true);
    const Bytes good = colourPng(width, height, true, samples, 1);
    const PictureRect whole{0, 0, width, height};
    ASSERT_NO_THROW(readColourPngArea(good.data(), good.size(), whole));

    auto fails = [&](const Bytes& file) {
        EXPECT_THROW(readColourPngArea(file.data(), file.size(), whole), EPNG);
    };
    Bytes notPng = good;
    notPng[1] = 'X';
    fails(notPng);
    EXPECT_THROW(colourPngHeader(notPng.data(), notPng.size()), EPNG);
    // A flipped bit in the compressed rows: the chunk's checksum.
    Bytes flipped = good;
    flipped[good.size() - 12 - 20] ^= 0x10;
    fails(flipped);
    // Cut short anywhere: in the header, in the rows, before IEND.
    for (size_t cut : {size_t(20), good.size() / 2, good.size() - 13})
        fails(Bytes(good.begin(), good.begin() + long(cut)));
    // Too few and too many rows in a well-formed stream.
    const Bytes fewer = colourPng(width, height - 1, true, samples, 1);
    Bytes tooFew = good;
    // The IHDR of the taller picture over the shorter one's rows.
    tooFew.assign(good.begin(), good.begin() + 33);
    tooFew.insert(tooFew.end(), fewer.begin() + 33, fewer.end());
    fails(tooFew);
    const Bytes taller =
        colourPng(width, height + 1, true, scrambledSamples(width, height + 1, true), 1);
    Bytes tooMany(good.begin(), good.begin() + 33);
    tooMany.insert(tooMany.end(), taller.begin() + 33, taller.end());
    fails(tooMany);
    // An unknown row filter.
    Bytes filtered;
    for (int y = 0; y < height; ++y) {
        filtered.push_back(y == 4 ? 5 : 0);
        filtered.insert(filtered.end(), samples.begin() + long(size_t(y) * width * 4),
                        samples.begin() + long(size_t(y + 1) * width * 4));
    }
    uLongf packedSize = compressBound(uLong(filtered.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), 6),
              Z_OK);
    packed.resize(packedSize);
    Bytes badFilter(good.begin(), good.begin() + 33);
    appendChunk(badFilter, "IDAT", packed);
    appendChunk(badFilter, "IEND", {});
    fails(badFilter);
}

} // namespace
} // namespace kapturix::files::test
