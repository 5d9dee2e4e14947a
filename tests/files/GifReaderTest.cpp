// Tests of the GIF reader: round trip with the writer, block parsing, decoder, rendering.
#include "files/GIFImage.h"
#include "files/GIFLzw.h"

#include "tests/files/GifTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kapturix::files::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Four entries fill a 2-bit table exactly, so the count read back is 4 without padding.
const std::vector<TGIFColor> kFour = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};

// Gives the text of the GIFException, or an empty string if nothing was thrown. With `render` set,
// Render() runs in the same try block, so the text alone does not tell which of the two steps
// failed. Other exception types pass through and fail the test.
std::string errorOf(const Bytes& bytes, bool render = false) {
    try {
        TGIFImage gif;
        load(gif, bytes);
        if (render)
            gif.Render();
    } catch (const GIFException& e) {
        return e.what();
    }
    return "";
}

TEST(GifReader, WriterOutputReadsBackIdentically) {
    struct Case {
        const char* name;
        IndexedPicture picture;
    };
    IndexedPicture twoColours;
    twoColours.width = 9;
    twoColours.height = 3;
    twoColours.bitsPerPixel = 1;
    // Nine pixels at 1 bit take two bytes per row, so three rows need 6 bytes, the last 7 bits of
    // each row being padding.
    twoColours.rows = noise(6, 3);
    twoColours.palette = blackWhite();
    const Case cases[] = {
        {"single pixel", picture8(1, 1, {77})},
        {"two colours", twoColours},
        {"five colours", picture8(7, 5, noise(35, 5, 5), 5)},
        {"flat screen", picture8(640, 100, Bytes(64000, 17))},
        {"noise over several dictionary resets", picture8(300, 200, noise(60000, 9))},
        {"screen-like runs", picture8(257, 63,
                                      [] {
                                          // Values 0 to 3 all become 200, which makes runs. A 4
                                          // becomes 160 and a 5 becomes 200, plus the row number
                                          // modulo 3, so a 5 in row 1 gives 201 and rows differ
                                          // slightly from each other.
                                          Bytes b = noise(257 * 63, 4, 6);
                                          for (size_t i = 0; i < b.size(); ++i)
                                              b[i] = uint8_t(b[i] < 4 ? 200
                                                                      : b[i] * 40 + (i / 257) % 3);
                                          return b;
                                      }())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage written;
        written.Assign(c.picture.source());
        Bytes file = encode(written);
        TGIFImage read;
        std::vector<std::string> warnings;
        load(read, file, &warnings);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        ASSERT_EQ(read.Images().Count(), 1);
        const TGIFSubImage& a = written.Images()[0];
        const TGIFSubImage& b = read.Images()[0];
        EXPECT_EQ(b.Width, a.Width);
        EXPECT_EQ(b.Height, a.Height);
        EXPECT_TRUE(b.Data == a.Data);
        // The file pads the table to a power of two: five colours need 3 bits and come back as 8
        // entries, of which 5 to 7 must equal TGIFColor{}.
        const int entries = 1 << a.ColorMap.BitsPerPixel();
        ASSERT_EQ(b.ColorMap.Count(), entries);
        for (int i = 0; i < entries; ++i)
            EXPECT_EQ(b.ColorMap[i], i < a.ColorMap.Count() ? a.ColorMap[i] : TGIFColor{}) << i;
        // Writing the read picture again gives the same file.
        TGIFImage copy;
        // This goes through Assign from another GIF, not from a picture source, so it also checks
        // that the padded table and the pixels survive copying byte for byte.
        copy.Assign(read);
        EXPECT_TRUE(encode(copy) == file);
    }
}

TEST(GifReader, HeaderSignatureAndBlockSequence) {
    const Bytes pixels = literalData({1, 2, 3, 0});
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> warnings;
        int images;
    };
    // A block starts with 0x2C for an image, 0x21 for an extension or 0x3B for the trailer. Zero
    // bytes between blocks and a missing trailer pass without a warning. An unknown byte such as
    // 0x99 stops reading, so the image behind it is lost but the one before it is kept.
    const Case cases[] = {
        {"lower-case signature, any version",
         GifBytes().header(2, 2, kFour, "gif00z").image(0, 0, 2, 2, pixels).trailer().bytes(),
         {},
         1},
        {"zero bytes between blocks and no trailer",
         GifBytes()
             .header(2, 2, kFour)
             .raw({0, 0})
             .image(0, 0, 2, 2, pixels)
             .raw({0, 0})
             .image(0, 0, 2, 2, pixels)
             .bytes(),
         {},
         2},
        {"bytes after the trailer are not read",
         GifBytes()
             .header(2, 2, kFour)
             .image(0, 0, 2, 2, pixels)
             .trailer()
             .raw({0x99, 0x2C})
             .bytes(),
         {},
         1},
        {"unknown block ends the sequence quietly",
         GifBytes()
             .header(2, 2, kFour)
             .image(0, 0, 2, 2, pixels)
             .raw({0x99})
             .image(0, 0, 2, 2, pixels)
             .bytes(),
         {GIFText::UnknownBlockType, GIFText::InvalidTrailer},
         1},
        {"extensions after the last image form an image without pixels",
         GifBytes()
             .header(2, 2, kFour)
             .image(0, 0, 2, 2, pixels)
             .raw({0x21, 0xFE, 2, 'h', 'i', 0})
             .trailer()
             .bytes(),
         {},
         2},
        {"descriptor of size 0 takes the logical screen's",
         GifBytes().header(2, 2, kFour).image(0, 0, 0, 0, pixels).trailer().bytes(),
         {GIFText::ImageExceedsScreen},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage gif;
        std::vector<std::string> warnings;
        load(gif, c.file, &warnings);
        // The order of the warnings counts too: for the unknown block, the block type is reported
        // before the trailer.
        EXPECT_EQ(warnings, c.warnings);
        ASSERT_EQ(gif.Images().Count(), c.images);
        // This also holds for the descriptor of size 0: the warning does not stop the load, and
        // the image gets the screen's 2 x 2 pixels.
        EXPECT_EQ(gif.Images()[0].Data, (Bytes{1, 2, 3, 0}));
        EXPECT_EQ(gif.Header().ColorMap.Count(), 4);
    }
}

// An interlaced GIF stores rows 0, 8, 16 and so on, then 4, 12, ..., then 2, 6, 10, ..., then the
// odd rows. Height 10 gives 0 8, 4, 2 6, 1 3 5 7 9. Heights 2 and 4 leave passes empty, which must
// be skipped without using up a stored row.
TEST(GifReader, InterlacedRowsArePlacedInPassOrder) {
    struct Case {
        int height;
        Bytes rowOfFileRow; // the row that the n-th stored row fills
    } cases[] = {
        {2, {0, 1}}, {4, {0, 2, 1, 3}}, {5, {0, 4, 2, 1, 3}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}};
    for (const Case& c : cases) {
        // Both bytes of a row carry its number in the file, so a misplaced row shows as well as
        // swapped columns.
        Bytes stored;
        for (int n = 0; n < c.height; ++n)
            stored.insert(stored.end(), {uint8_t(10 + n), uint8_t(100 + n)});
        TGIFImage gif;
        load(gif, GifBytes()
                      .header(2, c.height, distinctPalette(256))
                      .image(0, 0, 2, c.height, literalData(stored), {}, true)
                      .trailer()
                      .bytes());
        Bytes expected(size_t(2 * c.height));
        // For height 4, stored row 1 belongs in row 2, so expected[4] is 11 and expected[5] is
        // 101.
        for (int n = 0; n < c.height; ++n) {
            expected[2 * c.rowOfFileRow[n]] = uint8_t(10 + n);
            expected[2 * c.rowOfFileRow[n] + 1] = uint8_t(100 + n);
        }
        EXPECT_EQ(gif.Images()[0].Data, expected) << "height " << c.height;
    }
}

// The decoder has to start with a fresh table of its own and take the first code as one without a
// predecessor, just as after a clear code.
TEST(GifReader, DataWithoutLeadingClearCodeDecodes) {
    TGIFImage gif;
    load(gif, GifBytes()
                  .header(3, 1, distinctPalette(256))
                  .image(0, 0, 3, 1, literalData({5, 6, 7}, false))
                  .trailer()
                  .bytes());
    EXPECT_EQ(gif.Images()[0].Data, (Bytes{5, 6, 7}));
}

TEST(GifReader, TruncatedDataLeavesTheRestAtZero) {
    // The bound of 255 leaves room for the increment below: values 0 to 254 become 1 to 255 and
    // none wraps back to 0.
    IndexedPicture p = picture8(64, 64, noise(64 * 64, 21, 255));
    for (auto& b : p.rows)
        ++b; // no zero pixels, so untouched ones show
    Bytes file = encode(p);
    // The parts are signature and screen descriptor (13), image descriptor (10), local table of
    // 256 * 3 bytes (768) and the code size byte (1), so the first sub-block size is at offset
    // 792.
    const size_t dataAt = 13 + 10 + 768 + 1; // first size byte
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> warnings;
    };
    // Keeps the size byte and 100 bytes of data, fewer than that size byte announces.
    Bytes cutInBlock(file.begin(), file.begin() + ptrdiff_t(dataAt + 1 + 100));
    Bytes endedEarly(cutInBlock);
    // The size now matches the 100 bytes that are left, so the block structure is intact up to the
    // trailer and just the LZW codes run out.
    endedEarly[dataAt] = 100;
    endedEarly.push_back(0);
    endedEarly.push_back(0x3B);
    Bytes cutAtBlock(file.begin(), file.begin() + ptrdiff_t(dataAt + 255));
    // Inside pixel data these texts arrive as warnings and the load succeeds. In
    // DamagedFilesFailWithTheirTexts the same PrematureEnd is thrown, because there a header,
    // table or extension is cut.
    const Case cases[] = {
        {"stream ends inside a sub-block", cutInBlock, {GIFText::PrematureEnd}},
        {"zero-size sub-block before the end code", endedEarly, {GIFText::BitBufferUnderrun}},
        {"stream ends after a whole sub-block", cutAtBlock, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage gif;
        std::vector<std::string> warnings;
        load(gif, c.file, &warnings);
        EXPECT_EQ(warnings, c.warnings);
        const Bytes& data = gif.Images()[0].Data;
        // The source has no zero pixel, so the first zero marks where decoding stopped.
        auto firstZero = std::find(data.begin(), data.end(), 0);
        // Some pixels must have been decoded and some must be left over; otherwise the two
        // comparisons below would hold without testing anything.
        ASSERT_NE(firstZero, data.begin());
        ASSERT_NE(firstZero, data.end());
        const size_t decoded = size_t(firstZero - data.begin());
        EXPECT_TRUE(std::equal(data.begin(), firstZero, p.rows.begin()));
        EXPECT_TRUE(std::all_of(firstZero, data.end(), [](uint8_t b) { return b == 0; }))
            << "decoded " << decoded;
    }
}

// LZW data of code size 8 from codes, each as wide as a decoder reads it at that point
// (`growing` false for codes that add no table entry: the clear and end codes).
class CodeStream {
public:
    // Writes the code at the current width first and then follows the decoder's table, so a change
    // of width applies from the next code on. The end code 257 is counted like a pixel code, which
    // matters only if more codes follow it.
    CodeStream& code(int c) {
        packer_.put(c, width_);
        // 256 is the clear code for code size 8: the width goes back to 9 bits and the next free
        // entry to 258, after clear 256 and end 257.
        if (c == 256) {
            width_ = 9;
            nextFree_ = 258;
            afterClear_ = true;
            return *this;
        }
        // The first code after a clear has no previous string to extend, so it adds no entry.
        if (afterClear_) {
            afterClear_ = false;
            return *this;
        }
        // Storing entry 511 makes nextFree_ 512 = 1 << 9, so the next code is 10 bits wide. After
        // entry 4095 nextFree_ is 4096 and the first condition stops further counting, while the
        // width stays at 12.
        if (nextFree_ <= 4095 && ++nextFree_ == (1 << width_) && width_ < 12)
            ++width_;
        return *this;
    }
    // Puts the code size byte in front of the sub-blocks, as image data begins in the file.
    // StringsOfTheTableGoOutWhole calls this twice on one stream and needs the same bytes both
    // times.
    Bytes data() {
        Bytes out{8};
        const Bytes blocks = subBlocks(packer_.finish());
        out.insert(out.end(), blocks.begin(), blocks.end());
        return out;
    }

private:
    CodePacker packer_;
    // One bit more than the code size of 8, as codes 256 and 257 have to fit from the start.
    int width_ = 9;
    int nextFree_ = 258;
    // Starts as true so that a stream without a leading clear code is counted in the same way.
    bool afterClear_ = true;
};

TEST(GifReader, StringsOfTheTableGoOutWhole) {
    // Code streams that make the decoder repeat earlier strings: each new code the last
    // string and its own first pixel, strings cut by the image's end, data that stops after a
    // long string (the rest stays 0), a table that fills up and is used without a clear code.
    struct Case {
        const char* name;
        std::vector<int> codes;
        int width;
        int height;
        Bytes expected;
    };
    // Gives `total` bytes, of which the first n are 1 and the rest 0; the minimum keeps the fill
    // inside the buffer if n is larger.
    auto ones = [](size_t n, size_t total) {
        Bytes b(total, 0);
        std::fill(b.begin(), b.begin() + ptrdiff_t(std::min(n, total)), uint8_t(1));
        return b;
    };
    // Each code from 258 on names the entry that is just about to be made, so the decoder has to
    // build it from the last string and that string's first pixel. The 41 strings come to 41 * 42
    // / 2 = 861 pixels.
    std::vector<int> growing = {256, 1};
    for (int c = 258; c < 258 + 40; ++c)
        growing.push_back(c); // 1, 11, 111, ...: 1 + 2 + ... + 41 pixels
    std::vector<int> grownAndEnded = growing;
    grownAndEnded.push_back(257);
    // 1, 258 and 259 give 1 + 2 + 3 = 6 ones. After the second clear, 7 and 7 make a new entry 258
    // of two sevens. A leftover entry would give ones there. The 3 x 3 image has room for just the
    // first pixel of that last string.
    std::vector<int> restarted = {256, 1, 258, 259, 256, 7, 7, 258, 257};
    // 3839 single pixels fill the table (entries 258..4095 are the pairs of neighbours), then
    // codes go on at 12 bits without adding entries.
    std::vector<int> full = {256};
    Bytes fullPixels;
    // Values stay below 251, so none collides with the clear or end code.
    for (int i = 0; i < 3839; ++i) {
        full.push_back((i * 7) % 251);
        fullPixels.push_back(uint8_t((i * 7) % 251));
    }
    // Entry e stands for pixels e - 258 and e - 257. Entry 4095 is the last pair, pixels 3837 and
    // 3838; entry 300 is pixels 42 and 43, with values 294 % 251 = 43 and 301 % 251 = 50; entry
    // 258 is the first pair, 0 and 7.
    for (int entry : {4095, 300, 258}) {
        full.push_back(entry);
        const int i = entry - 258;
        fullPixels.push_back(fullPixels[size_t(i)]);
        fullPixels.push_back(fullPixels[size_t(i) + 1]);
    }
    full.push_back(257);
    // Sizes are chosen around the 861 pixels: 29 x 30 = 870 leaves 9 zeros, 41 x 21 = 861 fits
    // exactly, and 10 x 20 = 200 ends inside the string of 20, since the 19 before it make 190.
    const Case cases[] = {
        {"repeats growing to 41 pixels", grownAndEnded, 29, 30, ones(861, 870)},
        {"data ends after the long strings, no end code", growing, 40, 30, ones(861, 1200)},
        {"the image ends inside a long string", grownAndEnded, 10, 20, ones(200, 200)},
        {"the image ends with a string", grownAndEnded, 41, 21, ones(861, 861)},
        {"strings of the first table are gone after a clear code", restarted, 3, 3,
         Bytes{1, 1, 1, 1, 1, 1, 7, 7, 7}},
        {"a full table goes on without a clear code", full, int(fullPixels.size()), 1, fullPixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeStream stream;
        for (int code : c.codes)
            stream.code(code);
        // Strings run across row ends, and in interlaced images the next row is not the next in
        // memory, so both orders are decoded from the same codes.
        for (bool interlaced : {false, true}) {
            TGIFImage gif;
            load(gif, GifBytes()
                          .header(c.width, c.height, distinctPalette(256))
                          .image(0, 0, c.width, c.height, stream.data(), {}, interlaced)
                          .trailer()
                          .bytes());
            Bytes expected = c.expected;
            if (interlaced) {
                // The n-th decoded row moves to rows[n]. With height 3 the order is 0, 2, 1, so
                // the restarted case has its sevens in the middle row. The row order itself is
                // checked against fixed lists in InterlacedRowsArePlacedInPassOrder.
                const std::vector<int> rows = GIFInterlaceRows(c.height);
                for (size_t n = 0; n < rows.size(); ++n)
                    std::copy_n(c.expected.begin() + ptrdiff_t(n * size_t(c.width)), c.width,
                                expected.begin() + ptrdiff_t(size_t(rows[n]) * size_t(c.width)));
            }
            EXPECT_EQ(gif.Images()[0].Data, expected) << (interlaced ? "interlaced" : "");
        }
    }
}

TEST(GifReader, ExtensionsAreReadIntoTheirClasses) {
    const Bytes pixels = literalData({1, 2, 3, 0});
    Bytes file = GifBytes()
                     .header(2, 2, kFour)
                     .raw({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3,
                           1, 5, 0, 0})
                     .raw({0x21, 0xFF, 11,  'A', 'P', 'P', 'L', 'I', 'C', 'A',
                           'T',  'X',  'Y', 'Z', 2,   9,   8,   1,   7,   0})
                     .raw({0x21, 0xFF, 10, 'S', 'H', 'O', 'R', 'T', 'I', 'D', 'E', 'N', 'T', 0})
                     .raw({0x21, 0xFF, 12, 'L', 'O', 'N', 'G', 'E', 'R', 'I', 'D', 'E', 'N', 'T',
                           '!', 2, 1, 2, 0})
                     .raw({0x21, 0xFE, 3, 'o', 'n', 'e', 3, 't', 'w', 'o', 0})
                     .raw({0x21, 0x01, 12, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7, 8, 2, 'h', 'i', 0})
                     .raw({0x21, 0xF9, 4, 0x05, 10, 0, 3, 0})
                     .image(0, 0, 2, 2, pixels)
                     .trailer()
                     .bytes();
    TGIFImage gif;
    std::vector<std::string> warnings;
    load(gif, file, &warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(gif.Images().Count(), 1);
    const TGIFSubImage& image = gif.Images()[0];
    EXPECT_EQ(image.Data, (Bytes{1, 2, 3, 0}));
    // Extensions in front of an image belong to that image, in file order. The indexes below rely
    // on it.
    ASSERT_EQ(image.Extensions.Count(), 7);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&image.Extensions[0]);
    ASSERT_TRUE(loop);
    // The sub-block is 3, 1, 5, 0: size 3, sub-block id 1, then the count 5 with its low byte
    // first.
    EXPECT_EQ(loop->Loops, 5);
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(&image.Extensions[1]);
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->Blocks.size(), 2u);
    // Sub-blocks are kept apart, not joined: {9, 8} and {7}.
    EXPECT_EQ(unknown->Blocks[1].Data, (Bytes{7}));
    auto* shortId = dynamic_cast<TGIFUnknownAppExtension*>(&image.Extensions[2]);
    ASSERT_TRUE(shortId);
    EXPECT_EQ(shortId->Identifier[9], 'T');
    EXPECT_EQ(shortId->Identifier[10], 0)
        << "the byte after a 10-byte identifier is the terminator";
    // An identifier of 12 bytes gives the plain base class. That the comment after it is found at
    // index 4 shows that the reader still passed over its data to the right place.
    EXPECT_EQ(image.Extensions[3].Class().Name, std::string("TGIFApplicationExtension"));
    auto* comment = dynamic_cast<TGIFCommentExtension*>(&image.Extensions[4]);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Text, (std::vector<std::string>{"one", "two"}));
    auto* text = dynamic_cast<TGIFTextExtension*>(&image.Extensions[5]);
    ASSERT_TRUE(text);
    // The 12 bytes are four 16-bit numbers, low byte first (left 1, top 2, width 3, height 4), and
    // then cell width 5, cell height 6 and the colour indexes 7 and 8.
    EXPECT_EQ(text->GridHeight, 4);
    EXPECT_EQ(text->BackgroundColorIndex, 8);
    EXPECT_EQ(text->Text, (std::vector<std::string>{"hi"}));
    // Compares addresses: the image must hand out the object in its list, not a copy. The flag
    // byte 0x05 has bit 0 set, which makes index 3 transparent.
    ASSERT_EQ(image.GraphicControlExtension(), &image.Extensions[6]);
    EXPECT_TRUE(image.Transparent());
    EXPECT_EQ(image.GraphicControlExtension()->Delay, 10);
    EXPECT_EQ(image.GraphicControlExtension()->TransparentColorIndex, 3);

    // Written again, the extensions keep the stream in step for a second reading.
    TGIFImage copy;
    // Extensions are written from the copy, so this covers their copying too. A wrong sub-block
    // size or a missing terminator would shift the image behind them and spoil the second reading.
    copy.Assign(gif);
    TGIFImage again;
    load(again, encode(copy));
    ASSERT_EQ(again.Images().Count(), 1);
    EXPECT_EQ(again.Images()[0].Extensions.Count(), 7);
    EXPECT_EQ(again.Images()[0].Data, image.Data);
}

