// Tests that JPEG files pass between the JPEG picture, libjpeg-turbo's tools and ImageMagick
// with the same pixels.
#include "files/JPEGImage.h"

#include "tests/files/JpegTestSupport.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>

namespace kapturix::files::test {
namespace {

using kapturix::test::CommandResult;
using kapturix::test::runCommand;
using kapturix::test::TestEnvironment;

// The folder of the files written by other programs; names are appended with a slash in between.
const std::string kFixtures = KAPTURIX_JPEG_FIXTURES;

// Runs a peer program and returns its standard output; fails the test when it fails.
std::string peer(const std::vector<std::string>& argv) {
    // A program that hangs is given up after 60 seconds. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value, so after a failure the
    // caller goes on with whatever output there was.
    const CommandResult r = runCommand(argv, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return r.out;
}

Bytes fileBytes(const std::string& path) {
    // A file that cannot be read fails the test and gives empty bytes, so a caller that compares
    // two results should also check that they are not empty.
    auto content = kapturix::test::readFile(path);
    EXPECT_TRUE(content) << path;
    return content ? Bytes(content->begin(), content->end()) : Bytes();
}

// The bytes go through a std::string built from a range, which keeps zero bytes, so binary data
// arrives whole.
std::string writeTemp(const TestEnvironment& env, const std::string& name, const Bytes& bytes) {
    const std::string path = env.tmpDir() + "/" + name;
    EXPECT_TRUE(kapturix::test::writeFile(path, std::string(bytes.begin(), bytes.end())));
    return path;
}

// The picture as a binary PPM (red, green, blue per pixel).
Bytes ppmOf(const Picture& picture) {
    // For 160 x 90 the head is "P6", "160 90" and "255" on lines of their own; the samples start
    // right after the last line break.
    const std::string head = "P6\n" + std::to_string(picture.width()) + " " +
                             std::to_string(picture.height()) + "\n255\n";
    Bytes out(head.begin(), head.end());
    std::vector<uint8_t> bgr(size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        picture.readRow24(y, bgr.data());
        // The picture gives its rows as blue, green, red and PPM wants red, green, blue, so each
        // triple is written in reverse.
        for (size_t i = 0; i < bgr.size(); i += 3)
            out.insert(out.end(), {bgr[i + 2], bgr[i + 1], bgr[i]});
    }
    return out;
}

// A binary PPM (P6) or PGM (P5) with 8-bit samples as a 24-bit picture.
Picture pictureOfPnm(const std::string& pnm) {
    // Expects a header without comment lines. If it cannot be read, the sizes stay 0 and the check
    // of the magic reports it.
    std::istringstream in(pnm);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Takes exactly the one whitespace byte after the maximum. Left in place, it would shift every
    // sample by one; skipping all whitespace instead could swallow leading samples with values
    // such as 10 or 32.
    in.get();
    EXPECT_TRUE((magic == "P6" || magic == "P5") && maximum == 255) << magic;
    const int channels = magic == "P6" ? 3 : 1;
    Picture p(width, height, PixelFormat::Bits24);
    std::vector<char> row(size_t(width) * size_t(channels));
    // Rows are packed without padding, so one read takes exactly one row. The loop ends at the
    // first row that does not come in full.
    for (int y = 0; y < height && in.read(row.data(), std::streamsize(row.size())); ++y)
        for (int x = 0; x < width; ++x) {
            // The pointer is unsigned because a plain char may be signed, which would turn samples
            // above 127 negative. A PGM has one sample per pixel, used for all three colours
            // below.
            const auto* s = reinterpret_cast<const uint8_t*>(row.data()) + x * channels;
            p.setPixel(x, y,
                       channels == 3 ? rgbColor(s[0], s[1], s[2]) : rgbColor(s[0], s[0], s[0]));
        }
    return p;
}

// The format is set before loading, so the one decoding made by Bitmap() already follows it.
Picture decodedBy(const std::string& path, TJPEGPixelFormat format) {
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(format);
    jpeg.LoadFromFile(path);
    return jpeg.Bitmap();
}

TEST(JpegInterop, OurFilesCarryCjpegsQuality100Tables) {
    TestEnvironment env;
    const Picture picture = desktopLike(160, 90);
    const std::string ppm = writeTemp(env, "picture.ppm", ppmOf(picture));
    const std::string ours = writeTemp(env, "ours.jpg", savedAsJpeg(picture));
    // -baseline keeps the table entries within 8 bits, as in our files. Both programs start from
    // the same picture, handed over as a PPM.
    const std::string cjpeg = peer({"cjpeg", "-quality", "100", "-baseline", ppm});
    const Bytes reference(cjpeg.begin(), cjpeg.end());
    // Without this check, two files in which no table was found would compare as equal.
    EXPECT_FALSE(quantizationTables(reference).empty());
    EXPECT_EQ(quantizationTables(fileBytes(ours)), quantizationTables(reference));
    // ImageMagick works the quality out from the tables, so this is a second opinion that does not
    // depend on our own table parser.
    EXPECT_EQ(peer({"identify", "-format", "%Q", ours}), "100");
}

TEST(JpegInterop, PeersDecodeOurFilesAsWeDo) {
    TestEnvironment env;
    // Neither side is a multiple of 16 (97 = 6 * 16 + 1, 53 = 3 * 16 + 5), so the partly filled
    // blocks at the right and bottom edges are tested as well.
    const Picture picture = desktopLike(97, 53);
    const std::string ours = writeTemp(env, "ours.jpg", savedAsJpeg(picture));
    const Picture mine = decodedBy(ours, TJPEGPixelFormat::jf24Bit);
    // djpeg with its default settings must agree to the last bit, so our decoding has to use the
    // same transform and the same chroma upsampling.
    EXPECT_EQ(compare(mine, pictureOfPnm(peer({"djpeg", "-pnm", ours}))).largest, 0);
    // The depth of 8 makes the maximum 255, the one value pictureOfPnm accepts. ImageMagick may
    // round differently, hence the tolerance of 1 further down.
    const Picture magick = pictureOfPnm(peer({"convert", ours, "-depth", "8", "-strip", "ppm:-"}));
    ASSERT_EQ(magick.width(), 97);
    ASSERT_EQ(magick.height(), 53);
    EXPECT_LE(compare(mine, magick).largest, 1);
    EXPECT_LT(compare(picture, magick).mean, 2.0);
}

TEST(JpegInterop, PeerFilesLoadWithThePixelsDjpegReports) {
    // An empty option list means a plain djpeg run, which must match exactly; no list at all skips
    // that comparison and leaves the looser one against the full decoding.
    struct Case {
        const char* file;
        TJPEGPixelFormat format;
        // What makes djpeg give our picture; none for 8-bit CMYK, where djpeg can write
        // only the CMYK values.
        std::optional<std::vector<std::string>> djpegOptions;
        bool palette; // an 8-bit picture results
        bool grey;
        // The bound grows with what the depth costs: next to nothing at 24 bits, a little for grey
        // levels cut to 236, more for dithered colours.
        double meanError; // against the full decoding
    } cases[] = {
        {"cjpeg-baseline.jpg", TJPEGPixelFormat::jf24Bit, {{}}, false, false, 0.01},
        {"cjpeg-progressive.jpg", TJPEGPixelFormat::jf24Bit, {{}}, false, false, 0.01},
        {"im-baseline.jpg", TJPEGPixelFormat::jf24Bit, {{}}, false, false, 0.01},
        {"im-cmyk.jpg", TJPEGPixelFormat::jf24Bit, {{}}, false, false, 0.01},
        {"cjpeg-grey.jpg", TJPEGPixelFormat::jf24Bit, {{"-colors", "236"}}, true, true, 2.0},
        {"cjpeg-baseline.jpg", TJPEGPixelFormat::jf8Bit, {{"-colors", "236"}}, true, false, 12.0},
        {"cjpeg-progressive.jpg",
         TJPEGPixelFormat::jf8Bit,
         {{"-colors", "236"}},
         true,
         false,
         12.0},
        // One-pass quantization in CMYK, dithered: coarse, but the picture's colours.
        {"im-cmyk.jpg", TJPEGPixelFormat::jf8Bit, std::nullopt, true, false, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.palette ? " at 8 bits" : ""));
        const std::string path = kFixtures + "/" + c.file;
        const Picture mine = decodedBy(path, c.format);
        // The expected size comes from ImageMagick and not from our own header reading.
        EXPECT_EQ(peer({"identify", "-format", "%w %h", path}),
                  std::to_string(mine.width()) + " " + std::to_string(mine.height()));
        ASSERT_EQ(mine.format(), c.palette ? PixelFormat::Bits8 : PixelFormat::Bits24);
        if (c.palette) {
            // The same limit is passed to djpeg as -colors 236, and the exact comparison below
            // depends on both using it.
            EXPECT_LE(mine.palette().size(), 236u);
            for (Color color : mine.palette().colors()) {
                if (c.grey) {
                    ASSERT_TRUE(colorRed(color) == colorGreen(color) &&
                                colorGreen(color) == colorBlue(color));
                }
            }
        }
        // Quantization and dithering are part of this comparison: our 8-bit picture must have the
        // very pixels djpeg makes with the same number of colours.
        if (c.djpegOptions) {
            std::vector<std::string> argv = {"djpeg"};
            argv.insert(argv.end(), c.djpegOptions->begin(), c.djpegOptions->end());
            argv.insert(argv.end(), {"-pnm", path});
            EXPECT_EQ(compare(mine, pictureOfPnm(peer(argv))).largest, 0);
        }
        // Whatever the depth, the picture is the file's: close to its full decoding.
        const Picture full = pictureOfPnm(peer({"djpeg", "-pnm", path}));
        // For the 8-bit CMYK picture this is the one check of its pixels. For grey files djpeg
        // writes a PGM here, which pictureOfPnm spreads over the three channels.
        EXPECT_LT(compare(mine, full).mean, c.meanError);
    }
}

} // namespace
} // namespace kapturix::files::test
