// Tests of the PNG codec: what each pixel format is written as, exact round trips, files of
// other programs, damaged files and failing sinks.
#include "files/PNGFile.h"
#include "files/PictureFiles.h"

#include "tests/files/PngTestSupport.h"
#include "tests/support/PictureChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kapturix::files::test {
namespace {

using kapturix::test::sameColors;

// Root of the sample files, set by the build. Its "expected" folder holds a raw decoding of each
// sample under the same base name.
const std::string kFixtures = KAPTURIX_PNG_FIXTURES;

// Values of the colour type byte in IHDR, which depthAndColourType returns as its second number.
constexpr int kPaletteType = 3;
constexpr int kRgbType = 2;

// A custom direct layout: 32-bit pixels with red in the low byte, as some X visuals have.
ChannelLayout redLowLayout() {
    ChannelLayout l;
    l.bitsPerPixel = 32;
    // The masks cover 24 of the 32 bits and put red and blue the other way round from a blue-first
    // layout, so a writer that copies bytes instead of going through the masks swaps the two
    // channels.
    l.redMask = 0x0000FF;
    l.greenMask = 0x00FF00;
    l.blueMask = 0xFF0000;
    return l;
}

// Each picture is saved, its chunks are inspected directly, and then it is loaded again. Checking
// the chunks as well as the round trip matters because a writer and a reader that share a mistake
// would still agree with each other.
TEST(Png, EveryPixelFormatIsWrittenAsItsExactRepresentationAndReadsBack) {
    struct Case {
        const char* name;
        Picture picture;
        int depth;
        int colourType;
        Bytes significantBits; // sBIT, empty when every channel has 8 bits
        // Palette pictures come back in their own format. Direct ones all come back as Bits24,
        // because their channels are stored with 8 bits; the 5 and 6 bit widths survive only in
        // sBIT.
        PixelFormat readBack;
    };
    // Three colours for a format that allows 256. The indices stay below 3, so the table needs no
    // lengthening and must come back exactly as it was given.
    Picture ownPalette(13, 5, PixelFormat::Bits8,
                       Palette({rgbColor(1, 2, 3), rgbColor(250, 0, 7), rgbColor(9, 200, 90)}));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            ownPalette.setRawPixel(x, y, uint32_t(x + y) % 3);
    // The largest channel values are 12 * 19 = 228, 4 * 50 = 200 and 12 * 4 = 48, so nothing wraps
    // at 255 and the three channels differ enough to show a swap.
    Picture custom(13, 5, redLowLayout());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            custom.setPixel(x, y, rgbColor(uint8_t(x * 19), uint8_t(y * 50), uint8_t(x * y)));
    // The sizes matter. A width of 13 leaves the last byte of a 1-bit or 4-bit row partly unused,
    // and 23 x 13 gives 299 pixels, enough for all 256 indices of an 8-bit picture to appear.
    const Case cases[] = {
        {"1 bit",
         everyValuePicture(13, 5, PixelFormat::Bits1),
         1,
         kPaletteType,
         {},
         PixelFormat::Bits1},
        {"4 bits",
         everyValuePicture(13, 5, PixelFormat::Bits4),
         4,
         kPaletteType,
         {},
         PixelFormat::Bits4},
        {"8 bits halftone",
         everyValuePicture(23, 13, PixelFormat::Bits8),
         8,
         kPaletteType,
         {},
         PixelFormat::Bits8},
        {"8 bits own palette", ownPalette, 8, kPaletteType, {}, PixelFormat::Bits8},
        {"15 bits",
         everyValuePicture(41, 29, PixelFormat::Bits15),
         8,
         kRgbType,
         {5, 5, 5},
         PixelFormat::Bits24},
        {"16 bits",
         everyValuePicture(41, 29, PixelFormat::Bits16),
         8,
         kRgbType,
         {5, 6, 5},
         PixelFormat::Bits24},
        {"24 bits",
         everyValuePicture(41, 29, PixelFormat::Bits24),
         8,
         kRgbType,
         {},
         PixelFormat::Bits24},
        {"32 bits",
         everyValuePicture(41, 29, PixelFormat::Bits32),
         8,
         kRgbType,
         {},
         PixelFormat::Bits24},
        {"display",
         withDirtyPadding(everyValuePicture(41, 29, PixelFormat::Bits24)),
         8,
         kRgbType,
         {},
         PixelFormat::Bits24},
        {"custom layout", custom, 8, kRgbType, {}, PixelFormat::Bits24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = savedAsPng(c.picture);
        EXPECT_EQ(depthAndColourType(file), std::make_pair(c.depth, c.colourType));
        // chunkData gives empty bytes for a missing chunk, so an empty expectation here and for
        // tRNS means that the chunk must not be in the file.
        EXPECT_EQ(chunkData(file, "sBIT"), c.significantBits);
        EXPECT_EQ(chunkData(file, "tRNS"), Bytes()) << "no transparency is written";
        const Picture back = loadedPng(file);
        EXPECT_EQ(back.format(), c.readBack);
        // Colours are compared, not raw pixels, since a direct picture may come back in another
        // layout.
        EXPECT_TRUE(sameColors(back, c.picture));
        if (c.picture.hasPalette()) {
            EXPECT_EQ(back.palette(), c.picture.palette());
            EXPECT_EQ(back, c.picture) << "indices and table pass unchanged";
        }
    }
}

// The highest index used is 9, so the two-colour table must grow to 10 entries of 3 bytes, with
// entries 2 to 9 black. Index 9 then still names an entry in the file and the pixel keeps both its
// raw value and its colour.
TEST(Png, AShortColourTableIsLengthenedWithBlackToTheHighestIndexUsed) {
    Picture p(5, 2, PixelFormat::Bits4, Palette({rgbColor(255, 0, 0), rgbColor(0, 255, 0)}));
    p.setRawPixel(3, 1, 9); // past the table's end: shows black
    p.setRawPixel(1, 0, 1);
    const Bytes file = savedAsPng(p);
    EXPECT_EQ(chunkData(file, "PLTE").size(), 10u * 3);
    const Picture back = loadedPng(file);
    EXPECT_TRUE(sameColors(back, p));
    EXPECT_EQ(back.pixel(3, 1), kBlack);
    EXPECT_EQ(back.rawPixel(3, 1), 9u);
}

TEST(Png, ScreenSizedPicturesAreCompressedWellBelowTheirPixelBytes) {
    // Flat areas and text, as on a desktop: the file must not be near the raw size, or
    // the compression is not running.
    Picture p(640, 480, PixelFormat::Bits32);
    p.fill(rgbColor(40, 90, 160));
    // Vertical lines every 9 columns and diagonals every 13 pixels stand in for text. Inside the
    // block, rows 13 apart are identical, which gives the compressor long repeats to find.
    for (int y = 100; y < 380; ++y)
        for (int x = 50; x < 590; ++x)
            p.setPixel(x, y, (x % 9 == 0 || (x + y) % 13 == 0) ? kBlack : kWhite);
    const Bytes file = savedAsPng(p);
    // 640 x 480 pixels of four bytes are 1,228,800 bytes, a twentieth of which is 61,440.
    EXPECT_LT(file.size(), p.byteSize() / 20);
    EXPECT_TRUE(sameColors(loadedPng(file), p));
}

TEST(Png, FilesOfOtherProgramsLoadWithTheColoursImageMagickDecodes) {
    struct Case {
        const char* file;
        // The format the loader must choose: 2-bit files widen to Bits4, 16-bit channels shrink to
        // 8 bits, and grey with alpha becomes Bits24 because it is blended.
        PixelFormat format;
        int largestError; // drawing over white may round differently by one
    } cases[] = {
        {"im-rgb", PixelFormat::Bits24, 0},          {"im-rgba", PixelFormat::Bits24, 1},
        {"im-rgb16", PixelFormat::Bits24, 0},        {"im-rgba16", PixelFormat::Bits24, 1},
        {"im-palette", PixelFormat::Bits8, 0},       {"im-grey", PixelFormat::Bits8, 0},
        {"im-grey16", PixelFormat::Bits8, 1}, // its grey levels round a little otherwise
        {"im-grey-2bit", PixelFormat::Bits4, 0},     {"im-grey-4bit", PixelFormat::Bits4, 0},
        {"im-bilevel", PixelFormat::Bits1, 0},       {"im-interlaced", PixelFormat::Bits24, 0},
        {"pil-bilevel", PixelFormat::Bits1, 0},      {"pil-grey-alpha", PixelFormat::Bits24, 1},
        {"pil-palette-2bit", PixelFormat::Bits4, 0}, {"pil-palette-4bit", PixelFormat::Bits4, 0},
        {"pil-palette-trns", PixelFormat::Bits8, 1}, {"pil-rgb-trns", PixelFormat::Bits24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes expected = readWholeFile(kFixtures + "/expected/" + c.file + ".rgb");
        const Picture picture = loadedPng(readWholeFile(kFixtures + "/" + c.file + ".png"));
        // These checks must stop the test, not just report: the row buffer below has room for
        // exactly 13 pixels, and the offsets into the expected bytes assume 13 x 7.
        ASSERT_EQ(picture.width(), 13);
        ASSERT_EQ(picture.height(), 7);
        EXPECT_EQ(picture.format(), c.format);
        ASSERT_EQ(expected.size(), size_t(13 * 7 * 3));
        int largest = 0;
        std::array<uint8_t, 13 * 3> bgr{};
        for (int y = 0; y < 7; ++y) {
            picture.readRow24(y, bgr.data());
            for (size_t x = 0; x < 13; ++x)
                for (size_t c = 0; c < 3; ++c) { // the expected bytes are red, green, blue
                    // readRow24 gives blue first, so the channel is mirrored. For red of pixel 2,
                    // c is 0 and the index is 6 + 2 = 8, set against byte 6 of the expected row; a
                    // row there is 13 * 3 = 39 bytes.
                    const int mine = bgr[3 * x + 2 - c];
                    const int theirs = expected[size_t(y) * 39 + 3 * x + c];
                    largest = std::max(largest, std::abs(mine - theirs));
                }
        }
        // The inner loop's c has gone out of scope, so this is the case again. Only the largest
        // difference in the picture is judged, giving one failure per file at most.
        EXPECT_LE(largest, c.largestError);
    }
}

TEST(Png, TransparentPixelsAreDrawnOverWhite) {
    // pil-rgb-trns makes the colour of its top-left pixel transparent.
    const Picture p = loadedPng(readWholeFile(kFixtures + "/pil-rgb-trns.png"));
    EXPECT_EQ(p.pixel(0, 0), kWhite);
    // pil-palette-trns: index 0 fully transparent, index 1 half.
    const Picture q = loadedPng(readWholeFile(kFixtures + "/pil-palette-trns.png"));
    // The picture keeps its indices, so the blending with white shows in the colour table itself.
    // The half transparent entry is covered by the comparison with the expected colours above.
    EXPECT_EQ(q.palette()[0], kWhite);
}

// CRC-32 of PNG chunks, to build files whose only fault is the one meant.
uint32_t crc32Of(const uint8_t* data, size_t size) {
    // PNG starts the checksum with all bits set and stores its complement.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // One step per bit, lowest first. Subtracting the low bit from 0 gives all ones or zero,
        // so the polynomial is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four bytes that must already exist, highest first: 48 becomes 0, 0, 0, 48.
void putBigEndian(Bytes& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// The file with its IHDR's width and height replaced (and the chunk's CRC made right).
Bytes withSize(Bytes file, uint32_t width, uint32_t height) {
    // The 8-byte signature, 4-byte length and 4-byte type put the width at 16 and the height at
    // 20. The CRC at 29 covers the type and the 13 data bytes, 17 from offset 12, so it has to be
    // computed after both sizes are in place.
    putBigEndian(file, 16, width);
    putBigEndian(file, 20, height);
    putBigEndian(file, 29, crc32Of(file.data() + 12, 17));
    return file;
}

TEST(Png, DamagedFilesAndOtherFormatsFailWithTheLibrarysMessage) {
    const Bytes good = savedAsPng(everyValuePicture(64, 48, PixelFormat::Bits24));
    ASSERT_EQ(good.size() > 100, true);
    Bytes crcBroken = good;
    // IEND takes the last 12 bytes and the chunk before it ends in a 4-byte CRC, so this byte lies
    // 14 before that CRC.
    crcBroken[good.size() - 30] ^= 0x40; // inside the image data
    Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    const Bytes signatureOnly(good.begin(), good.begin() + 8);
    const struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"a changed byte in the image data", crcBroken},
        {"cut off in the image data", truncated},
        {"a GIF", gif},
        {"no bytes", {}},
        {"only the signature", signatureOnly},
        {"zero width", withSize(good, 0, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            loadedPng(c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EPNG& e) {
            // rfind with position 0 can match only at the start, so the result is 0 for a message
            // with this prefix and npos otherwise.
            EXPECT_EQ(std::string(e.what()).rfind("PNG error: ", 0), 0u) << e.what();
        }
    }
}

TEST(Png, APictureBeyondTheModelsLimitIsRefusedBeforeItIsAllocated) {
    // 40000 x 40000 at 3 bytes is 4.8 GB: refused by its header, with a few bytes of data.
    const Bytes huge =
        withSize(savedAsPng(everyValuePicture(8, 8, PixelFormat::Bits24)), 40000, 40000);
    // PictureError is expected here, where the damaged files above give EPNG. The corrected CRC
    // keeps the header valid, so the size alone is at fault.
    EXPECT_THROW(loadedPng(huge), PictureError);
}

// Takes `allowed` bytes, then fails as a full disk does.
class FullDiskSink : public ByteSink {
public:
    explicit FullDiskSink(size_t allowed) : left_(allowed) {}
    void write(const void*, size_t count) override {
        // A write is taken whole or not at all; a refused one leaves the remaining room unchanged.
        if (count > left_)
            throw std::runtime_error("Stream write error");
        left_ -= count;
    }

private:
    size_t left_;
};

TEST(Png, TheSinksFailureAndAnEmptyPictureEndTheWrite) {
    const Picture p = everyValuePicture(200, 100, PixelFormat::Bits24);
    // Room for nothing, for little more than the 33 bytes of signature and IHDR, and for a small
    // part of the 60,000 pixel bytes, so the sink fails at different stages of the write.
    for (size_t allowed : {size_t(0), size_t(40), size_t(2000)}) {
        SCOPED_TRACE(allowed);
        FullDiskSink sink(allowed);
        try {
            writePngFile(p, sink);
            ADD_FAILURE() << "written";
        } catch (const EPNG& e) {
            // This handler stands first so that an error reworded by the writer is told apart from
            // the sink's own, even if EPNG is itself a runtime_error.
            ADD_FAILURE() << "the sink's own error is expected, got " << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Stream write error");
        }
    }
    VectorByteSink sink;
    // Each dimension is zero in turn, because PNG allows neither to be.
    EXPECT_THROW(writePngFile(Picture(0, 5, PixelFormat::Bits24), sink), EPNG);
    EXPECT_THROW(writePngFile(Picture(7, 0, PixelFormat::Bits1), sink), EPNG);
}

TEST(Png, TheExtensionChoosesPngForSavingAndLoading) {
    EXPECT_EQ(saveFormatOf("/p/Bild.PNG"), PictureFileFormat::Png);
    EXPECT_EQ(loadFormatOf("bild.png"), PictureFileFormat::Png);
    // The name ends in "png" but its extension is another one, so comparing only the last letters
    // would be wrong.
    EXPECT_EQ(saveFormatOf("bild.apng"), PictureFileFormat::Unknown);
    VectorByteSink sink;
    const Picture p = everyValuePicture(9, 4, PixelFormat::Bits16);
    writePictureFile(PictureFileFormat::Png, p, sink);
    EXPECT_TRUE(hasPngSignature(ByteSource(sink.bytes())));
    // The 16-bit picture comes back as Bits24, hence a comparison of colours and not of the
    // pictures themselves.
    EXPECT_TRUE(sameColors(loadedPng(sink.bytes()), p));
}

} // namespace
} // namespace kapturix::files::test
