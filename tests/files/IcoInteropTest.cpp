// Icon files that ImageMagick wrote, bitmap and PNG images, loaded through Qt's PNG decoder.
#include "files/IconFile.h"

#include "tests/files/BmpTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kapturix::files::test {
namespace {

using files::decodePngWithQt;
using files::readIconFileWithPng;

Bytes fixture(const std::string& name) {
    return readWholeFile(std::string(KAPTURIX_FIXTURES) + "/ico/" + name);
}

TEST(IcoInterop, IconsImageMagickWroteLoadAtTheStandardSizeWithItsColours) {
    struct Case {
        const char* name;
        int imageSize; // of the image ImageMagick's colours are given for
    };
    const Case cases[] = {
        {"im-48-32-16", 32},     {"im-16", 16},      {"im-48", 48},
        {"im-16-4bit-mask", 16}, {"im-256-png", 32}, // the PNG one is given sampled to 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = readIconFileWithPng(ByteSource(fixture(std::string(c.name) + ".ico")));
        EXPECT_EQ(p.format(), PixelFormat::Display);
        ASSERT_EQ(p.width(), 32);
        ASSERT_EQ(p.height(), 32);
        const Bytes expected = fixture("expected/" + std::string(c.name) + ".rgb");
        ASSERT_EQ(expected.size(), size_t(c.imageSize * c.imageSize * 3));
        int largest = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const size_t sx = size_t((2 * x + 1) * c.imageSize / 64);
                const size_t sy = size_t((2 * y + 1) * c.imageSize / 64);
                const uint8_t* e = &expected[3 * (sy * size_t(c.imageSize) + sx)];
                const Color ours = p.pixel(x, y);
                largest =
                    std::max({largest, std::abs(colorRed(ours) - e[0]),
                              std::abs(colorGreen(ours) - e[1]), std::abs(colorBlue(ours) - e[2])});
            }
        // Blending over white rounds here and there a little differently.
        EXPECT_LE(largest, 1);
    }
}

TEST(IcoInterop, AnotherIconSizeTakesTheImageOfThatSize) {
    // The 48 x 48 image of the three-image file is the one the 48-only file holds.
    const Picture p = readIconFileWithPng(ByteSource(fixture("im-48-32-16.ico")), 48);
    ASSERT_EQ(p.width(), 48);
    const Bytes expected = fixture("expected/im-48.rgb");
    const Bytes ours = rgbOf(p);
    ASSERT_EQ(ours.size(), expected.size());
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::abs(int(ours[i]) - int(expected[i])));
    EXPECT_LE(largest, 1);
}

TEST(IcoInterop, ACursorFileFails) {
    EXPECT_THROW(readIconFileWithPng(ByteSource(fixture("cursor.cur"))), PictureFileError);
}

TEST(IcoInterop, QtDecodesThePngImageAndRefusesBrokenOnes) {
    const Bytes file = fixture("im-256-png.ico");
    const uint32_t offset = getU32(file, 6 + 12);
    const uint32_t size = getU32(file, 6 + 8);
    const RgbaImage image = decodePngWithQt(ByteSource(file.data() + offset, size));
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 256);
    EXPECT_EQ(image.pixels.size(), 256u * 256u * 4u);
    // A corner outside the round picture is transparent.
    EXPECT_EQ(image.pixels[3], 0);

    Bytes broken = file;
    broken.resize(offset + 40); // the PNG is cut after its signature and part of its header
    for (size_t i = 6 + 8; i < 6 + 12; ++i)
        broken[i] = 0;
    broken[6 + 8] = 40;
    EXPECT_TRUE(decodePngWithQt(ByteSource(broken.data() + offset, 40)).pixels.empty());
    EXPECT_THROW(readIconFileWithPng(ByteSource(broken)), PictureFileError);
}

TEST(IcoInterop, EveryIconFixtureReads) {
    // They are the fuzz run's seeds as well: each must reach the pixels.
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KAPTURIX_FIXTURES) + "/ico")) {
        if (entry.path().extension() != ".ico")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes file = readWholeFile(entry.path().string());
        if (entry.path().filename().string().rfind("fuzz-", 0) == 0) {
            // Inputs that once broke the reader only need to fail cleanly.
            EXPECT_THROW(readIconFileWithPng(ByteSource(file)), PictureFileError);
            continue;
        }
        EXPECT_NO_THROW(readIconFileWithPng(ByteSource(file)));
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
} // namespace kapturix::files::test
