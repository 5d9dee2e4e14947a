// Tests that GIF files pass between this module, giflib and ImageMagick with the same pixels.
#include "files/GIFImage.h"
#include "files/GIFLzw.h"

#include "tests/files/GifTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GiflibMemory.h"
#include "tests/support/TestEnvironment.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kapturix::files::test {
namespace {

using Bytes = std::vector<uint8_t>;
using kapturix::test::TestEnvironment;
using kapturix::test::writeFile;

// ---- giflib in memory ----------------------------------------------------------------------

using kapturix::test::MemoryReader;
using kapturix::test::readFromMemory;
using kapturix::test::runCapture;

// Output callback that EGifOpen is given in writeWithGiflib. UserData is the Bytes passed there as
// first argument, so each call appends to the same buffer; giflib takes a returned count smaller
// than the one it asked for as a write error.
int writeToMemory(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// What giflib reads from a file: each image's pixels and colour table, and its extensions.
struct GiflibFrame {
    // Placement on the logical screen and size, as the image descriptor gives them.
    int left, top, width, height;
    Bytes pixels;
    std::vector<TGIFColor> colors; // the image's table, else the global one
    // Labels of the extensions in front of this image, one per extension however many sub-blocks
    // it has.
    std::vector<int> extensionFunctions;
};

// Decodes a whole file with giflib and copies what the tests compare. When giflib cannot open it,
// the failure is recorded and the list is empty, so callers assert the frame count before they
// index it.
std::vector<GiflibFrame> slurpWithGiflib(const Bytes& file) {
    // The giflib handle keeps the address of this reader, and the reader that of `file`; both stay
    // alive until DGifCloseFile below.
    MemoryReader reader{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif)
        return {};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. After a failure the code goes on, so the handle is still closed.
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    std::vector<GiflibFrame> frames;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        GiflibFrame f{
            s.ImageDesc.Left, s.ImageDesc.Top, s.ImageDesc.Width, s.ImageDesc.Height, {}, {}, {}};
        // RasterBits holds one index byte per pixel with no row padding. Widening to size_t before
        // multiplying keeps the product out of int range trouble.
        f.pixels.assign(s.RasterBits, s.RasterBits + size_t(f.width) * size_t(f.height));
        // An image's own table takes precedence over the global one. With neither, `map` is null,
        // the loop condition stops at once and `colors` stays empty.
        const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
        for (int c = 0; map && c < map->ColorCount; ++c)
            f.colors.push_back(
                TGIFColor{map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
        // giflib keeps every further sub-block of an extension as a block of its own with the
        // continuation code. Skipping those leaves one label for a looping extension, 0xFF,
        // instead of two entries.
        for (int e = 0; e < s.ExtensionBlockCount; ++e)
            if (s.ExtensionBlocks[e].Function != CONTINUE_EXT_FUNC_CODE)
                f.extensionFunctions.push_back(s.ExtensionBlocks[e].Function);
        frames.push_back(std::move(f));
    }
    // Closing frees SavedImages and the colour maps, so everything in `frames` has to be copied
    // before this point.
    int closeError = 0;
    DGifCloseFile(gif, &closeError);
    return frames;
}

// A file that giflib writes: one image of `pixels` with `colors` as global or local table.
Bytes writeWithGiflib(int width, int height, const Bytes& pixels, int colorCount, bool local,
                      bool interlaced, int transparentIndex = -1) {
    // Receives the file through writeToMemory and is complete only once EGifCloseFile has run.
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToMemory, &error);
    EXPECT_NE(gif, nullptr);
    std::vector<GifColorType> colors(static_cast<size_t>(colorCount));
    // Green, 255 - i, differs for each index up to 255, so no two entries are equal even where red
    // wraps: entry 100 is (44, 155, 62), red being 300 mod 256.
    for (int i = 0; i < colorCount; ++i)
        colors[size_t(i)] = GifColorType{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i ^ 0x5A)};
    // giflib makes a map only for a count that is a power of two and returns null otherwise, so
    // `colorCount` must be 2, 4, 8 and so on up to 256.
    ColorMapObject* map = GifMakeMapObject(colorCount, colors.data());
    // Selects GIF89a, the version that defines the graphic control extension. It has to be set
    // before the screen descriptor, because the signature is written along with that.
    EGifSetGifVersion(gif, true);
    // A null map here means that the file has no global table; the local case hands the same map
    // to the image descriptor instead.
    EGifPutScreenDesc(gif, width, height, 8, 0, local ? nullptr : map);
    // A graphic control extension applies to the image that follows it, so it must be written
    // before the descriptor. The default of -1 leaves it out.
    if (transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = transparentIndex;
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, local ? map : nullptr);
    // EGifPutLine stores rows in the order it gets them, even for an interlaced image, so the
    // caller has to reorder. For a height of 5 the stored rows are display rows 0, 4, 2, 1, 3.
    std::vector<int> rows = interlaced ? GIFInterlaceRows(height) : std::vector<int>{};
    for (int r = 0; r < height; ++r) {
        int row = interlaced ? rows[size_t(r)] : r;
        EXPECT_EQ(
            EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data()) + size_t(row) * size_t(width),
                        width),
            GIF_OK);
    }
    // Closing writes the trailer. giflib made its own copies of the colour map, so the one created
    // above is still ours to free.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// ---- ImageMagick through a bounded child process ------------------------------------------

