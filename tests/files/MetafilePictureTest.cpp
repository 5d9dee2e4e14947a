// Tests of loading metafiles as pictures through the Qt drawing surface: our own files come
// back pixel for pixel, Inkscape's files show their drawing, text and the size rule work.
#include "files/QtMetafileCanvas.h"

#include "tests/files/MetafileTestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace kapturix::files::test {
namespace {

using files::loadMetafileFile;
using files::loadMetafilePicture;

// Fonts need a QGuiApplication; the offscreen platform needs no display.
void ensureGuiApplication() {
    // Qt allows one application object per process, so later calls leave the first one in place
    // and tests may run in any order.
    if (QCoreApplication::instance())
        return;
    // The platform plugin is picked while the application object is built, so the variable must be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so both must live as long as the
    // application does; hence static storage for all of them.
    static int argc = 1;
    static char name[] = "metafile_picture_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// The pattern is painted in 24 bits and converted afterwards, so any colour loss of a low depth is
// already in the returned picture and a caller can compare against it exactly.
Picture colourful(int width, int height, PixelFormat format) {
    Picture p(width, height, PixelFormat::Bits24);
    // The casts wrap modulo 256: x = 7 gives 259, stored as 3. Red follows x alone and green y
    // alone, so swapped or shifted rows and columns show up as wrong colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, rgbColor(uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11)));
    return p.converted(format);
}

Picture loaded(const Bytes& file) {
    return loadMetafilePicture(ByteSource(file));
}

bool near(Color a, Color b, int tolerance) {
    return std::abs(colorRed(a) - colorRed(b)) <= tolerance &&
           std::abs(colorGreen(a) - colorGreen(b)) <= tolerance &&
           std::abs(colorBlue(a) - colorBlue(b)) <= tolerance;
}

// Counts the pixels of a half-open rectangle, clipped to the picture, whose three channels are all
// below 100. A saturated colour such as (0, 160, 0) is therefore not dark.
int darkPixels(const Picture& p, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, p.height()); ++y)
        for (int x = std::max(0, left); x < std::min(right, p.width()); ++x)
            n += colorRed(p.pixel(x, y)) < 100 && colorGreen(p.pixel(x, y)) < 100 &&
                 colorBlue(p.pixel(x, y)) < 100;
    return n;
}