TEST(GifReader, DamagedFilesFailWithTheirTexts) {
    const Bytes pixels = literalData({1, 2, 3, 0});
    // The image after the extension is sound, so a failure can come only from the extension bytes.
    auto withExtension = [&](const Bytes& extension) {
        return GifBytes()
            .header(2, 2, kFour)
            .raw(extension)
            .image(0, 0, 2, 2, pixels)
            .trailer()
            .bytes();
    };
    // The image may be larger than the 2 x 2 screen; that alone gives a warning, and the text
    // expected below comes from the data or the image size.
    auto withData = [&](const Bytes& data, int width = 2, int height = 2) {
        return GifBytes().header(2, 2, kFour).image(0, 0, width, height, data).trailer().bytes();
    };
    // Image data of hand-picked codes, each with its width.
    auto codes = [](int codeSize, std::vector<std::pair<int, int>> list) {
        CodePacker packer;
        for (auto [code, width] : list)
            packer.put(code, width);
        Bytes out{uint8_t(codeSize)};
        Bytes blocks = subBlocks(packer.finish());
        out.insert(out.end(), blocks.begin(), blocks.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* text;
        bool render;
    };
    // Each expected text belongs to a different stage. The last two files pass the loader and fail
    // in Render(), hence their flag, whereas an image of 65535 x 65535 with a few bytes of data is
    // refused while loading.
    const Case cases[] = {
        {"wrong signature", GifBytes().header(2, 2, kFour, "GIG89a").bytes(),
         GIFText::InvalidSignature, false},
        {"header cut short", Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2}, GIFText::PrematureEnd,
         false},
        {"global table cut short",
         [] {
             Bytes b = GifBytes().header(2, 2, kFour).bytes();
             // The header and four entries take 13 + 12 = 25 bytes; 23 remain, so the last entry
             // has one of its three bytes.
             b.resize(b.size() - 2);
             return b;
         }(),
         GIFText::PrematureEnd, false},
        {"label 0x02", withExtension({0x21, 0x02, 0}), GIFText::UnknownExtensionType, false},
        {"application extension cut before its identifier",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFF, 11, 'N', 'E'},
         GIFText::UnknownExtensionType, false},
        {"application block of 5 bytes", withExtension({0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0}),
         GIFText::UnsupportedAppBlockSize, false},
        {"looping extension with a wrong sub-block",
         withExtension({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 2,
                        0, 0, 0}),
         GIFText::InvalidData, false},
        {"graphic control cut short",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 4, 1},
         GIFText::PrematureEnd, false},
        {"comment sub-block cut short",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 9, 'a'},
         GIFText::PrematureEnd, false},
        {"code size above 11", withData({12, 1, 0, 0}), GIFText::UnsupportedCodeSize, false},
        // After clear 4 and pixel 1, code 7 lies beyond next free 6 and is remembered as the
        // previous code, so the entry stored next, 7, gets 7 as its prefix.
        {"table entry whose prefix is itself",
         withData(codes(2, {{4, 3}, {1, 3}, {7, 3}, {0, 3}, {7, 4}}), 10, 10),
         GIFText::CircularTableEntry, false},
        // Codes 12 and 11 beyond the table make entry 11 = (12, 0), then entry 12 = (11, 1):
        // reading 11 walks 11, 12, 11, ... until the stack is full.
        {"loop through two entries overflows the stack",
         withData(codes(3, {{8, 4}, {1, 4}, {12, 4}, {11, 4}, {1, 4}, {11, 4}}), 50, 50),
         GIFText::DecoderStackOverflow, false},
        {"huge image with a few bytes of data", withData(literalData({1}), 65535, 65535),
         GIFText::ImageTooLarge, false},
        {"no colour table at all",
         GifBytes().header(2, 2).image(0, 0, 2, 2, pixels).trailer().bytes(), GIFText::NoColorTable,
         true},
        {"huge logical screen around a small image",
         GifBytes().header(65535, 65535, kFour).image(0, 0, 2, 2, pixels).trailer().bytes(),
         GIFText::ImageTooLarge, true},
    };
    // The text is compared by content. A file that loads unexpectedly gives an empty string and so
    // fails here too.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.file, c.render), c.text) << c.name;
}

