// Bitmap files passing between this codec and ImageMagick with the same pixels.
#include "files/BMPFile.h"

#include "tests/files/BmpTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kapturix::files::test {
namespace {

using kapturix::test::runCapture;
using kapturix::test::TestEnvironment;
using kapturix::test::writeFile;

// The name is appended unchanged, so an empty name yields the bmp directory itself, which the last
// test here iterates over.
std::string fixture(const std::string& name) {
    return std::string(KAPTURIX_FIXTURES) + "/bmp/" + name;
}

// The largest difference of one channel between two pixel lists of the same length.
int largestDifference(const Bytes& a, const Bytes& b) {
    // Starting from 0 makes two empty lists count as equal. The loop stops at the shorter list and
    // ignores the rest of the longer one, so both callers assert equal sizes first.
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

TEST(BmpInterop, FilesImageMagickWroteLoadWithThePixelsItReports) {
    struct Case {
        const char* name;
        PixelFormat format;
    };
    const Case cases[] = {
        {"im-1bit", PixelFormat::Bits1},
        {"im-4bit", PixelFormat::Bits4},
        {"im-8bit", PixelFormat::Bits8},
        {"im-rle8", PixelFormat::Bits8},
        {"im-rle8-padded", PixelFormat::Bits8}, // 13 wide: each row encodes 3 padding pixels
        {"im-24bit", PixelFormat::Bits24},
        {"im-os2-4bit", PixelFormat::Bits4},
        {"im-v5-24bit", PixelFormat::Bits24},
        {"im-v5-565", PixelFormat::Bits16},
        {"im-v5-555", PixelFormat::Bits15},
        {"im-v5-1555", PixelFormat::Bits15},
        {"im-v5-32bit-alpha", PixelFormat::Bits32},
    };
    // The format is checked as well as the pixels, because a 5-5-5 file read as a deeper picture
    // could still show the right colours.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = readWholeFile(fixture(std::string(c.name) + ".bmp"));
        const Picture picture = readBitmapFile(ByteSource(file));
        EXPECT_EQ(picture.format(), c.format);
        const Bytes expected = readWholeFile(fixture("expected/" + std::string(c.name) + ".rgb"));
        const Bytes ours = rgbOf(picture);
        // A size mismatch has to end the test here, since largestDifference would compare only the
        // common part and could still return 0.
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_EQ(largestDifference(ours, expected), 0);
    }
}

TEST(BmpInterop, ImageMagickReadsOurFilesOfEveryDepthWithTheSamePixels) {
    TestEnvironment env;
    struct Case {
        const char* name;
        PixelFormat format;
    };
    const Case cases[] = {
        {"1bit", PixelFormat::Bits1},   {"4bit", PixelFormat::Bits4},
        {"8bit", PixelFormat::Bits8},   {"15bit", PixelFormat::Bits15},
        {"16bit", PixelFormat::Bits16}, {"24bit", PixelFormat::Bits24},
        {"32bit", PixelFormat::Bits32}, {"display", PixelFormat::Display},
    };
    const int width = 21;
    const int height = 9;
    // 21 x 9 pixels of three bytes make 567 bytes. The same noise feeds each case, and row y
    // starts at byte y * 63, so row 2 starts at 126.
    const Bytes noise = noiseBytes(size_t(width) * height * 3, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(width, height, c.format);
        // Three colours leave the 4-bit table short of its 16 entries, so ImageMagick also has to
        // cope with a partly filled table.
        if (c.format == PixelFormat::Bits4)
            picture.setPalette(Palette({rgbColor(9, 8, 7), rgbColor(200, 10, 90), kWhite}));
        for (int y = 0; y < height; ++y)
            picture.writeRow24(y, noise.data() + size_t(y) * width * 3);
        VectorByteSink sink;
        writeBitmapFile(picture, sink);
        const std::string path = env.tmpDir() + "/" + c.name + ".bmp";
        ASSERT_TRUE(writeFile(path, std::string(sink.bytes().begin(), sink.bytes().end())));
        // ImageMagick writes bare 8-bit RGB triples to standard output, with no header, so the
        // captured bytes line up with rgbOf.
        const Bytes decoded = runCapture({"convert", path, "-depth", "8", "rgb:-"});
        // The reference is the picture after writeRow24, not the noise, because shallow formats
        // cannot hold the noise exactly.
        const Bytes ours = rgbOf(picture);
        ASSERT_EQ(decoded.size(), ours.size());
        EXPECT_EQ(largestDifference(decoded, ours), 0);
    }
}

TEST(BmpInterop, EveryBitmapFixtureReads) {
    // They are the fuzz run's seeds as well: each must reach the pixels.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) {
        if (entry.path().extension() != ".bmp")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes file = readWholeFile(entry.path().string());
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a prefix test.
        if (entry.path().filename().string().rfind("fuzz-", 0) == 0) {
            // Inputs that once broke the reader only need to read or fail cleanly.
            try {
                // Only PictureFileError is accepted here; another exception type leaves the loop
                // and fails the test.
                readBitmapFile(ByteSource(file));
            } catch (const PictureFileError&) {
            }
            continue;
        }
        EXPECT_NO_THROW(readBitmapFile(ByteSource(file)));
        ++count;
    }
    // Without this an empty directory, or one with nothing but fuzz- files, would pass, as those
    // files skip the count.
    EXPECT_GT(count, 0);
}

} // namespace
} // namespace kapturix::files::test
