// Tests of the GIF writer: file layout, import of pictures, LZW choices and errors.
#include "files/GIFImage.h"
#include "files/GIFLzw.h"

#include "tests/files/GifTestSupport.h"

#include <gtest/gtest.h>

namespace kapturix::files::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The data sub-blocks of a file written for one image, from the code size byte on.
struct ImageData {
    // First byte of the image data, the LZW minimum code size; the codes themselves start one bit
    // wider.
    int codeSize = 0;
    // Length bytes in file order, without the closing 0, so a test can check how the writer cut
    // the data.
    std::vector<int> blockSizes;
    Bytes data;     // the sub-blocks' bytes joined
    size_t end = 0; // offset just after the terminator
};

// `at` must be the offset of the code size byte. The walk hops from length byte to length byte
// until it meets a 0, joining the payloads so that codes crossing a block border can be read
// straight through.
ImageData imageDataAt(const Bytes& file, size_t at) {
    ImageData d;
    d.codeSize = file.at(at++);
    while (file.at(at) != 0) {
        int n = file[at++];
        d.blockSizes.push_back(n);
        d.data.insert(d.data.end(), file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + n));
        at += size_t(n);
    }
    // `at` rests on the terminator here. In a file with one image, `end` is therefore the index of
    // the trailer, and `end + 1` equals the file size.
    d.end = at + 1;
    return d;
}

// Offset of the code size byte in a file with no global table and one image whose local
// table has `tableEntries` entries.
size_t codeSizeOffset(int tableEntries) {
    // 6 signature bytes and 7 of logical screen make 13, the image descriptor with its 0x2C takes
    // 10, and each colour takes 3. With 256 entries that gives 13 + 10 + 768 = 791.
    return 13 + 10 + 3 * size_t(tableEntries);
}

// Reads codes back the way a decoder tracks their width; notes where clear codes arrive.
struct CodeTrace {
    std::vector<int> codes;
    std::vector<int> widths;
    // Taken before the reset, so the entry for the opening clear code is just the starting value,
    // 258 for code size 8.
    std::vector<int> nextFreeAtClear; // the decoder's next free code when a clear arrives
};

// Tracks only how many dictionary entries a decoder would have, not the strings, since the count
// alone decides the code width. Stops after the end code, which is included in `codes`, or when
// too few bits are left for a whole code.
CodeTrace traceCodes(const ImageData& d) {
    CodeTrace t;
    const int clear = 1 << d.codeSize;
    // For code size 8: clear is 256, end is 257, the first free code is 258, codes start 9 bits
    // wide, and the width grows when `next` reaches 512.
    int width = d.codeSize + 1, next = clear + 2, limit = 2 * clear;
    // The first code after a clear has no predecessor to extend, so it adds no dictionary entry
    // and must not advance `next`.
    bool first = true;
    uint64_t acc = 0;
    int bits = 0;
    size_t at = 0;
    for (;;) {
        // Bytes enter above the bits still waiting, as GIF packs codes least significant bit
        // first. At most 11 bits wait when a byte is added, so `acc` can't overflow.
        while (bits < width && at < d.data.size()) {
            acc |= uint64_t(d.data[at++]) << bits;
            bits += 8;
        }
        if (bits < width)
            break;
        int code = int(acc & ((1u << width) - 1));
        acc >>= width;
        bits -= width;
        t.codes.push_back(code);
        t.widths.push_back(width);
        if (code == clear) {
            // Must come before the reset below, which puts `next` back to its starting value.
            t.nextFreeAtClear.push_back(next);
            width = d.codeSize + 1, next = clear + 2, limit = 2 * clear;
            first = true;
            continue;
        }
        if (code == clear + 1)
            break;
        if (first) {
            first = false;
            continue;
        }
        // From code size 8, `next` goes from 258 to 512 after 255 codes: the first adds nothing
        // and 254 add one each. The following code is read with 10 bits. Once `limit` is 4096 the
        // width stays at 12, the widest a GIF code may be.
        if (next < 4096) {
            ++next;
            if (next >= limit && limit < 4096) {
                limit *= 2;
                ++width;
            }
        }
    }
    return t;
}