TEST(MetafilePicture, OwnMetafilesLoadWithTheSamePixels) {
    ensureGuiApplication();
    const PixelFormat formats[] = {PixelFormat::Bits24, PixelFormat::Bits8,  PixelFormat::Bits1,
                                   PixelFormat::Bits16, PixelFormat::Bits32, PixelFormat::Display};
    // Odd widths make row padding matter: 7 pixels of 24 bits are 21 bytes, which a DIB row pads
    // to 24.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{64, 33}, std::pair{301, 2}})
        for (PixelFormat format : formats) {
            const Picture picture = colourful(w, h, format);
            for (bool enhanced : {true, false}) {
                SCOPED_TRACE(std::string(enhanced ? "emf " : "wmf ") + std::to_string(w) + " x " +
                             std::to_string(h) + " format " + std::to_string(formatCode(format)));
                VectorByteSink sink;
                if (enhanced)
                    writeEnhancedMetafile(picture, sink);
                else
                    writeWindowsMetafile(picture, sink);
                const Picture back = loaded(sink.bytes());
                // The loaded picture has the display format whatever depth was stored, so the loop
                // below compares colours and not raw pixel values.
                EXPECT_EQ(back.format(), PixelFormat::Display);
                // A wrong size must stop the test here, because the loop reads `back` at the
                // coordinates of the original.
                ASSERT_EQ(back.width(), w);
                ASSERT_EQ(back.height(), h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(back.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
            }
        }
}

TEST(MetafilePicture, MetafilesWithoutAPictureSizeAreRefused) {
    VectorByteSink emf;
    writeEnhancedMetafile(Picture(0, 0, PixelFormat::Bits24), emf);
    VectorByteSink wmf;
    writeWindowsMetafile(Picture(0, 0, PixelFormat::Bits24), wmf);
    // A plain metafile whose window has no extent, whatever it draws.
    const Bytes zeroWindow = WmfBuilder(100, 100, 96, false)
                                 .record(0x020C, {0, 0})
                                 .record(0x041B, {50, 50, 10, 10})
                                 .finish();
    for (const Bytes& file : {emf.bytes(), wmf.bytes(), zeroWindow})
        EXPECT_THROW(loaded(file), PictureFileError);
}

TEST(MetafilePicture, InkscapeMetafilesShowTheirShapesAndText) {
    ensureGuiApplication();
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {
        // 120 × 80 SVG pixels; Inkscape's EMF frame is 32 × 22 mm.
        {"inkscape-shapes.emf", 121, 83},
        {"inkscape-shapes.wmf", 120, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Picture p = loadMetafileFile(std::string(KAPTURIX_METAFILE_FIXTURES) + "/" + c.file);
        ASSERT_EQ(p.width(), c.width);
        ASSERT_EQ(p.height(), c.height);
        // Places of the SVG, scaled to the picture.
        auto at = [&](double x, double y) {
            // With the EMF's 121 × 83 pixels, SVG point (115, 75) becomes (115.96, 77.81) and is
            // cut to pixel (115, 77); with the WMF's 120 × 80 the point is unchanged.
            return p.pixel(int(x * c.width / 120.0), int(y * c.height / 80.0));
        };
        EXPECT_TRUE(near(at(30, 25), rgbColor(255, 0, 0), 8)) << std::hex << at(30, 25);
        EXPECT_TRUE(near(at(85, 25), rgbColor(0, 0, 255), 8)) << std::hex << at(85, 25);
        EXPECT_TRUE(near(at(35, 65), rgbColor(0, 160, 0), 8)) << std::hex << at(35, 65);
        EXPECT_TRUE(near(at(5, 5), kWhite, 8));
        EXPECT_TRUE(near(at(115, 75), kWhite, 8));
        EXPECT_TRUE(near(at(60, 40), kWhite, 8));
        // "HH" in bold 22 px from x 55 on the baseline 72: dark strokes there, none above.
        const int textDark = darkPixels(p, 55, 55, 100, 73);
        // The count is only a lower bound, since the exact number of dark pixels depends on the
        // installed font and its antialiasing.
        EXPECT_GT(textDark, 60);
        EXPECT_EQ(darkPixels(p, 55, 42, 110, 52), 0);
    }
}

TEST(MetafilePicture, TextRecordsDrawAlignedText) {
    ensureGuiApplication();
    // Builds an EMF with a single text whose reference point stays at (150, 50); only the
    // alignment differs between calls, so the side on which the strokes appear is due to it alone.
    auto emfText = [](uint32_t align) {
        Bytes font;
        put32(font, 1); // index
        for (uint32_t v : {uint32_t(-40), 0u, 0u, 0u, 700u})
            put32(font, v);
        for (int i = 0; i < 8; ++i)
            font.push_back(0);
        for (char16_t c : std::u16string(u"DejaVu Sans"))
            put16(font, c);
        // The index takes 4 bytes and the font structure 92. The name starts at byte 32 and fills
        // 22 bytes; the zeros after it end the string and complete its 64-byte field.
        font.resize(4 + 92, 0);
        Bytes text;
        for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u})
            put32(text, v);
        // Here 4 is the character count and 76 the offset of the string from the start of the
        // record: 8 bytes of record type and size, then 17 values of 4 bytes. Adding a value means
        // moving the offset too.
        for (uint32_t v : {150u, 50u, 4u, 76u, 0u, 0u, 0u, 0u, 0u, 0u})
            put32(text, v);
        for (char16_t c : std::u16string(u"HHHH"))
            put16(text, c);
        // The font has to be created and selected, and the alignment set, before the text record,
        // because records are played in order and text uses the state at that moment.
        return EmfBuilder(300, 100)
            .raw(82, font)
            .record(37, {1})
            .record(22, {align})
            .record(18, {1}) // transparent background
            .raw(84, text)
            .finish();
    };
    // Left and baseline: the text lies right of x 150 and above y 50.
    Picture left = loaded(emfText(24));
    ASSERT_EQ(left.width(), 300);
    EXPECT_GT(darkPixels(left, 150, 15, 300, 51), 200);
    EXPECT_EQ(darkPixels(left, 0, 0, 148, 100), 0);
    // H has no descender, so nothing dark may lie below the baseline; rows 51 and 52 are left out
    // to allow for soft edges.
    EXPECT_EQ(darkPixels(left, 0, 53, 300, 100), 0);
    // Right and top: left of x 150 and below y 50.
    Picture right = loaded(emfText(2));
    EXPECT_GT(darkPixels(right, 0, 50, 150, 100), 200);
    EXPECT_EQ(darkPixels(right, 152, 0, 300, 100), 0);
    EXPECT_EQ(darkPixels(right, 0, 0, 300, 48), 0);

    // WMF TEXTOUT in a 40-unit font at (10, 10), top-left aligned, on a 200 × 60 picture.
    Bytes face;
    std::string name = "DejaVu Sans";
    std::vector<uint16_t> fontWords = {uint16_t(-40), 0, 0, 0, 700, 0, 0, 0, 0};
    // Padding to 32 bytes ends the name with zeros and keeps the length even, so `name[i + 1]`
    // below stays in range.
    name.resize(32, '\0');
    // Two characters share a word, the first in the low byte: "De" becomes 0x6544.
    for (size_t i = 0; i < name.size(); i += 2)
        fontWords.push_back(uint16_t(uint8_t(name[i]) | (uint8_t(name[i + 1]) << 8)));
    Bytes wmf = WmfBuilder(200, 60)
                    .record(0x02FB, fontWords)
                    .record(0x012D, {0})
                    .record(0x0102, {1})
                    .record(0x0521, {3, uint16_t('A' | ('B' << 8)), uint16_t('C'), 10, 10})
                    .finish();
    Picture wmfText = loaded(wmf);
    EXPECT_GT(darkPixels(wmfText, 10, 10, 120, 55), 200);
    EXPECT_EQ(darkPixels(wmfText, 0, 0, 8, 60), 0);
}

TEST(MetafilePicture, LargeMetafilesLoadAtTheFittedSize) {
    ensureGuiApplication();
    // 3000 × 1000 display pixels filled red: loads at 2730 × 730, red all over.
    Bytes file = EmfBuilder(3000, 1000)
                     .record(39, {1, 0, 0x0000FF, 0})
                     .record(37, {1})
                     .record(37, {0x80000008})
                     .record(43, {0, 0, 3000, 1000})
                     .finish();
    const Picture p = loaded(file);
    // Both sides are 270 shorter, so the 3:1 shape is not kept; 2730 × 730 is 1,992,900 pixels,
    // under the 2,000,000 that the mutation test below demands.
    ASSERT_EQ(p.width(), 2730);
    ASSERT_EQ(p.height(), 730);
    // The corners and the middle would reveal an edge row or column left unpainted by rounding in
    // the scaling.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{2729, 729}, std::pair{1365, 365},
                        std::pair{2729, 0}, std::pair{0, 729}})
        EXPECT_EQ(p.pixel(x, y), rgbColor(255, 0, 0)) << x << "," << y;
}