// The colours ImageMagick decodes for one frame, red, green, blue per pixel.
Bytes rgbWithImageMagick(const std::string& file, int frame) {
    // The "[n]" suffix selects one frame, counted from 0. "rgb:-" writes bare samples to standard
    // output without a header, and "-depth 8" makes each a single byte, which is the layout
    // colorsOf builds.
    return runCapture(
        {"convert", file + "[" + std::to_string(frame) + "]", "-depth", "8", "rgb:-"});
}

// Looks up each index in `table` and appends red, green, blue. An index beyond the table gives a
// default TGIFColor instead of reading past the end.
Bytes colorsOf(const Bytes& pixels, const std::vector<TGIFColor>& table) {
    Bytes rgb;
    for (uint8_t p : pixels) {
        TGIFColor c = p < table.size() ? table[p] : TGIFColor{};
        rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
    }
    return rgb;
}

// The table that applies to `image`: its own if that has entries, else the global one. The cast
// brings both branches of the conditional to one type.
std::vector<TGIFColor> tableOf(const TGIFImage& gif, const TGIFSubImage& image) {
    const TGIFColorMap& map = image.ColorMap.Count()
                                  ? static_cast<const TGIFColorMap&>(image.ColorMap)
                                  : gif.Header().ColorMap;
    return std::vector<TGIFColor>(map.Data(), map.Data() + map.Count());
}

// Builds an index picture with the features of a screenshot. At 800 x 600, rows 0 to 7 of every 40
// hold only 0 and 215; below them columns 0 to 265 rise from 0 to 84, and the rest are flat panels
// of 20 to 26. Pixel (400, 100) is 20 + (6 + 2) % 7 = 21.
Bytes screenLike(int width, int height) {
    Bytes b(size_t(width) * size_t(height));
    Bytes n = noise(b.size(), 5, 100);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The index is computed in size_t and also picks the noise byte, so the picture is the
            // same whenever the noise is.
            size_t i = size_t(y) * size_t(width) + size_t(x);
            // Flat panels, text-like noise in bands, a gradient strip.
            b[i] = y % 40 < 8      ? uint8_t(n[i] < 30 ? 0 : 215)
                   : x < width / 3 ? uint8_t(x * 255 / width)
                                   : uint8_t(20 + (x / 64 + y / 50) % 7);
        }
    return b;
}