// The 13 bytes before the first block, sizes low byte first. In 0x77 the top bit is clear, so no
// global colour table follows and the next block starts at offset 13.
Bytes programHeaderBytes(int width, int height) {
    return Bytes{'G',
                 'I',
                 'F',
                 '8',
                 '7',
                 'a',
                 uint8_t(width),
                 uint8_t(width >> 8),
                 uint8_t(height),
                 uint8_t(height >> 8),
                 0x77,
                 0,
                 0};
}

TEST(GifWriter, ProgramPictureHasTheFixedLayout) {
    IndexedPicture p = picture8(3, 2, {0, 1, 2, 255, 254, 3});
    Bytes file = encode(p);

    Bytes expected = programHeaderBytes(3, 2);
    // Separator, left 0, top 0, width 3, height 2. The packed byte 0x87 announces a local table
    // (0x80) of 2^(7+1) = 256 entries.
    Bytes descriptor{0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x87};
    expected.insert(expected.end(), descriptor.begin(), descriptor.end());
    for (const auto& c : p.palette)
        expected.insert(expected.end(), {c.Red, c.Green, c.Blue});
    ASSERT_GT(file.size(), expected.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + ptrdiff_t(expected.size())), expected);
    ImageData d = imageDataAt(file, expected.size());
    EXPECT_EQ(d.codeSize, 8);
    // Only the trailer may follow the image data.
    EXPECT_EQ(d.end + 1, file.size());
    EXPECT_EQ(file.back(), 0x3B);
}

// Three 9-bit codes, 256, 0 and 257, take 27 bits and so 4 bytes. The set bits are 8, 18 and 26,
// which gives 00 01 04 04.
TEST(GifWriter, SinglePixelEncodesAsClearPixelEnd) {
    Bytes file = encode(picture8(1, 1, {0}));
    size_t at = codeSizeOffset(256);
    EXPECT_EQ(Bytes(file.begin() + ptrdiff_t(at), file.end()),
              (Bytes{8, 4, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}));
}

