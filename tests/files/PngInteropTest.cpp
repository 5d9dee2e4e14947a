// Tests that the PNG files written here open in ImageMagick and Pillow with exactly the
// picture's pixels, whatever its pixel format.
#include "files/PNGFile.h"

#include "tests/files/PngTestSupport.h"
#include "tests/support/Desktop.h"
#include "tests/support/PictureChecks.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace kapturix::files::test {
namespace {

using kapturix::test::CommandResult;
using kapturix::test::rgbBytes;
using kapturix::test::runCommand;
using kapturix::test::TestEnvironment;

// Runs a peer program and returns its standard output; fails the test when it fails.
std::string peer(const std::vector<std::string>& argv) {
    const CommandResult r = runCommand(argv, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return r.out;
}

// Pillow's decoding of a file as red, green, blue bytes (Debian's python3-pil).
const char* const kPillowRgb = "import sys\n"
                               "from PIL import Image\n"
                               "image = Image.open(sys.argv[1])\n"
                               "image.load()\n"
                               "sys.stdout.buffer.write(image.convert('RGB').tobytes())\n";

TEST(PngInterop, EveryPixelFormatSavedOpensInPeersWithTheSamePixels) {
    TestEnvironment env;
    const PixelFormat formats[] = {PixelFormat::Bits1,  PixelFormat::Bits4,  PixelFormat::Bits8,
                                   PixelFormat::Bits15, PixelFormat::Bits16, PixelFormat::Bits24,
                                   PixelFormat::Bits32};
    for (PixelFormat format : formats) {
        SCOPED_TRACE("format " + std::to_string(formatCode(format)));
        const Picture picture = everyValuePicture(37, 23, format);
        const std::string path =
            env.tmpDir() + "/ours-" + std::to_string(formatCode(format)) + ".png";
        const Bytes file = savedAsPng(picture);
        ASSERT_TRUE(kapturix::test::writeFile(path, std::string(file.begin(), file.end())));
        const std::string expected = rgbBytes(picture);
        EXPECT_EQ(peer({"identify", "-format", "%w %h", path}), "37 23");
        EXPECT_TRUE(peer({"convert", path, "-depth", "8", "rgb:-"}) == expected)
            << "ImageMagick decodes other pixels";
        EXPECT_TRUE(peer({"/usr/bin/python3", "-c", kPillowRgb, path}) == expected)
            << "Pillow decodes other pixels";
    }
    // The screen's own layout, with its unused byte set.
    const Picture screen = withDirtyPadding(everyValuePicture(37, 23, PixelFormat::Bits24));
    const std::string path = env.tmpDir() + "/screen.png";
    const Bytes file = savedAsPng(screen);
    ASSERT_TRUE(kapturix::test::writeFile(path, std::string(file.begin(), file.end())));
    EXPECT_TRUE(peer({"convert", path, "-depth", "8", "rgb:-"}) == rgbBytes(screen));
}

} // namespace
} // namespace kapturix::files::test