TEST(MetafilePicture, BitmapsFarLargerThanTheirPlaceShowTheirPartsThere) {
    // 1200 x 800 bitmap pixels drawn on 60 x 40 (sampled first) and partly off the canvas.
    Picture bitmap(1200, 800, PixelFormat::Bits8,
                   Palette({rgbColor(255, 0, 0), rgbColor(0, 0, 255), rgbColor(0, 255, 0)}));
    // The left half is red, the right half blue above green. Drawn 20 times smaller, the borders
    // fall at x = 30 and y = 20 on the canvas.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x)
            bitmap.setRawPixel(x, y, x < 600 ? 0 : y < 400 ? 1 : 2);
    const EncodedDib dib = encodeDib(bitmap);
    Bytes record;
    const uint32_t infoSize = uint32_t(dib.info.size());
    // The bitmap header offset 80 is 8 bytes of record type and size plus these 18 values of 4
    // bytes; the pixel data follows directly after the header, at 80 + infoSize.
    for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1200u, 800u, 80u, infoSize, 80u + infoSize,
                       uint32_t(dib.bits.size()), 0u, 0x00CC0020u, 60u, 40u})
        put32(record, v);
    record.insert(record.end(), dib.info.begin(), dib.info.end());
    record.insert(record.end(), dib.bits.begin(), dib.bits.end());
    Bytes offCanvas = record;
    set32(offCanvas, 16, uint32_t(-30)); // x: the left half lies off the canvas
    const Picture p = loaded(EmfBuilder(100, 100).raw(81, record).finish());
    EXPECT_EQ(p.pixel(10, 10), rgbColor(255, 0, 0));
    EXPECT_EQ(p.pixel(50, 10), rgbColor(0, 0, 255));
    EXPECT_EQ(p.pixel(50, 30), rgbColor(0, 255, 0));
    EXPECT_EQ(p.pixel(80, 80), rgbColor(255, 255, 255));
    const Picture shifted = loaded(EmfBuilder(100, 100).raw(81, offCanvas).finish());
    // Moved 30 to the left, canvas x 10 shows drawn column 40, which is bitmap column 800 and so
    // blue; the drawing ends at x 30, leaving (40, 10) white.
    EXPECT_EQ(shifted.pixel(10, 10), rgbColor(0, 0, 255));
    EXPECT_EQ(shifted.pixel(10, 30), rgbColor(0, 255, 0));
    EXPECT_EQ(shifted.pixel(40, 10), rgbColor(255, 255, 255));
}