TEST(GifWriter, SmallTablesGetTheirPowerOfTwoSizeAndCodeSize) {
    struct Case {
        const char* name;
        int bits;
        int used;
        // The used colours rounded up to a power of two, at least 2: five colours are written as
        // eight entries.
        int writtenEntries;
        uint8_t imagePacked;
        uint8_t headerPacked;
        // Never below 2, the smallest GIF allows, even where the table has just two entries.
        int codeSize;
    };
    const Case cases[] = {
        {"one colour", 1, 1, 2, 0x80, 0x00, 2},
        {"two colours", 1, 2, 2, 0x80, 0x00, 2},
        {"five colours", 4, 5, 8, 0x82, 0x22, 3},
        {"sixteen colours", 4, 0, 16, 0x83, 0x33, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedPicture p;
        p.width = 1;
        p.height = 1;
        p.bitsPerPixel = c.bits;
        p.rows = {0};
        // A `used` of 0 stands for the full palette of the bit depth, here 1 << 4 = 16 colours.
        p.palette = distinctPalette(c.used ? c.used : 1 << c.bits);
        p.usedColors = c.used;
        Bytes file = encode(p);
        EXPECT_EQ(file[10], c.headerPacked);
        // The packed byte is the last of the 10 descriptor bytes, which start at offset 13.
        EXPECT_EQ(file[13 + 9], c.imagePacked);
        const size_t table = 13 + 10;
        for (int i = 0; i < c.writtenEntries; ++i) {
            // Entries past the picture's own palette are padding and must equal a default
            // TGIFColor.
            TGIFColor expected = i < int(p.palette.size()) ? p.palette[size_t(i)] : TGIFColor{};
            EXPECT_EQ(file[table + 3 * i], expected.Red) << i;
            EXPECT_EQ(file[table + 3 * i + 1], expected.Green) << i;
            EXPECT_EQ(file[table + 3 * i + 2], expected.Blue) << i;
        }
        ImageData d = imageDataAt(file, codeSizeOffset(c.writtenEntries));
        EXPECT_EQ(d.codeSize, c.codeSize);
        CodeTrace t = traceCodes(d);
        const int clear = 1 << c.codeSize;
        EXPECT_EQ(t.codes, (std::vector<int>{clear, 0, clear + 1}));
        EXPECT_EQ(t.widths.front(), c.codeSize + 1);
    }
}

TEST(GifWriter, TwoColourSinglePixelIsExact) {
    IndexedPicture p;
    p.width = p.height = 1;
    p.bitsPerPixel = 1;
    p.rows = {0};
    p.palette = blackWhite();
    Bytes file = encode(p);
    // clear 4, pixel 0, end 5, three bits each: 0b101'000'100.
    EXPECT_EQ(Bytes(file.begin() + ptrdiff_t(codeSizeOffset(2)), file.end()),
              (Bytes{2, 2, 0x44, 0x01, 0x00, 0x3B}));
}

TEST(GifWriter, FullDictionaryResetsWithoutThirteenBitCodesOrCode4095) {
    // Noise rarely repeats, so nearly every code adds an entry and 120000 pixels fill the
    // dictionary several times.
    IndexedPicture p = picture8(400, 300, noise(400 * 300, 7));
    Bytes file = encode(p);
    ImageData d = imageDataAt(file, codeSizeOffset(256));
    CodeTrace t = traceCodes(d);
    ASSERT_GE(t.nextFreeAtClear.size(), 3u) << "the dictionary never filled";
    EXPECT_EQ(t.codes.front(), 256);
    EXPECT_EQ(t.nextFreeAtClear.front(), 258);
    // Starts at 1 because the opening clear meets an empty dictionary. Going from 258 to 4095
    // takes 3838 codes between two clears.
    for (size_t i = 1; i < t.nextFreeAtClear.size(); ++i)
        EXPECT_EQ(t.nextFreeAtClear[i], 4095) << "clear " << i;
    for (size_t i = 0; i < t.codes.size(); ++i) {
        ASSERT_LE(t.widths[i], 12);
        ASSERT_NE(t.codes[i], 4095);
        // A clear code in mid-stream still has the old width of 12 bits; only the code after it
        // drops back to 9.
        if (t.codes[i] == 256 && i > 0) {
            EXPECT_EQ(t.widths[i], 12);
            ASSERT_LT(i + 1, t.codes.size());
            EXPECT_EQ(t.widths[i + 1], 9);
        }
    }
    EXPECT_EQ(t.codes.back(), 257);
    // The writer fills blocks to 254 bytes, one less than the format's limit of 255; only the last
    // may be shorter.
    for (size_t i = 0; i + 1 < d.blockSizes.size(); ++i)
        ASSERT_EQ(d.blockSizes[i], 254);
    EXPECT_LE(d.blockSizes.back(), 254);
}

TEST(GifWriter, SixHundredDataBytesGoOutAs254And254And92) {
    // Literal-heavy data grows by about a code per pixel: find the length giving 600 bytes.
    for (int width = 300; width < 800; ++width) {
        // The same seed makes each wider row extend the previous one. 256 codes of 9 bits fill 288
        // bytes and 249 codes of 10 bits need the other 312, so a length near 500 is expected to
        // hit 600.
        IndexedPicture p = picture8(width, 1, noise(size_t(width), 11));
        Bytes file = encode(p);
        ImageData d = imageDataAt(file, codeSizeOffset(256));
        if (d.data.size() != 600)
            continue;
        EXPECT_EQ(d.blockSizes, (std::vector<int>{254, 254, 92}));
        EXPECT_EQ(d.end + 1, file.size());
        return;
    }
    FAIL() << "no picture gave 600 data bytes";
}

TEST(GifWriter, EmptyPictureIsHeaderAndTrailer) {
    // One zero side is enough: 5 x 0 is written with a 0 x 0 screen and no image descriptor, just
    // like 0 x 0.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
        IndexedPicture p = picture8(w, h, {});
        Bytes expected = programHeaderBytes(0, 0);
        expected.push_back(0x3B);
        EXPECT_EQ(encode(p), expected) << w << "x" << h;
    }
}