// Writes `bytes` under the test's temporary directory and returns the path, also when the write
// fails, which is recorded. A second call with the same name returns the same path, as happens for
// each case of the ImageMagick test.
std::string writeTemp(const TestEnvironment& env, const std::string& name, const Bytes& bytes) {
    std::string path = env.tmpDir() + "/" + name;
    EXPECT_TRUE(writeFile(path, std::string(bytes.begin(), bytes.end())));
    return path;
}

// Directory of the sample files, given to the compiler as a macro.
const std::string kFixtures = KAPTURIX_GIF_FIXTURES;

// An input picture for the writer with the name that SCOPED_TRACE shows when its case fails.
struct WriterCase {
    const char* name;
    IndexedPicture picture;
};

// Inputs from the smallest image to ones that strain the encoder. 64000 noise pixels need far more
// strings than the 4096 codes that GIF's LZW allows, so the dictionary must be reset on the way;
// the five-colour case has a table whose size is not a power of two.
std::vector<WriterCase> writerCases() {
    IndexedPicture twoColours;
    twoColours.width = 37;
    twoColours.height = 5;
    twoColours.bitsPerPixel = 1;
    // At 1 bit per pixel a row of 37 pixels takes 5 bytes, the last 3 bits being unused, and there
    // are 5 rows.
    twoColours.rows = noise(5 * 5, 8);
    twoColours.palette = blackWhite();
    return {
        {"single pixel", picture8(1, 1, {0})},
        {"two colours", twoColours},
        {"five colours", picture8(13, 7, noise(91, 2, 5), 5)},
        {"noise through dictionary resets", picture8(320, 200, noise(64000, 3))},
        {"screen-like picture", picture8(800, 600, screenLike(800, 600))},
    };
}

// Checks the writer against an independent decoder, so a mistake that this module's reader and
// writer share cannot hide.
TEST(GifInterop, GiflibDecodesWhatTheWriterMakes) {
    for (const WriterCase& c : writerCases()) {
        SCOPED_TRACE(c.name);
        TGIFImage gif;
        gif.Assign(c.picture.source());
        std::vector<GiflibFrame> frames = slurpWithGiflib(encode(gif));
        ASSERT_EQ(frames.size(), 1u);
        const TGIFSubImage& image = gif.Images()[0];
        EXPECT_EQ(frames[0].width, image.Width);
        EXPECT_EQ(frames[0].height, image.Height);
        EXPECT_TRUE(frames[0].pixels == image.Data);
        // A GIF table has a power of two of entries, so giflib reports 8 for the picture with five
        // colours. Only the entries that the image itself has are compared below.
        ASSERT_EQ(frames[0].colors.size(), size_t(1) << image.ColorMap.BitsPerPixel());
        for (int i = 0; i < image.ColorMap.Count(); ++i)
            EXPECT_EQ(frames[0].colors[size_t(i)], image.ColorMap[i]);
    }
}

// The same inputs as for giflib, but compared as final colours, so index and table are checked
// together.
TEST(GifInterop, ImageMagickDecodesWhatTheWriterMakes) {
    TestEnvironment env;
    for (const WriterCase& c : writerCases()) {
        SCOPED_TRACE(c.name);
        TGIFImage gif;
        gif.Assign(c.picture.source());
        std::string path = writeTemp(env, "written.gif", encode(gif));
        const TGIFSubImage& image = gif.Images()[0];
        EXPECT_TRUE(rgbWithImageMagick(path, 0) == colorsOf(image.Data, tableOf(gif, image)));
    }
}