TEST(GifReader, ManyLargeImagesShareOneAllocationBudget) {
    // One such image loads although its data is cut short; forty would take 90 M pixels
    // from a file of a few hundred bytes.
    GifBytes one;
    one.header(1500, 1500, kFour).image(0, 0, 1500, 1500, literalData({1}));
    EXPECT_EQ(errorOf(one.trailer().bytes()), "");
    GifBytes forty;
    forty.header(1500, 1500, kFour);
    // These are forty copies of the image that loads alone above, so a limit per image would let
    // them through; the limit has to add up over the file.
    for (int i = 0; i < 40; ++i)
        forty.image(0, 0, 1500, 1500, literalData({1}));
    EXPECT_EQ(errorOf(forty.trailer().bytes()), GIFText::ImageTooLarge);
}

TEST(GifReader, RenderingForTheProgram) {
    // Logical screen 4 × 3, image 2 × 1 at (1, 1) with red and blue.
    const std::vector<TGIFColor> table = {{255, 0, 0}, {0, 0, 255}};
    const Bytes small =
        GifBytes().header(4, 3, table).image(1, 1, 2, 1, literalData({0, 1})).trailer().bytes();
    TGIFImage gif;
    load(gif, small);
    TGIFRendering deep = gif.Render(24);
    ASSERT_EQ(deep.BitsPerPixel, 24);
    ASSERT_EQ(deep.Width, 4);
    ASSERT_EQ(deep.Height, 3);
    // White ground of 4 x 3 pixels at three bytes each, top row first.
    Bytes expected(4 * 3 * 3, 255);
    // Pixel (1, 1) starts at byte (4 + 1) * 3 = 15 and its right neighbour at byte 18.
    const size_t red = (1 * 4 + 1) * 3, blue = (1 * 4 + 2) * 3;
    expected[red] = 0, expected[red + 1] = 0, expected[red + 2] = 255; // B, G, R
    expected[blue] = 255, expected[blue + 1] = 0, expected[blue + 2] = 0;
    EXPECT_EQ(deep.Pixels, expected);
    TGIFRendering cube = gif.Render(8);
    ASSERT_EQ(cube.BitsPerPixel, 8);
    ASSERT_EQ(cube.Palette.size(), 216u);
    // White is the last of the 6 * 6 * 6 = 216 cube colours, index 215. Pixels (1, 1) and (2, 1)
    // are bytes 5 and 6 at one byte per pixel.
    Bytes cubeExpected(12, 215);
    cubeExpected[5] = uint8_t(GIFCubeIndex(5, 0, 0));
    cubeExpected[6] = uint8_t(GIFCubeIndex(0, 0, 5));
    EXPECT_EQ(cube.Pixels, cubeExpected);

    // As large as the screen: used directly whatever its position; values beyond the table
    // show black; the transparent index is masked but keeps its colour.
    const Bytes full = GifBytes()
                           .header(3, 1, table)
                           .raw({0x21, 0xF9, 4, 0x01, 0, 0, 1, 0})
                           .image(7, 9, 3, 1, literalData({1, 0, 200}))
                           .trailer()
                           .bytes();
    TGIFImage direct;
    load(direct, full);
    TGIFRendering r = direct.Render(24);
    // 24 bits were asked for, but an image that fills the screen keeps its indexes and table.
    EXPECT_EQ(r.BitsPerPixel, 8);
    EXPECT_EQ(r.Pixels, (Bytes{1, 0, 200}));
    // The table has two colours, but the largest pixel value is 200, so the palette is extended to
    // 201 entries to give every pixel one.
    ASSERT_EQ(r.Palette.size(), 201u);
    EXPECT_EQ(r.Palette[1], (TGIFColor{0, 0, 255}));
    EXPECT_EQ(r.Palette[200], TGIFColor{});
    // A 1 marks a pixel of the transparent index, here 1. Its colour in the palette stays blue, as
    // checked above.
    EXPECT_EQ(r.Mask, (Bytes{1, 0, 0}));
    EXPECT_EQ(TGIFImage().Render().Width, 0);

    // A side of the logical screen left 0 reaches to the image's edge, as other readers
    // show such files; an image without pixels shows nothing.
    TGIFImage narrow;
    load(narrow,
         GifBytes().header(0, 3, table).image(1, 1, 2, 1, literalData({0, 1})).trailer().bytes());
    TGIFRendering grown = narrow.Render(24);
    // The width grows to the image's right edge, 1 + 2 = 3; the height of 3 was given and stays.
    ASSERT_EQ(grown.Width, 3);
    ASSERT_EQ(grown.Height, 3);
    // Pixel (1, 1) is at (1 * 3 + 1) * 3 = 12, which shows that rows of 9 bytes follow each other
    // without padding. The bytes are B, G, R: red, then blue.
    EXPECT_EQ(Bytes(grown.Pixels.begin() + 12, grown.Pixels.begin() + 18),
              (Bytes{0, 0, 255, 255, 0, 0}));
    TGIFImage empty;
    load(empty,
         GifBytes().header(0, 0, table).image(0, 0, 2, 1, literalData({1, 0})).trailer().bytes());
    TGIFRendering whole = empty.Render(24);
    // The screen grown from 0 x 0 is exactly the image, so the image is used directly and the two
    // pixels are two indexes.
    EXPECT_EQ(whole.Width, 2);
    EXPECT_EQ(whole.Pixels, (Bytes{1, 0}));
    TGIFImage nothing;
    load(nothing,
         GifBytes().header(0, 0, table).image(0, 0, 0, 0, literalData({0})).trailer().bytes());
    // With both sizes 0 there is no edge to grow to, and the result is empty instead of an error.
    EXPECT_EQ(nothing.Render(24).Width, 0);
}