TEST(GifWriter, AssigningToFreshPictureIssuesTheThreeWarnings) {
    TGIFImage gif;
    std::vector<std::string> warnings;
    // Has to be set before Assign, which is the call that raises the warnings.
    gif.OnWarning = [&](const void*, TGIFSeverity s, const std::string& text) {
        EXPECT_EQ(s, TGIFSeverity::Warning);
        warnings.push_back(text);
    };
    IndexedPicture p = picture8(4, 3, Bytes(12, 1));
    gif.Assign(p.source());
    EXPECT_EQ(warnings,
              (std::vector<std::string>{GIFText::ImageWidthTooSmall, GIFText::ImageHeightTooSmall,
                                        GIFText::ImageExceedsScreen}));
    EXPECT_EQ(gif.Header().Width, 4);
    EXPECT_EQ(gif.Header().Height, 3);
    warnings.clear();
    // 2 x 2 fits within the 4 x 3 screen that Assign left behind.
    gif.Add(picture8(2, 2, Bytes(4, 0)).source());
    EXPECT_TRUE(warnings.empty()) << "a frame inside the screen needs no growth";
}

TEST(GifWriter, ImportUnpacksOneAndFourBitRowsMostSignificantFirst) {
    IndexedPicture one;
    one.width = 10;
    one.height = 2;
    one.bitsPerPixel = 1;
    // Ten pixels take two bytes per row, and the low six bits of the second are padding that must
    // not reach the pixels.
    one.rows = {0b10110000, 0b01000000, 0b00000001, 0b11000000};
    one.palette = blackWhite();
    IndexedPicture four;
    four.width = 3;
    four.height = 2;
    four.bitsPerPixel = 4;
    // Three pixels leave half a byte over: in 0x5A the 5 is a pixel and the A is padding, so 10 is
    // missing from the expected data.
    four.rows = {0x12, 0x30, 0xF0, 0x5A};
    four.palette = distinctPalette(16);
    struct Case {
        const IndexedPicture& picture;
        Bytes expected;
    } cases[] = {
        {one, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {four, {1, 2, 3, 15, 0, 5}},
    };
    for (const Case& c : cases) {
        TGIFSubImage image(nullptr);
        image.Assign(c.picture.source());
        EXPECT_EQ(image.Data, c.expected);
        EXPECT_EQ(image.ColorMap.Count(), 1 << c.picture.bitsPerPixel);
    }
}

TEST(GifWriter, DeviceColoursBuildTableInOrderOfFirstAppearance) {
    const TGIFColor red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    std::vector<TGIFColor> pixels{blue, blue, red, green, red, blue, green, green};
    // None of these twelve equals an earlier colour, so the table ends with 3 + 12 = 15 entries.
    for (int i = 0; i < 12; ++i) // more colours than the cache holds, then an old one again
        pixels.push_back(TGIFColor{uint8_t(i), 1, 2});
    pixels.push_back(red);
    TGIFSourceBitmap b;
    b.Width = int(pixels.size());
    b.Height = 1;
    b.BitsPerPixel = 0;
    // The bitmap only points into `pixels`, so the vector must be complete before this line; a
    // later push_back could move its storage.
    b.Colors = pixels.data();
    TGIFSubImage image(nullptr);
    image.Assign(b);
    ASSERT_EQ(image.ColorMap.Count(), 15);
    EXPECT_EQ(image.ColorMap[0], blue);
    EXPECT_EQ(image.ColorMap[1], red);
    EXPECT_EQ(image.ColorMap[2], green);
    Bytes expected{0, 0, 1, 2, 1, 0, 2, 2};
    for (int i = 0; i < 12; ++i)
        expected.push_back(uint8_t(3 + i));
    // Red must be found again at its old index 1, although twelve other colours came in between,
    // and not be added a second time.
    expected.push_back(1);
    EXPECT_EQ(image.Data, expected);
}

TEST(GifWriter, RefusalsCarryTheirTexts) {
    std::vector<TGIFColor> many(257);
    // The second component keeps entry 256, {0, 1, 9}, apart from entry 0, {0, 0, 9}; without it
    // there would be only 256 distinct colours and no overflow.
    for (int i = 0; i < 257; ++i)
        many[size_t(i)] = TGIFColor{uint8_t(i), uint8_t(i >> 8), 9};
    TGIFSourceBitmap overflow;
    overflow.Width = 257;
    overflow.Height = 1;
    overflow.BitsPerPixel = 0;
    overflow.Colors = many.data();
    // Ample storage and a stride that fits two 16-bit pixels, so that the pixel format is the only
    // thing to refuse.
    Bytes row(64);
    TGIFSourceBitmap sixteenBits;
    sixteenBits.Width = sixteenBits.Height = 2;
    sixteenBits.BitsPerPixel = 16;
    sixteenBits.Bits = row.data();
    sixteenBits.Stride = 4;
    TGIFSourceBitmap noBits;
    noBits.Width = noBits.Height = 2;
    struct Case {
        const char* text;
        std::function<void()> run;
    } cases[] = {
        {GIFText::ColorTableOverflow, [&] { TGIFImage().Assign(overflow); }},
        {GIFText::UnsupportedPixelFormat, [&] { TGIFImage().Assign(sixteenBits); }},
        {GIFText::BitmapNotValid, [&] { TGIFImage().Assign(noBits); }},
        {GIFText::UnsupportedVersion,
         [&] {
             // An image without any frames has no version to write, so saving it is what gets
             // refused.
             TGIFImage gif;
             encode(gif);
         }},
        {GIFText::ObjectTypeNotSupported, [&] { TGIFImage().Add(nullptr); }},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(GifWriter, VersionFollowsImagesOnly) {
    IndexedPicture p = picture8(2, 2, Bytes(4, 0));
    TGIFImage gif;
    gif.Assign(p.source());
    gif.Header().AspectRatio = 49; // the header takes no part
    EXPECT_EQ(gif.Version(), "87a");
    auto comment = std::make_unique<TGIFCommentExtension>(&gif.Images()[0]);
    comment->Text = {"hello"};
    gif.Images()[0].Extensions.Add(std::move(comment));
    Bytes file = encode(gif);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    // The comment goes ahead of the descriptor.
    const Bytes commentBytes{0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0, 0x2C};
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 13 + 10), commentBytes);
}

TEST(GifWriter, InterlacedImageWithoutLocalTableIsWrittenInPassOrder) {
    // Rows of one pixel whose value is the row number: written order is the pass order.
    TGIFImage gif;
    gif.Header().ColorMap.SetCount(16);
    auto image = std::make_unique<TGIFSubImage>(&gif);
    image->Width = 1;
    image->Height = 10;
    // Sets the interlace bit alone. With 0x80 clear the image has no local table and relies on the
    // 16 global colours.
    image->PackedFields = 0x40;
    for (int y = 0; y < 10; ++y)
        image->Data.push_back(uint8_t(y));
    gif.Add(std::move(image));
    Bytes file = encode(gif);
    // 13 header bytes, 16 x 3 = 48 of global table and 10 of descriptor put the code size byte at
    // 71.
    const size_t at = 13 + 48 + 10;
    EXPECT_EQ(file[13 + 48 + 9], 0x40);
    ImageData d = imageDataAt(file, at);
    CodeTrace t = traceCodes(d);
    // With all pixels distinct, each is its own code after the clear code.
    std::vector<int> order(t.codes.begin() + 1, t.codes.end() - 1);
    // The passes take rows 0, 8; then 4; then 2, 6; then the odd rows.
    EXPECT_EQ(order, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

TEST(GifWriter, PixelValuesBeyondTheCodeSizeWrapAround) {
    // Five colours give code size 3: a stored 12 would read as a table code, so it goes out
    // as 12 mod 8 and the stream stays decodable.
    IndexedPicture p;
    p.width = 4;
    p.height = 1;
    p.bitsPerPixel = 4;
    // The pixels are 1, 12, 4 and 15. Modulo 8 they become 1, 4, 4 and 7, the values expected
    // after reading back.
    p.rows = {0x1C, 0x4F};
    p.palette = distinctPalette(5);
    p.usedColors = 5;
    TGIFImage read;
    std::vector<std::string> warnings;
    load(read, encode(p), &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(read.Images()[0].Data, (Bytes{1, 4, 4, 7}));
}

// FNV-1a over the bytes: a fingerprint of a whole written file.
uint64_t fingerprint(const Bytes& bytes) {
    // XOR comes before the multiplication, and the product is meant to wrap at 64 bits; changing
    // either alters every stored hash.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// A screen-like 8-bit picture: flat areas, rows of glyph-like specks, a dithered patch and a
// gradient, so that strings grow long, repeat and break off as on a desktop.
Bytes screenLikePixels(int width, int height) {
    Bytes p(size_t(width) * size_t(height), 180);
    // The fixed seed and the exact sequence of random() calls determine the pixels, and with them
    // the stored fingerprints.
    uint32_t seed = 99;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // The && skips random() on 7 of every 18 rows, so swapping its operands would shift the
    // sequence and change the picture.
    for (int y = 40; y < height - 40; ++y)
        for (int x = 30; x < width / 2; ++x)
            p[size_t(y) * size_t(width) + size_t(x)] = (y % 18 < 11 && random() % 3 == 0) ? 0 : 215;
    // Cells of 9 x 13 pixels, each mixing six neighbouring values. The largest is 35 * 6 + 5 =
    // 215, so the byte can't overflow.
    for (int y = 20; y < height - 20; ++y)
        for (int x = width / 2 + 10; x < width - 10; ++x)
            p[size_t(y) * size_t(width) + size_t(x)] =
                uint8_t(((x / 9 + y / 13) % 36) * 6 + random() % 6);
    // The last row climbs from 216 to 255 and, at a width of 800, ends at 216 + 799 * 40 / 800 =
    // 255.
    for (int x = 0; x < width; ++x)
        p[size_t(height - 1) * size_t(width) + size_t(x)] = uint8_t(216 + x * 40 / width);
    return p;
}

TEST(GifWriter, WrittenFilesKeepTheirExactBytes) {
    // Fingerprints of the files as the writer has always written these pictures: any change
    // to the encoder must leave every byte as it was (code choice, widths, resets, blocks).
    struct Case {
        const char* name;
        IndexedPicture picture;
        bool interlaced;
        size_t size;
        uint64_t hash;
    } cases[] = {
        {"screen-like 8-bit", picture8(800, 600, screenLikePixels(800, 600)), false, 219526,
         0xf97651a8a5c7749aull},
        {"noise of 256 colours", picture8(300, 300, noise(300 * 300, 7)), false, 124525,
         0x3210028b83d1ace2ull},
        {"noise of 16 colours", picture8(640, 200, noise(640 * 200, 11, 16), 16), false, 78177,
         0x1a02da0de30da899ull},
        {"noise of 2 colours", picture8(500, 400, noise(500 * 400, 13, 2), 2), false, 29826,
         0xe3af00c71b03f22cull},
        {"noise of 5 colours, interlaced", picture8(123, 77, noise(123 * 77, 17, 5), 5), true, 3292,
         0x4005781be734d202ull},
        {"one colour, 1920 x 1080", picture8(1920, 1080, Bytes(1920 * 1080, 3)), false, 3510,
         0x08cebcf01b7396e9ull},
        {"screen-like, interlaced", picture8(333, 251, screenLikePixels(333, 251)), true, 29489,
         0x05226fe2535bcf88ull},
    };
    for (const Case& c : cases) {
        TGIFImage gif;
        gif.Assign(c.picture.source());
        // Assign creates the image, so the interlace bit can only be added after it, and it must
        // be there before the file is encoded.
        if (c.interlaced)
            gif.Images()[0].PackedFields |= 0x40;
        const Bytes file = encode(gif);
        EXPECT_EQ(file.size(), c.size) << c.name;
        // Prints the hash found in hex, the form in which the table holds it.
        EXPECT_EQ(fingerprint(file), c.hash) << c.name << std::hex << " 0x" << fingerprint(file);
    }
}

TEST(GifWriter, InterlaceRowOrderVisitsEveryRowOnce) {
    // Passes start at rows 0, 4, 2 and 1, and one that starts beyond the last row adds nothing:
    // height 2 uses only the first and the last.
    struct Case {
        int height;
        std::vector<int> rows;
    } cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {4, {0, 2, 1, 3}},
        {5, {0, 4, 2, 1, 3}},
        {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GIFInterlaceRows(c.height), c.rows) << c.height;
}

} // namespace
} // namespace kapturix::files::test
