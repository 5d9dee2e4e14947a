// Tests of the JPEG picture: settings, compression, decoding and the errors of broken data.
#include "files/JPEGImage.h"

#include "tests/files/JpegTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <regex>
#include <set>

namespace kapturix::files::test {
namespace {

using kapturix::test::TestEnvironment;

// Loads and decodes in one step. An error of the header comes from LoadFromStream and one of the
// pixel data from Bitmap(); both reach the caller.
Picture decoded(const Bytes& file, TJPEGPixelFormat format = TJPEGPixelFormat::jf24Bit) {
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(format);
    ByteSource source(file);
    jpeg.LoadFromStream(source);
    return jpeg.Bitmap();
}

// Makes the grey and progressive files the tests need. The settings are made before the picture is
// assigned, and saving compresses it with them.
Bytes compressed(const Picture& picture, bool grayscale, bool progressive, int quality = 90) {
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    jpeg.SetGrayscale(grayscale);
    jpeg.SetProgressiveEncoding(progressive);
    jpeg.Assign(picture);
    VectorByteSink sink;
    jpeg.SaveToStream(sink);
    return sink.bytes();
}

// The text an EJPEG must carry for one of libjpeg's JERR_ codes. The codes come from the installed
// jerror.h, so the tests hold no numbers of their own.
std::string errorText(int code) {
    return "JPEG error #" + std::to_string(code);
}

TEST(Jpeg, SettingsStartAtTheirDefaults) {
    TJPEGImage jpeg;
    EXPECT_EQ(jpeg.CompressionQuality(), 90);
    EXPECT_FALSE(jpeg.Grayscale());
    EXPECT_EQ(jpeg.PixelFormat(), TJPEGPixelFormat::jf24Bit); // the display has 24 bits
    EXPECT_EQ(jpeg.Performance(), TJPEGPerformance::jpBestQuality);
    EXPECT_FALSE(jpeg.ProgressiveDisplay());
    EXPECT_FALSE(jpeg.ProgressiveEncoding());
    EXPECT_EQ(jpeg.Scale(), TJPEGScale::jsFullSize);
    EXPECT_TRUE(jpeg.Smoothing());
    EXPECT_TRUE(jpeg.Empty());
    // Values outside 1 to 100 are moved to the nearer end and not refused: 0 becomes 1 and 250
    // becomes 100.
    jpeg.SetCompressionQuality(0);
    EXPECT_EQ(jpeg.CompressionQuality(), 1);
    jpeg.SetCompressionQuality(250);
    EXPECT_EQ(jpeg.CompressionQuality(), 100);
}

TEST(Jpeg, SavedPictureLoadsBackWithinTheCodecsError) {
    // 203 and 61 are odd and no multiples of 16, so the last column and row of blocks are padded
    // by the encoder and must be cut off again by the decoder.
    const Picture original = desktopLike(203, 61);
    const Bytes file = savedAsJpeg(original);
    const Picture back = LoadJPEGPicture(ByteSource(file), 24);
    ASSERT_EQ(back.format(), PixelFormat::Bits24);
    ASSERT_EQ(back.width(), 203);
    ASSERT_EQ(back.height(), 61);
    // Quality 100 leaves rounding and the halved chroma resolution at sharp colour edges.
    const PixelError e = compare(original, back);
    // The two limits belong together: single pixels at sharp edges may be far off, but the mean
    // shows that there are few of them.
    EXPECT_LT(e.mean, 2.0);
    EXPECT_LE(e.largest, 100);

    // Flat colour blocks keep their colour: red stays red, blue stays blue.
    Picture blocks(32, 32, PixelFormat::Bits24);
    // The colours fill four blocks of 16 x 16, picked by (x / 16) + 2 * (y / 16): pixel (20, 3)
    // gets index 1, green, and (3, 20) gets index 2, blue.
    const Color colors[] = {rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 0, 255),
                            rgbColor(250, 200, 20)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            blocks.setPixel(x, y, colors[(x / 16) + 2 * (y / 16)]);
    // Chroma is kept at half resolution and upsampled smoothly, so only the middle of each
    // block is free of its neighbours' colour.
    const Picture blocksBack = LoadJPEGPicture(ByteSource(savedAsJpeg(blocks)), 24);
    // 7 and 23 are in the middle of the ranges 0 to 15 and 16 to 31, as far as possible from the
    // edge between two colours.
    for (int y : {7, 23})
        for (int x : {7, 23}) {
            Color want = blocks.pixel(x, y), got = blocksBack.pixel(x, y);
            EXPECT_NEAR(colorRed(got), colorRed(want), 4) << x << "," << y;
            EXPECT_NEAR(colorGreen(got), colorGreen(want), 4) << x << "," << y;
            EXPECT_NEAR(colorBlue(got), colorBlue(want), 4) << x << "," << y;
        }
}

TEST(Jpeg, OurFilesAreBaselineAtQuality100) {
    const Bytes file = savedAsJpeg(desktopLike(64, 48));
    // 0xC0 marks a baseline frame and 0xC2 a progressive one.
    EXPECT_TRUE(hasSegment(file, 0xC0));
    EXPECT_FALSE(hasSegment(file, 0xC2));
    // Quality 100 scales every table entry to 1: two 8-bit tables of 64 ones.
    const Bytes tables = quantizationTables(file);
    // Each table is one byte for its number followed by 64 entries, so the table numbers stand at
    // 0 and 65 and are left out of the check below.
    ASSERT_EQ(tables.size(), 2u * 65);
    for (size_t i = 0; i < tables.size(); ++i)
        if (i % 65 != 0) {
            ASSERT_EQ(tables[i], 1) << i;
        }
    // Three components: a colour file.
    for (const Segment& s : headerSegments(file))
        if (s.code == 0xC0) {
            // A segment's position is that of its length field. After 2 bytes of length, 1 of
            // precision, 2 of height and 2 of width, byte 7 is the number of components.
            EXPECT_EQ(file[s.at + 7], 3);
        }
}

TEST(Jpeg, EmptyPicturesWriteNoBytes) {
    // One side of 0 is enough to make a picture empty, whatever the other side is.
    for (auto size : {std::pair{0, 0}, std::pair{0, 7}, std::pair{9, 0}}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        Picture empty(size.first, size.second, PixelFormat::Bits24);
        EXPECT_TRUE(savedAsJpeg(empty).empty());
        TJPEGImage jpeg;
        jpeg.Assign(empty);
        // Compressing explicitly must neither fail nor leave a header without an image, as libjpeg
        // itself refuses a size of 0.
        jpeg.Compress();
        EXPECT_TRUE(jpeg.Data().empty());
    }
    TestEnvironment env;
    const std::string name = env.tmpDir() + "/empty.jpg";
    TJPEGImage jpeg;
    jpeg.Assign(Picture());
    // Saving an empty picture still creates the file, with a length of 0.
    jpeg.SaveToFile(name);
    auto content = kapturix::test::readFile(name);
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->empty());
}

TEST(Jpeg, EveryPixelFormatSavesAsItsColoursWithoutChangingThePicture) {
    // The other depths are all made from this 24-bit picture. Its own file is the reference for
    // the formats that keep every colour.
    const Picture deep = desktopLike(45, 30);
    const Bytes reference = savedAsJpeg(deep);
    struct Case {
        const char* name;
        Picture picture;
        bool sameAs24Bit; // colours pass unchanged, so the file is the 24-bit one's
    } cases[] = {
        {"32-bit", deep.converted(PixelFormat::Bits32), true},
        {"display", deep.converted(PixelFormat::Display), true},
        {"16-bit", deep.converted(PixelFormat::Bits16), false},
        {"8-bit", deep.converted(PixelFormat::Bits8), false},
        {"4-bit", deep.converted(PixelFormat::Bits4), false},
        {"1-bit", deep.converted(PixelFormat::Bits1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is taken before saving, so a conversion done in place on the caller's picture
        // would be noticed.
        const Picture before = c.picture;
        const Bytes file = savedAsJpeg(c.picture);
        EXPECT_TRUE(c.picture == before);
        if (c.sameAs24Bit) {
            // Equal bytes and not just similar pixels: the same colours at the same settings must
            // give the same file.
            EXPECT_TRUE(file == reference);
        }
        // What is coded is the picture's own colours, converted to 24 bits.
        EXPECT_TRUE(file == savedAsJpeg(c.picture.converted(PixelFormat::Bits24)));
    }
}

TEST(Jpeg, EightBitOutputHasAtMost236LibraryColours) {
    const Picture original = desktopLike(120, 72);
    const Bytes file = savedAsJpeg(original);
    const Picture eight = LoadJPEGPicture(ByteSource(file), 8);
    ASSERT_EQ(eight.format(), PixelFormat::Bits8);
    EXPECT_LE(eight.palette().size(), 236u);
    // The lower limit catches a palette that has shrunk to a handful of colours, which the upper
    // limit alone would accept.
    EXPECT_GE(eight.palette().size(), 16u);
    std::set<uint32_t> used;
    for (int y = 0; y < eight.height(); ++y)
        for (int x = 0; x < eight.width(); ++x)
            used.insert(eight.rawPixel(x, y));
    // The set is sorted, so its last element is the greatest index in use. It must be below the
    // palette size, or a pixel would point at no colour.
    EXPECT_LT(*used.rbegin(), eight.palette().size());
    // Dithered, so pixels differ, but the picture as a whole keeps its colours.
    EXPECT_LT(compare(original, eight).mean, 12.0);
    // The depth of 8 in the short form and the jf8Bit setting must lead to the same decoding,
    // dithering included.
    EXPECT_EQ(decoded(file, TJPEGPixelFormat::jf8Bit), eight);
}

TEST(Jpeg, GreyscaleFilesDecodeToGreyPalettes) {
    const Picture original = desktopLike(50, 40);
    const Bytes grey = compressed(original, true, false);
    TJPEGImage jpeg;
    ByteSource source(grey);
    jpeg.LoadFromStream(source);
    EXPECT_TRUE(jpeg.DataIsGrayscale());
    for (const Segment& s : headerSegments(grey))
        if (s.code == 0xC0) {
            // The frame header names one component, so the file really is grey and not a colour
            // file with equal channels.
            EXPECT_EQ(grey[s.at + 7], 1);
        }
    // On a true-colour display too: 8 bits, grey levels only.
    const Picture picture = LoadJPEGPicture(ByteSource(grey), 24);
    ASSERT_EQ(picture.format(), PixelFormat::Bits8);
    // A grey file is reduced to the same 236 entries as a colour file, so neighbouring levels
    // among the 256 can fall together.
    ASSERT_LE(picture.palette().size(), 236u);
    for (Color c : picture.palette().colors())
        ASSERT_TRUE(colorRed(c) == colorGreen(c) && colorGreen(c) == colorBlue(c)) << c;

    // The greyscale setting makes grey pictures of colour files as well.
    TJPEGImage colour;
    const Bytes colourFile = savedAsJpeg(original);
    ByteSource colourSource(colourFile);
    colour.LoadFromStream(colourSource);
    // The setting is changed after loading, so it has to act on decoding: the data stays a colour
    // file and the picture made from it is grey.
    colour.SetGrayscale(true);
    const Picture made = colour.Bitmap();
    ASSERT_EQ(made.format(), PixelFormat::Bits8);
    for (Color c : made.palette().colors())
        ASSERT_TRUE(colorRed(c) == colorGreen(c) && colorGreen(c) == colorBlue(c)) << c;
}

TEST(Jpeg, ProgressiveFilesAndDecodingSettings) {
    const Picture original = desktopLike(77, 51);
    // Progressive at quality 95, high enough for the mean errors below to stay under 3.
    const Bytes progressive = compressed(original, false, true, 95);
    EXPECT_TRUE(hasSegment(progressive, 0xC2));
    TJPEGImage jpeg;
    ByteSource source(progressive);
    jpeg.LoadFromStream(source);
    // The setting is off by default and was not touched here, so loading must have set it.
    EXPECT_TRUE(jpeg.ProgressiveEncoding()); // taken from the data
    EXPECT_EQ(jpeg.Width(), 77);
    EXPECT_EQ(jpeg.Height(), 51);
    const Picture full = jpeg.Bitmap();
    EXPECT_LT(compare(original, full).mean, 3.0);

    // Buffered-image mode decodes once per scan and ends with every scan in.
    jpeg.SetProgressiveDisplay(true);
    const Picture shown = jpeg.Bitmap();
    // Decoding scan by scan may smooth a little differently from decoding in one go, so closeness
    // is asked for and not equality.
    EXPECT_LT(compare(full, shown).mean, 3.0);
    jpeg.SetProgressiveDisplay(false);

    // This setting stays on for the scaled pictures below, which check sizes and not pixels.
    jpeg.SetPerformance(TJPEGPerformance::jpBestSpeed);
    EXPECT_LT(compare(full, jpeg.Bitmap()).mean, 3.0);

    // The sizes are rounded up: half of 77 x 51 is 38.5 x 25.5 and gives 39 x 26, an eighth is 9.6
    // x 6.4 and gives 10 x 7.
    struct ScaleCase {
        TJPEGScale scale;
        int width, height;
    } scales[] = {{TJPEGScale::jsHalf, 39, 26},
                  {TJPEGScale::jsQuarter, 20, 13},
                  {TJPEGScale::jsEighth, 10, 7}};
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(c.width);
        jpeg.SetScale(c.scale);
        EXPECT_EQ(jpeg.Bitmap().width(), c.width);
        EXPECT_EQ(jpeg.Bitmap().height(), c.height);
    }
    EXPECT_EQ(jpeg.Width(), 77); // the data's size stays
}

TEST(Jpeg, ChangingADecodingSettingDecodesAgainButKeepsAnAssignedPicture) {
    const Bytes file = savedAsJpeg(desktopLike(30, 20));
    TJPEGImage jpeg;
    ByteSource source(file);
    jpeg.LoadFromStream(source);
    EXPECT_EQ(jpeg.Bitmap().format(), PixelFormat::Bits24);
    // The 24-bit picture has already been made at this point. The change must discard it, so that
    // the next Bitmap() decodes the kept data again.
    jpeg.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
    EXPECT_EQ(jpeg.Bitmap().format(), PixelFormat::Bits8);
    Picture copy;
    jpeg.AssignTo(copy);
    EXPECT_EQ(copy, jpeg.Bitmap());

    const Picture assigned = desktopLike(12, 9);
    // This object has a picture but no JPEG data, so there is nothing to decode again. Discarding
    // the picture on a changed setting would lose it for good.
    TJPEGImage own;
    own.Assign(assigned);
    own.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
    own.SetScale(TJPEGScale::jsHalf);
    EXPECT_EQ(own.Bitmap(), assigned);
    // Afterwards there is data as well. The assigned picture must still be the one returned, with
    // its exact pixels, and the width is the full 12 despite the scale of one half.
    own.Compress();
    EXPECT_EQ(own.Width(), 12);
    EXPECT_EQ(own.Bitmap(), assigned);
}

TEST(Jpeg, FilesAreWrittenAndReadWhole) {
    TestEnvironment env;
    const std::string name = env.tmpDir() + "/picture.jpg";
    const Picture original = desktopLike(40, 30);
    TJPEGImage out;
    // The default quality is 90, so it has to be raised for the file to equal the one savedAsJpeg
    // makes further down.
    out.SetCompressionQuality(100);
    out.Assign(original);
    out.SaveToFile(name);
    TJPEGImage in;
    in.LoadFromFile(name);
    EXPECT_EQ(in.Data(), savedAsJpeg(original));
    EXPECT_EQ(in.Bitmap(), LoadJPEGPicture(ByteSource(in.Data()), 24));
    try {
        // The same object is used again after a successful load. The message must name the full
        // path.
        in.LoadFromFile(env.tmpDir() + "/missing.jpg");
        FAIL() << "a missing file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + env.tmpDir() + "/missing.jpg");
    }
    EXPECT_THROW(out.SaveToFile(env.tmpDir() + "/no/such/folder.jpg"), std::runtime_error);

    // A sink that fails midway: its own error comes out, not the library's.
    struct FailingSink : ByteSink {
        // The bytes this sink still accepts. The 600 x 400 picture at quality 100 needs far more
        // than 5000, so some write is bound to fail.
        size_t room = 5000;
        void write(const void*, size_t count) override {
            // A write that does not fit throws without taking a part of it. The exception starts
            // below the library's code and has to come out at the caller unchanged.
            if (count > room)
                throw std::runtime_error("Stream write error");
            room -= count;
        }
    } failing;
    // EJPEG is caught first, so a library error cannot slip into the broader handler and be judged
    // there by its text alone.
    try {
        SaveJPEGPicture(desktopLike(600, 400), failing);
        FAIL() << "saved";
    } catch (const EJPEG&) {
        FAIL() << "the sink's error became a library error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

// A 16 x 16 CMYK file of one colour made with libjpeg itself, with or without the Adobe
// marker that says the values are stored inverted (255 - ink).
Bytes cmykFile(const uint8_t cmyk[4], bool adobe) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard error handler ends the process on an error, which will do here because the
    // input is fixed and valid.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed. It belongs
    // to the caller afterwards, hence the free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // Stores the four channels as they are, without the conversion to YCCK. The call sets the
    // Adobe flag itself, so the next line must stay behind it.
    jpeg_set_colorspace(&info, JCS_CMYK);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(16 * 4);
    // One row serves for the whole picture. With the marker the values are inverted, so no ink is
    // stored as 255; without it the ink values go in directly.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = adobe ? uint8_t(255 - cmyk[i % 4]) : cmyk[i % 4];
    while (info.next_scanline < 16) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The size is final only after jpeg_finish_compress has flushed its output, so the copy is
    // made here and before the buffer is freed.
    Bytes file(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return file;
}

TEST(Jpeg, CmykFilesDecodeToTheirColoursWithAndWithoutTheAdobeMarker) {
    struct Case {
        const char* name;
        // The expected colours follow from (255 - ink) * (255 - black) / 255 per channel: half
        // cyan gives red 255 - 128 = 127, and half black gives 127 in all three.
        uint8_t ink[4]; // cyan, magenta, yellow, black
        Color color;
    } cases[] = {
        {"no ink", {0, 0, 0, 0}, kWhite},
        {"magenta and yellow", {0, 255, 255, 0}, rgbColor(255, 0, 0)},
        {"half cyan", {128, 0, 0, 0}, rgbColor(127, 255, 255)},
        {"half black", {0, 0, 0, 128}, rgbColor(127, 127, 127)},
        {"all black", {0, 0, 0, 255}, kBlack},
    };
    for (const Case& c : cases) {
        for (bool adobe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (adobe ? ", Adobe" : ""));
            const Bytes file = cmykFile(c.ink, adobe);
            // 0xEE is the APP14 segment that carries the Adobe marker. This makes sure the two
            // files differ in the way the test relies on.
            EXPECT_EQ(hasSegment(file, 0xEE), adobe);
            const Picture picture = LoadJPEGPicture(ByteSource(file), 24);
            ASSERT_EQ(picture.format(), PixelFormat::Bits24);
            // The file has one colour throughout, so any pixel would do. The tolerance of 2 leaves
            // room for the codec's rounding.
            const Color got = picture.pixel(5, 5);
            EXPECT_NEAR(colorRed(got), colorRed(c.color), 2);
            EXPECT_NEAR(colorGreen(got), colorGreen(c.color), 2);
            EXPECT_NEAR(colorBlue(got), colorBlue(c.color), 2);
            // At 8 bits the palette holds the library's CMYK colours, converted the same way.
            const Picture eight = LoadJPEGPicture(ByteSource(file), 8);
            ASSERT_EQ(eight.format(), PixelFormat::Bits8);
            ASSERT_LE(eight.palette().size(), 236u);
        }
    }
}

// ---- broken data ---------------------------------------------------------------------------

Bytes withByte(Bytes file, size_t at, uint8_t value) {
    // Takes the file by value and returns the changed copy, so calls can be nested to change
    // several bytes and the original stays good.
    file.at(at) = value;
    return file;
}

// Finds the first segment of that kind and returns the position of its length field, right behind
// the two marker bytes. Not finding it fails the test and returns 0, because a function with a
// result cannot use ASSERT.
size_t segmentAt(const Bytes& file, int code) {
    for (const Segment& s : headerSegments(file))
        if (s.code == code)
            return s.at;
    ADD_FAILURE() << "no segment " << code;
    return 0;
}

// A valid file whose EOI follows a Huffman table that claims 300 codes: libjpeg reads it
// only while finishing, after every row has been decoded.
Bytes withBadTableAtTheEnd(const Bytes& file) {
    // The last two bytes are the end marker, which goes back on behind the bad table. The length
    // 0x13 is 19: 2 for itself, 1 for the table number and 16 for the counts. Those add up to 15 *
    // 3 + 255 = 300, above the 256 codes a table may have.
    Bytes bad(file.begin(), file.end() - 2);
    Bytes table = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    for (int i = 0; i < 16; ++i)
        table.push_back(i == 15 ? 255 : 3);
    bad.insert(bad.end(), table.begin(), table.end());
    bad.insert(bad.end(), {0xFF, 0xD9});
    return bad;
}

TEST(Jpeg, BrokenDataFailsWithTheLibrarysMessageCode) {
    const Bytes good = savedAsJpeg(desktopLike(40, 24));
    // From the length field on, the height is at 3, the width at 5 and the sampling factors of the
    // first two components at 9 and 12. The factor 0x55 asks for 5 by 5 where 4 is the most
    // allowed; 0x33 with 0x22 asks for a ratio of 3 to 2, which libjpeg refuses when it sets up
    // decoding.
    const size_t sof = segmentAt(good, 0xC0);
    // The 16 counts start at 3, after the length and the table number. Setting the last of them to
    // 255 adds so many codes to those already there that the sum passes 256. Cutting the file at
    // dht - 2 ends it just before this marker.
    const size_t dht = segmentAt(good, 0xC4);
    // Byte 3 is the number of the first component in the scan, after 2 bytes of length and 1 for
    // how many there are. No component of the frame is numbered 9.
    const size_t sos = segmentAt(good, 0xDA);
    struct Case {
        const char* name;
        Bytes file;
        int code;
        bool atHeader; // already LoadFromStream fails
    } cases[] = {
        {"empty", {}, JERR_INPUT_EMPTY, true},
        {"not JPEG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, JERR_NO_SOI, true},
        {"ends after the frame header", Bytes(good.begin(), good.begin() + ptrdiff_t(dht - 2)),
         JERR_SOF_NO_SOS, true},
        {"ends after the first marker", Bytes(good.begin(), good.begin() + 20), JERR_NO_IMAGE,
         true},
        {"width 0", withByte(withByte(good, sof + 5, 0), sof + 6, 0), JERR_EMPTY_IMAGE, true},
        {"Huffman table of more than 256 codes", withByte(good, dht + 3 + 15, 0xFF),
         JERR_BAD_HUFF_TABLE, true},
        {"scan of an unknown component", withByte(good, sos + 3, 9), JERR_BAD_COMPONENT_ID, true},
        {"bad sampling factor", withByte(good, sof + 9, 0x55), JERR_BAD_SAMPLING, true},
        {"chroma sampled by 2/3", withByte(withByte(good, sof + 9, 0x33), sof + 12, 0x22),
         JERR_FRACT_SAMPLE_NOTIMPL, false},
        {"bad table after the last row", withBadTableAtTheEnd(good), JERR_BAD_HUFF_TABLE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind of damage must give the same code at both depths, also where the 8-bit path
        // quantizes the colours on top.
        for (TJPEGPixelFormat format : {TJPEGPixelFormat::jf24Bit, TJPEGPixelFormat::jf8Bit}) {
            TJPEGImage jpeg;
            jpeg.SetPixelFormat(format);
            ByteSource source(c.file);
            try {
                jpeg.LoadFromStream(source);
                // Reaching this line means that the header was accepted, which is right only for
                // damage that shows up while decoding.
                EXPECT_FALSE(c.atHeader) << "the header was read";
                jpeg.Bitmap();
                FAIL() << "decoded";
            } catch (const EJPEG& e) {
                // The number must be the library's own for this damage, so an error of another
                // kind does not pass.
                EXPECT_EQ(std::string(e.what()), errorText(c.code));
                EXPECT_TRUE(std::regex_match(e.what(), std::regex("JPEG error #[0-9]+")));
            }
            if (c.atHeader) {
                // A failed load leaves no data behind, so the object does not hold a file it could
                // not read.
                EXPECT_TRUE(jpeg.Data().empty());
            }
        }
        EXPECT_THROW(LoadJPEGPicture(ByteSource(c.file), 24), EJPEG);
    }
}

TEST(Jpeg, DamagedScanDataDecodesAsTheLibraryFillsIt) {
    // libjpeg only warns about scan data that ends early or holds bad codes and fills in
    // the rest; files with most of their picture there give whole pictures.
    const Picture original = desktopLike(64, 64);
    const Bytes good = savedAsJpeg(original);
    const size_t data = segmentAt(good, 0xDA) + 12;
    Bytes truncated(good.begin(), good.begin() + ptrdiff_t(data + (good.size() - data) * 7 / 8));
    // Bytes below 0xFF, after a byte that is not 0xFF either, so no marker appears.
    Bytes scrambled = good;
    size_t from = data + 40;
    while (scrambled[from - 1] == 0xFF)
        ++from;
    for (size_t i = from; i < from + 300; ++i)
        scrambled[i] = uint8_t((i * 37) % 200);
    for (const Bytes& file : {truncated, scrambled}) {
        const Picture picture = LoadJPEGPicture(ByteSource(file), 24);
        EXPECT_EQ(picture.width(), 64);
        EXPECT_EQ(picture.height(), 64);
    }
    // The top rows of the truncated file are as in the whole one.
    const Picture whole = LoadJPEGPicture(ByteSource(good), 24);
    const Picture half = LoadJPEGPicture(ByteSource(truncated), 24);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(half.pixel(x, 0), whole.pixel(x, 0));
}

TEST(Jpeg, DataThatEndsBeforeMostOfThePictureIsRefused) {
    // 64 x 256: the rows of blocks come in order, so a cut shows how much of it came.
    const Picture original = desktopLike(64, 256);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const Bytes good = compressed(original, false, progressive);
        const size_t data = segmentAt(good, 0xDA) + 8;
        // Cut in the first scan, a tenth of the way through it.
        size_t scanEnd = data;
        while (scanEnd + 1 < good.size() && !(good[scanEnd] == 0xFF && good[scanEnd + 1] == 0xDA))
            ++scanEnd;
        const Bytes cut(good.begin(), good.begin() + ptrdiff_t(data + (scanEnd - data) / 10));
        EXPECT_THROW(LoadJPEGPicture(ByteSource(cut), 24), EJPEG);
        EXPECT_THROW(LoadJPEGPicture(ByteSource(cut), 8), EJPEG);
    }
    // A progressive file cut after its first scans shows the whole picture coarser.
    const Bytes progressive = compressed(original, false, true);
    const Bytes coarse(progressive.begin(),
                       progressive.begin() + ptrdiff_t(progressive.size() * 3 / 4));
    EXPECT_EQ(LoadJPEGPicture(ByteSource(coarse), 24).height(), 256);
}

TEST(Jpeg, FramesFarLargerThanTheirDataCanFillAreRefused) {
    // A frame header of 18000 x 18000 on a file of a few hundred bytes: nearly all of the
    // picture would be the library's grey.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        Bytes file = compressed(desktopLike(16, 16), true, progressive);
        const size_t sof = segmentAt(file, progressive ? 0xC2 : 0xC0);
        for (size_t at : {sof + 3, sof + 5}) {
            file[at] = 18000 >> 8;
            file[at + 1] = 18000 & 0xFF;
        }
        EXPECT_THROW(LoadJPEGPicture(ByteSource(file), 24), EJPEG);
        TJPEGImage jpeg;
        ByteSource source(file);
        jpeg.LoadFromStream(source);
        EXPECT_EQ(jpeg.Width(), 18000); // the header itself reads
        EXPECT_THROW(jpeg.Bitmap(), EJPEG);
    }
    // Flat pictures compress far, and still load.
    for (bool grey : {false, true}) {
        Picture white(2000, 1500, PixelFormat::Bits24);
        std::fill(white.row(0), white.row(0) + white.stride() * 1500, 0xFF);
        const Bytes file = compressed(white, grey, false, 75);
        EXPECT_EQ(LoadJPEGPicture(ByteSource(file), 24).width(), 2000) << file.size();
    }
}

TEST(Jpeg, OversizedPicturesAreRefusedBeforeTheLibraryAllocatesThem) {
    // A progressive header of 30000 x 30000: decoding would need 2.7 GB of coefficients
    // before the first row; the picture alone would be 2.7 GB.
    Bytes file = compressed(desktopLike(16, 16), false, true);
    const size_t sof = segmentAt(file, 0xC2);
    for (size_t at : {sof + 3, sof + 5}) {
        // Sizes are stored high byte first: 30000 is 0x7530, so 0x75 and then 0x30. The loop
        // patches the height at 3 and the width at 5.
        file[at] = 30000 >> 8;
        file[at + 1] = 30000 & 0xFF;
    }
    TJPEGImage jpeg;
    ByteSource source(file);
    // Loading reads the header without decoding, so it succeeds, and the size can be asked for
    // before the picture is refused.
    jpeg.LoadFromStream(source);
    EXPECT_EQ(jpeg.Width(), 30000);
    // 30000 * 30000 * 3 bytes is too much for the picture itself, so the error is the picture's
    // and not a JPEG one.
    EXPECT_THROW(jpeg.Bitmap(), PictureError);
    // At 8 bits it is 900 MB, within the picture model's limit; its coefficients are not.
    jpeg.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
    // The limit on the library's memory takes over here, and the error type shows which of the two
    // limits was met. The change of format also made the object try again after the first failure.
    EXPECT_THROW(jpeg.Bitmap(), EJPEG);
}

} // namespace
} // namespace kapturix::files::test