TEST(GifReader, ErrorDiffusionCarriesTheRestToTheNextPixel) {
    // Grey 25 lies below half a level: black, and 7/16 of its error lifts the next pixel
    // (25 + 10.9) past half a level. Exact cube colours pass on no error.
    const std::vector<TGIFColor> table = {{25, 25, 25}, {51, 102, 153}};
    TGIFImage gif;
    load(gif, GifBytes()
                  .header(4, 1, table)
                  .image(0, 0, 4, 1, literalData({0, 0, 1, 1}))
                  .trailer()
                  .bytes());
    // The image fills the screen, yet at depth 8 it is still converted to the cube, unlike
    // Render(24) above.
    TGIFRendering r = gif.Render(8);
    // Cube levels are 51 apart, so half a level is 25.5. The second grey, 35.9, becomes 51, an
    // error of about -15.1. Of that, 7/16 is -6.6, too little to move 51, 102 or 153 to another
    // level, so the last two pixels keep levels 1, 2 and 3.
    EXPECT_EQ(r.Pixels, (Bytes{0, uint8_t(GIFCubeIndex(1, 1, 1)), uint8_t(GIFCubeIndex(1, 2, 3)),
                               uint8_t(GIFCubeIndex(1, 2, 3))}));
}

} // namespace
} // namespace kapturix::files::test