// The opposite direction: giflib writes and this module loads. The cases vary where the table is,
// the row order and the transparent index.
TEST(GifInterop, FilesGiflibWritesLoadWithTheirPixels) {
    struct Case {
        const char* name;
        int width, height, colors;
        bool local, interlaced;
        int transparent;
    } cases[] = {
        {"global table", 97, 61, 256, false, false, -1},
        {"local table, interlaced", 31, 29, 16, true, true, -1},
        {"two colours, transparent", 50, 3, 2, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument keeps the indexes inside the case's table, and the fixed seed makes
        // the picture the same on every run.
        Bytes pixels = noise(size_t(c.width * c.height), 17, c.colors);
        Bytes file = writeWithGiflib(c.width, c.height, pixels, c.colors, c.local, c.interlaced,
                                     c.transparent);
        TGIFImage gif;
        load(gif, file);
        ASSERT_EQ(gif.Images().Count(), 1);
        const TGIFSubImage& image = gif.Images()[0];
        // The flag of the file is kept, while Data is expected in display order, as `pixels` is.
        EXPECT_EQ(image.Interlaced(), c.interlaced);
        EXPECT_TRUE(image.Data == pixels);
        EXPECT_EQ(int(tableOf(gif, image).size()), c.colors);
        EXPECT_EQ(image.Transparent(), c.transparent >= 0);
        TGIFRendering r = gif.Render(24);
        // The image is as large as the logical screen, so rendering hands back its indexes
        // unchanged although 24 bits were asked for.
        EXPECT_TRUE(r.Pixels == pixels);
        // A mask exists only when the image has a transparent index.
        EXPECT_EQ(r.Mask.empty(), c.transparent < 0);
    }
}

// Image data whose codes go on past the last pixel, in a further sub-block that begins with
// the bytes of an image descriptor (0x2C, then a 65535 x 65535 image at 65535, 65535).
Bytes dataPastTheLastPixel(const std::vector<std::pair<int, int>>& codes) {
    // Packs each code with the width given for it; the caller has to follow the growth of the code
    // width itself.
    CodePacker packer;
    for (auto [code, width] : codes)
        packer.put(code, width);
    // The minimum code size of 2 makes 4 the clear code, 5 the end code and 6 the first free
    // entry, with codes starting at 3 bits.
    Bytes data{2};
    // The terminator is left off here because one more sub-block follows; the zero at the end
    // closes them all.
    const Bytes first = subBlocks(packer.finish(), 255, false);
    data.insert(data.end(), first.begin(), first.end());
    // As part of the image data, 0x2C is a sub-block size of 44, made up of 8 bytes of 0xFF and 36
    // zeros. A reader that stopped at the last pixel would take the same byte for the start of
    // another image.
    data.push_back(0x2C);
    data.insert(data.end(), 8, 0xFF);
    data.insert(data.end(), 0x2C - 8, 0);
    data.push_back(0);
    return data;
}

// Both images are full before their data ends, and no case has an end code. In the second, storing
// entries 6 and 7 uses up the 3-bit codes, so the two surplus codes are 4 bits wide.
TEST(GifInterop, DataPastTheLastPixelIsSkippedToItsTerminator) {
    struct Case {
        const char* name;
        int width;
        Bytes data;
        Bytes pixels;
    } cases[] = {
        // Clear, 0, then 6 = "0 0": three pixels for an image of two.
        {"last string runs past the last pixel",
         2,
         dataPastTheLastPixel({{4, 3}, {0, 3}, {6, 3}}),
         {0, 0}},
        // Clear, 0, 1, 2 fill the image; the codes 0 and 1 follow, then the next sub-block.
        {"codes after the last pixel",
         3,
         dataPastTheLastPixel({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}}),
         {0, 1, 2}},
    };
    const std::vector<TGIFColor> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file =
            GifBytes().header(c.width, 1, table).image(0, 0, c.width, 1, c.data).trailer().bytes();
        TGIFImage gif;
        std::vector<std::string> warnings;
        // Loading must skip the surplus without a warning and without finding a second image.
        load(gif, file, &warnings);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        ASSERT_EQ(gif.Images().Count(), 1);
        EXPECT_EQ(gif.Images()[0].Data, c.pixels);
        // giflib gets the same bytes and must agree on both the image count and the pixels.
        std::vector<GiflibFrame> frames = slurpWithGiflib(file);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].pixels, c.pixels);
    }
}

