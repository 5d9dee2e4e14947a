// Tests that Inkscape opens the EMF and WMF files written here and shows their picture.
#include "files/Metafile.h"

#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>

namespace kapturix::files::test {
namespace {

using kapturix::test::runCommand;
using kapturix::test::TestEnvironment;
using namespace std::chrono_literals;

// Four blocks of 20 × 15 pixels: red, green / blue, yellow.
Picture blocks() {
    Picture p(40, 30, PixelFormat::Bits24);
    const Color colours[4] = {rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 0, 255),
                              rgbColor(255, 255, 0)};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            p.setPixel(x, y, colours[(y / 15) * 2 + x / 20]);
    return p;
}

// Inkscape's rendering of a metafile file as an image (null when it fails).
QImage inkscapeRendering(const std::string& file, const std::string& png) {
    const auto result =
        runCommand({"inkscape", file, "--export-type=png", "--export-filename=" + png}, 60s);
    EXPECT_EQ(result.exitCode, 0) << "inkscape (from the test packages) failed: " << result.err;
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

TEST(MetafileInterop, InkscapeShowsOurMetafiles) {
    TestEnvironment env;
    // Not 16 bits: Inkscape reads every 16-bit bitmap as 5-5-5 and ignores the 5-6-5 bit
    // fields (full red shows as 240).
    for (PixelFormat format :
         {PixelFormat::Bits24, PixelFormat::Bits8, PixelFormat::Bits15, PixelFormat::Bits1})
        for (bool enhanced : {true, false}) {
            // The four colours are exact in these depths; in one bit they become black and
            // white.
            const Picture picture = blocks().converted(format);
            SCOPED_TRACE(std::string(enhanced ? "emf" : "wmf") + " format " +
                         std::to_string(formatCode(format)));
            const std::string name = env.tmpDir() + (enhanced ? "/ours.emf" : "/ours.wmf");
            {
                FileByteSink sink(name);
                if (enhanced)
                    writeEnhancedMetafile(picture, sink);
                else
                    writeWindowsMetafile(picture, sink);
                sink.close();
            }
            const QImage image = inkscapeRendering(name, name + ".png");
            ASSERT_FALSE(image.isNull());
            // Inkscape exports at 96 dpi: the picture's size, give or take its rounding.
            EXPECT_NEAR(image.width(), 40, 1);
            EXPECT_NEAR(image.height(), 30, 1);
            // Away from the block edges, where resampling blends, the colours are the picture's.
            const double sx = image.width() / 40.0, sy = image.height() / 30.0;
            for (int y = 2; y < 28; ++y)
                for (int x = 2; x < 38; ++x) {
                    if (std::abs(x - 20) < 2 || std::abs(y - 15) < 2)
                        continue;
                    const QRgb got = image.pixel(int((x + 0.5) * sx), int((y + 0.5) * sy));
                    const Color want = picture.pixel(x, y);
                    ASSERT_NEAR(qRed(got), colorRed(want), 12) << x << "," << y;
                    ASSERT_NEAR(qGreen(got), colorGreen(want), 12) << x << "," << y;
                    ASSERT_NEAR(qBlue(got), colorBlue(want), 12) << x << "," << y;
                }
        }
}

} // namespace
} // namespace kapturix::files::test