TEST(MetafilePicture, BrokenMetafilesFailWithTheCodecError) {
    EXPECT_THROW(loaded(Bytes(64, 0x55)), PictureFileError);
    EXPECT_THROW(loaded(EmfBuilder().frame(0, 0, 0x7FFFFFFF, 10).finish()), PictureFileError);
    EXPECT_THROW(loadMetafileFile("/nonexistent/file.emf"), std::runtime_error);
}

TEST(MetafilePicture, MutatedFilesLoadOrFailCleanlyOnTheQtSurface) {
    ensureGuiApplication();
    // The fuzz targets play onto a null canvas; this drives the Qt surface with broken
    // geometry, sizes and objects as well.
    std::mt19937 random(1234);
    // The generator has a fixed seed and runs on across files, so each run repeats the same
    // damage, but changing this list or the round count changes the mutations that follow.
    for (const char* name : {"inkscape-shapes.emf", "inkscape-shapes.wmf", "records.emf",
                             "records.wmf", "ours-3x2.emf", "ours-3x2-8bit.wmf", "plain.wmf"}) {
        SCOPED_TRACE(name);
        const Bytes original = readWholeFile(std::string(KAPTURIX_METAFILE_FIXTURES) + "/" + name);
        for (int round = 0; round < 150; ++round) {
            Bytes file = original;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                // The position is drawn from the current size, as an earlier change may have cut
                // the file. Cuts keep at least 41 bytes, so the modulus does not become zero.
                const size_t at = random() % file.size();
                switch (random() % 4) {
                case 0:
                    file[at] = uint8_t(random());
                    break;
                case 1: // an extreme 32-bit value
                    // The position is rounded down to a multiple of four, so that a whole aligned
                    // field is replaced: 43 writes bytes 40 to 43. The values lie at both ends of
                    // the signed range.
                    if (at + 4 <= file.size())
                        set32(file, at & ~size_t(3),
                              random() % 2 ? 0x7FFFFFFF : uint32_t(0x80000000u + random() % 16));
                    break;
                case 2:
                    // At an even position this sets the sign bit of a little-endian 16-bit word:
                    // 0x000A becomes 0x800A, or -32758.
                    if (at + 2 <= file.size())
                        file[at + 1] = 0x80;
                    break;
                default:
                    if (at > 40)
                        file.resize(at);
                    break;
                }
            }
            // Loading may succeed or throw PictureFileError; any other exception escapes and fails
            // the test.
            try {
                const Picture p = loaded(file);
                // The product is taken in 64 bits, so that a huge size cannot overflow int and
                // slip under the limit.
                EXPECT_LE(int64_t(p.width()) * p.height(), 2000000);
            } catch (const PictureFileError&) {
            }
        }
    }
}

} // namespace
} // namespace kapturix::files::test