// Compares three decoders on stored files: this module, giflib and ImageMagick. The labels are
// 0xF9 for graphic control, 0xFE for a comment and 0xFF for an application extension.
TEST(GifInterop, PeerFixturesLoadWithThePixelsPeersReport) {
    struct Case {
        const char* file;
        int frames;
        std::vector<int> firstExtensions; // labels in front of the first image
    } cases[] = {
        {"im-interlaced.gif", 1, {0xF9}},     {"im-transparent.gif", 1, {0xF9}},
        {"im-animated.gif", 3, {0xF9, 0xFF}}, {"im-comment.gif", 1, {0xF9, 0xFE}},
        {"im-offset.gif", 1, {0xF9}},         {"giflib-tables.gif", 2, {0xFE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kFixtures + "/" + c.file;
        auto content = kapturix::test::readFile(path);
        ASSERT_TRUE(content);
        const Bytes file(content->begin(), content->end());
        TGIFImage gif;
        std::vector<std::string> warnings;
        load(gif, file, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        std::vector<GiflibFrame> frames = slurpWithGiflib(file);
        // Both counts are asserted first, because the loop below indexes both lists by frame.
        ASSERT_EQ(gif.Images().Count(), c.frames);
        ASSERT_EQ(frames.size(), size_t(c.frames));
        std::vector<int> labels;
        for (const auto& e : gif.Images()[0].Extensions)
            labels.push_back(e->Label());
        EXPECT_EQ(labels, c.firstExtensions);
        for (int i = 0; i < c.frames; ++i) {
            SCOPED_TRACE(i);
            const TGIFSubImage& image = gif.Images()[i];
            EXPECT_EQ(image.Left, frames[size_t(i)].left);
            EXPECT_EQ(image.Top, frames[size_t(i)].top);
            EXPECT_EQ(image.Width, frames[size_t(i)].width);
            EXPECT_EQ(image.Height, frames[size_t(i)].height);
            EXPECT_TRUE(image.Data == frames[size_t(i)].pixels);
            EXPECT_EQ(tableOf(gif, image), frames[size_t(i)].colors);
            // ImageMagick gives each frame at its own size, not composed onto the screen, so it
            // can be compared with the sub-image's pixels directly.
            EXPECT_TRUE(rgbWithImageMagick(path, i) == colorsOf(image.Data, tableOf(gif, image)));
        }
    }
}

// The image is 6 x 4 at (2, 3) on a screen of 10 x 8, so the rendering needs a surround on all
// four sides.
TEST(GifInterop, OffsetFixtureRendersOnAWhiteScreen) {
    TGIFImage gif;
    auto content = kapturix::test::readFile(kFixtures + "/im-offset.gif");
    ASSERT_TRUE(content);
    load(gif, Bytes(content->begin(), content->end()));
    TGIFRendering r = gif.Render(24);
    ASSERT_EQ(r.Width, 10);
    ASSERT_EQ(r.Height, 8);
    ASSERT_EQ(r.BitsPerPixel, 24);
    const TGIFSubImage& image = gif.Images()[0];
    const std::vector<TGIFColor> table = tableOf(gif, image);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 2 && x < 8 && y >= 3 && y < 7;
            // Screen coordinates become image coordinates by taking off the offset: (4, 5) is
            // column 2 of row 2, index 2 * 6 + 2 = 14.
            TGIFColor want =
                inside ? table[image.Data[size_t((y - 3) * 6 + x - 2)]] : TGIFColor{255, 255, 255};
            // Pixels are stored blue, green, red, and rows follow each other without padding: a
            // row has 30 bytes, and (4, 5) starts at 3 * 54 = 162.
            const uint8_t* bgr = r.Pixels.data() + 3 * (y * 10 + x);
            EXPECT_EQ((TGIFColor{bgr[2], bgr[1], bgr[0]}), want) << x << "," << y;
        }
}

} // namespace
} // namespace kapturix::files::test
