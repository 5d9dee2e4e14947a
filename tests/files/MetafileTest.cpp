// Tests of the metafile writer, the size rule of loading, and the EMF and WMF players on a
// recording canvas, hostile files included.
#include "files/Metafile.h"

#include "tests/files/MetafileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kapturix::files::test {
namespace {

Picture colourful(int width, int height) {
    Picture p(width, height, PixelFormat::Bits24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, rgbColor(uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11)));
    return p;
}

Bytes emfOf(const Picture& p, const ReferenceDevice& device = {}) {
    VectorByteSink sink;
    writeEnhancedMetafile(p, sink, device);
    return sink.bytes();
}

Bytes wmfOf(const Picture& p) {
    VectorByteSink sink;
    writeWindowsMetafile(p, sink);
    return sink.bytes();
}

MetafileInfo infoOf(const Bytes& file, int dpi = 96) {
    MetafilePlayOptions options;
    options.displayDpi = dpi;
    return readMetafileInfo(ByteSource(file), options);
}

void expectSamePixels(const Picture& a, const Picture& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

// The canvas rectangle the transform of a bitmap call puts the target on.
MetafileRect mappedTarget(const CanvasCall& c) {
    MetafilePoint a = c.style.transform.map({c.target.x, c.target.y});
    MetafilePoint b =
        c.style.transform.map({c.target.x + c.target.width, c.target.y + c.target.height});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// ---- the size rule of loading ----------------------------------------------------------

// The rule as stated, step by step.
PictureSize fitByLoop(int w, int h) {
    int64_t W = w, H = h;
    while (W * H > 2000000) {
        W -= 10;
        H -= 10;
        if (W < 10)
            W = 10;
        if (H < 10)
            H = 10;
    }
    return {int(W), int(H)};
}

TEST(MetafileLoadSize, FollowsTheTable) {
    struct Case {
        int w, h, fittedW, fittedH;
    } cases[] = {
        {2000, 1000, 2000, 1000},
        {2001, 1000, 1991, 990},
        {3000, 1000, 2730, 730},
        {10000, 10000, 1410, 1410},
        {5, 1000000, 10, 200000},
        {0, 0, 0, 0},
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        PictureSize s = fitLoadedMetafileSize(c.w, c.h);
        EXPECT_EQ(s.width, c.fittedW);
        EXPECT_EQ(s.height, c.fittedH);
    }
}

TEST(MetafileLoadSize, AgreesWithTheLoopAndEndsOnExtremes) {
    const int values[] = {-5000, -11,   -1,     0,      1,      9,      10,   11,
                          15,    19,    20,     21,     999,    1414,   1415, 2000,
                          4472,  20000, 199999, 200001, 400000, 2000001};
    for (int w : values)
        for (int h : values) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            PictureSize a = fitLoadedMetafileSize(w, h), b = fitByLoop(w, h);
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
        }
    // Products beyond 32 bits, and both sides down to 10 with the product still large: the
    // rule ends with at most 2,000,000 pixels.
    const int max = std::numeric_limits<int>::max();
    for (auto [w, h] : {std::pair{max, max}, std::pair{max, 10}, std::pair{10, max},
                        std::pair{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
                        std::pair{1 << 20, 1 << 20}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        PictureSize s = fitLoadedMetafileSize(w, h);
        EXPECT_GE(s.width, 10);
        EXPECT_GE(s.height, 10);
        EXPECT_LE(int64_t(s.width) * s.height, 2000000);
    }
    EXPECT_EQ(fitLoadedMetafileSize(max, max).width, fitLoadedMetafileSize(max, max).height);
    EXPECT_EQ(fitLoadedMetafileSize(10, max).height, 199997); // 2147483647 falls by tens
}

// ---- writing ---------------------------------------------------------------------------

TEST(MetafileWriter, EnhancedMetafileHasItsHeaderBitmapRecordAndEnd) {
    const Picture picture = colourful(7, 5);
    const Bytes file = emfOf(picture);
    const EncodedDib dib = encodeDib(picture);
    ASSERT_EQ(file.size(), 108 + 80 + dib.info.size() + dib.bits.size() + 20);
    EXPECT_EQ(get32(file, 0), 1u);
    EXPECT_EQ(get32(file, 4), 108u);
    EXPECT_EQ(get32(file, 16), 6u); // bounds right, bottom (inclusive)
    EXPECT_EQ(get32(file, 20), 4u);
    // 7 pixels at 96 dpi are 185.2 hundredths of a millimetre, 5 pixels 132.3.
    EXPECT_EQ(get32(file, 32), 184u);
    EXPECT_EQ(get32(file, 36), 131u);
    EXPECT_EQ(get32(file, 40), 0x464D4520u);
    EXPECT_EQ(get32(file, 44), 0x00010000u);
    EXPECT_EQ(get32(file, 48), file.size());
    EXPECT_EQ(get32(file, 52), 3u);
    EXPECT_EQ(get16(file, 56), 1u);
    EXPECT_EQ(get32(file, 72), 1920u);
    EXPECT_EQ(get32(file, 80), 508u);
    EXPECT_EQ(get32(file, 100), 508000u);

    const size_t r = 108;
    EXPECT_EQ(get32(file, r), 81u);
    EXPECT_EQ(get32(file, r + 4), 80 + dib.info.size() + dib.bits.size());
    EXPECT_EQ(get32(file, r + 40), 7u); // source size
    EXPECT_EQ(get32(file, r + 44), 5u);
    EXPECT_EQ(get32(file, r + 48), 80u);
    EXPECT_EQ(get32(file, r + 52), dib.info.size());
    EXPECT_EQ(get32(file, r + 56), 80 + dib.info.size());
    EXPECT_EQ(get32(file, r + 60), dib.bits.size());
    EXPECT_EQ(get32(file, r + 64), 0u);
    EXPECT_EQ(get32(file, r + 68), 0x00CC0020u);
    EXPECT_EQ(get32(file, r + 72), 7u); // destination size
    EXPECT_EQ(get32(file, r + 76), 5u);
    EXPECT_TRUE(std::equal(dib.info.begin(), dib.info.end(), file.begin() + r + 80));

    const size_t eof = file.size() - 20;
    EXPECT_EQ(get32(file, eof), 14u);
    EXPECT_EQ(get32(file, eof + 4), 20u);
    EXPECT_EQ(get32(file, eof + 12), 16u);
    EXPECT_EQ(get32(file, eof + 16), 20u);
}

TEST(MetafileWriter, PlaceableMetafileHasItsHeadersWindowAndBitmapRecord) {
    const Picture picture = colourful(7, 5);
    const Bytes file = wmfOf(picture);
    const EncodedDib dib = encodeDib(picture);
    const size_t dibBytes = dib.info.size() + dib.bits.size();
    EXPECT_EQ(get32(file, 0), 0x9AC6CDD7u);
    EXPECT_EQ(get16(file, 10), 7u);
    EXPECT_EQ(get16(file, 12), 5u);
    EXPECT_EQ(get16(file, 14), 96u);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= get16(file, size_t(2 * i));
    EXPECT_EQ(get16(file, 20), sum);

    const size_t h = 22;
    EXPECT_EQ(get16(file, h), 1u);
    EXPECT_EQ(get16(file, h + 2), 9u);
    EXPECT_EQ(get16(file, h + 4), 0x0300u);
    EXPECT_EQ(get32(file, h + 6) * 2, file.size() - 22);
    const uint32_t bitmapWords = uint32_t(14 + (dibBytes + 1) / 2);
    EXPECT_EQ(get32(file, h + 12), bitmapWords);

    size_t r = h + 18;
    EXPECT_EQ(get32(file, r), 5u);
    EXPECT_EQ(get16(file, r + 4), 0x020Bu);
    r += 10;
    EXPECT_EQ(get16(file, r + 4), 0x020Cu);
    EXPECT_EQ(get16(file, r + 6), 5u); // height, then width
    EXPECT_EQ(get16(file, r + 8), 7u);
    r += 10;
    EXPECT_EQ(get32(file, r), bitmapWords);
    EXPECT_EQ(get16(file, r + 4), 0x0F43u);
    EXPECT_EQ(get32(file, r + 6), 0x00CC0020u);
    EXPECT_EQ(get16(file, r + 12), 5u); // source height, width
    EXPECT_EQ(get16(file, r + 14), 7u);
    EXPECT_EQ(get16(file, r + 20), 5u); // destination height, width
    EXPECT_EQ(get16(file, r + 22), 7u);
    EXPECT_TRUE(std::equal(dib.info.begin(), dib.info.end(), file.begin() + r + 28));
    r += size_t(bitmapWords) * 2;
    EXPECT_EQ(get32(file, r), 3u);
    EXPECT_EQ(get16(file, r + 4), 0u);
    EXPECT_EQ(r + 6, file.size());
}

TEST(MetafileWriter, WrittenFilesReadBackAtTheirSizeWithTheBitmapAtThatSize) {
    const ReferenceDevice display{1280, 1024, 338, 270}; // a real screen: not exactly 96 dpi
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{64, 33}, std::pair{3, 200}}) {
        const Picture picture = colourful(w, h);
        struct Case {
            const char* name;
            Bytes file;
            MetafileKind kind;
        } cases[] = {{"emf", emfOf(picture), MetafileKind::Enhanced},
                     {"emf on a screen", emfOf(picture, display), MetafileKind::Enhanced},
                     {"wmf", wmfOf(picture), MetafileKind::Placeable}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + " x " + std::to_string(h));
            const MetafileInfo info = infoOf(c.file);
            EXPECT_EQ(info.kind, c.kind);
            if (c.kind == MetafileKind::Enhanced && std::string(c.name) == "emf on a screen") {
                // The frame is given on the screen; at 96 dpi the size is its millimetres.
                EXPECT_EQ(info.deviceWidth, w);
                EXPECT_EQ(info.deviceHeight, h);
            } else {
                EXPECT_EQ(info.width, w);
                EXPECT_EQ(info.height, h);
            }
            const auto calls = playRecorded(c.file, w, h);
            ASSERT_EQ(calls.size(), 1u);
            const CanvasCall& bitmap = calls[0];
            ASSERT_EQ(bitmap.what, "bitmap");
            EXPECT_EQ(bitmap.rop, uint32_t(kRopSourceCopy));
            EXPECT_EQ(bitmap.source.x, 0);
            EXPECT_EQ(bitmap.source.y, 0);
            EXPECT_EQ(bitmap.source.width, w);
            EXPECT_EQ(bitmap.source.height, h);
            const MetafileRect onCanvas = mappedTarget(bitmap);
            EXPECT_NEAR(onCanvas.x, 0, 1e-9);
            EXPECT_NEAR(onCanvas.y, 0, 1e-9);
            // Within a fraction of a pixel (the frame is rounded to 0.01 mm).
            EXPECT_NEAR(onCanvas.width, w, 0.05);
            EXPECT_NEAR(onCanvas.height, h, 0.05);
            expectSamePixels(bitmap.bitmap, picture);
        }
    }
}

TEST(MetafileWriter, PlaceableSizeFollowsTheDisplayDpi) {
    const Bytes file = wmfOf(colourful(30, 20));
    EXPECT_EQ(infoOf(file, 192).width, 60);
    EXPECT_EQ(infoOf(file, 192).height, 40);
    const Bytes emf = emfOf(colourful(30, 20));
    EXPECT_EQ(infoOf(emf, 192).width, 60);
}

TEST(MetafileWriter, EmptyPictureGivesValidMetafilesWithoutBitmap) {
    const Picture empty(0, 0, PixelFormat::Bits24);
    for (const Bytes& file : {emfOf(empty), wmfOf(empty)}) {
        const MetafileInfo info = infoOf(file);
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.height, 0);
        EXPECT_TRUE(playRecorded(file).empty());
    }
    const Bytes emf = emfOf(empty);
    EXPECT_EQ(emf.size(), 108u + 20u);
    EXPECT_EQ(get32(emf, 52), 2u);
    EXPECT_EQ(int32_t(get32(emf, 32)), -1); // empty frame
}

TEST(MetafileWriter, RefusesWhatTheFormatsCannotHold) {
    VectorByteSink sink;
    EXPECT_THROW(writeWindowsMetafile(Picture(32768, 1, PixelFormat::Bits1), sink),
                 PictureFileError);
    EXPECT_THROW(writeEnhancedMetafile(colourful(2, 2), sink, ReferenceDevice{0, 1, 1, 1}),
                 PictureFileError);
}

// ---- reading: detection and sizes --------------------------------------------------------

TEST(MetafileReader, DetectsTheKindByContent) {
    EXPECT_EQ(detectMetafile(ByteSource(EmfBuilder().finish())), MetafileKind::Enhanced);
    EXPECT_EQ(detectMetafile(ByteSource(WmfBuilder().finish())), MetafileKind::Placeable);
    EXPECT_EQ(detectMetafile(ByteSource(WmfBuilder(0, 0, 0, false).finish())), MetafileKind::Plain);
    for (const Bytes& junk : {Bytes{}, Bytes{'B', 'M', 0, 0}, Bytes(100, 0)})
        EXPECT_THROW(detectMetafile(ByteSource(junk)), PictureFileError);
}

TEST(MetafileReader, PlainMetafileTakesItsWindowExtentOrItsDrawing) {
    Bytes withExtent = WmfBuilder(0, 0, 0, false).record(0x020C, {40, 300}).finish();
    EXPECT_EQ(infoOf(withExtent).width, 300);
    EXPECT_EQ(infoOf(withExtent).height, 40);
    // No window extent: the rectangle's right and bottom edges (bottom, right, top, left).
    Bytes drawing = WmfBuilder(0, 0, 0, false).record(0x041B, {70, 120, 10, 10}).finish();
    EXPECT_EQ(infoOf(drawing).width, 120);
    EXPECT_EQ(infoOf(drawing).height, 70);
    const auto calls = playRecorded(drawing, 120, 70);
    ASSERT_EQ(calls.size(), 1u);
    MetafilePoint corner = calls[0].style.transform.map({120, 70});
    EXPECT_NEAR(corner.x, 120, 1e-9);
    EXPECT_NEAR(corner.y, 70, 1e-9);
}

TEST(MetafileReader, EnhancedSizeComesFromTheFrameOnTheDisplay) {
    // A frame of 25.4 mm × 12.7 mm is 96 × 48 display pixels, whatever the reference device.
    Bytes file = EmfBuilder(10, 10).frame(0, 0, 2539, 1269).finish();
    MetafileInfo info = infoOf(file);
    EXPECT_EQ(info.width, 96);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.deviceWidth, 96); // the builder's device is 96 dpi too
    // An empty frame: the bounds (here 30 × 20 pixels of the 96-dpi device) stand in, for
    // the size and for the playing.
    file = EmfBuilder(30, 20).frame(0, 0, 0, 0).record(43, {0, 0, 30, 20}).finish();
    info = infoOf(file);
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(info.height, 20);
    const auto calls = playRecorded(file, 30, 20);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].style.transform.map({30, 20}).x, 30, 1e-9);
}

// ---- playing ----------------------------------------------------------------------------

constexpr uint32_t kStock = 0x80000000u;

TEST(MetafilePlayer, WmfObjectsTakeTheLowestFreeSlot) {
    Bytes file = WmfBuilder()
                     .record(0x02FA, {0, 1, 0, 0x00FF, 0x0000}) // pen red → slot 0
                     .record(0x02FC, {0, 0xFF00, 0x0000, 0})    // brush green → slot 1
                     .record(0x01F0, {0})                       // free slot 0
                     .record(0x02FC, {0, 0x0000, 0x00FF, 0})    // brush blue → slot 0
                     .record(0x012D, {0})                       // select slot 0
                     .record(0x012D, {7})                       // out of range: skipped
                     .record(0x041B, {50, 50, 10, 10})
                     .record(0x012D, {1})
                     .record(0x041B, {50, 50, 10, 10})
                     .finish();
    const auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(0, 0, 255));
    EXPECT_EQ(calls[0].style.pen.color, kBlack); // no pen selected: the default
    EXPECT_EQ(calls[1].style.brush.color, rgbColor(0, 255, 0));
}

TEST(MetafilePlayer, WmfFreeSlotsAreFoundAmongManyObjects) {
    WmfBuilder builder;
    for (int i = 0; i < 1000; ++i)
        builder.record(0x02FA, {0, 1, 0, 0x0010, 0}); // pens in slots 0 … 999
    const std::vector<uint16_t> red{0, 0x00FF, 0, 0}, green{0, 0xFF00, 0, 0},
        blue{0, 0x0000, 0x00FF, 0};
    const Bytes file = builder.record(0x01F0, {700})
                           .record(0x01F0, {3})
                           .record(0x02FC, red)   // → 3
                           .record(0x02FC, green) // → 700
                           .record(0x02FC, blue)  // → 1000
                           .record(0x012D, {3})
                           .record(0x041B, {50, 50, 10, 10})
                           .record(0x012D, {700})
                           .record(0x041B, {50, 50, 10, 10})
                           .record(0x012D, {1000})
                           .record(0x041B, {50, 50, 10, 10})
                           .finish();
    const auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(255, 0, 0));
    EXPECT_EQ(calls[1].style.brush.color, rgbColor(0, 255, 0));
    EXPECT_EQ(calls[2].style.brush.color, rgbColor(0, 0, 255));
}

TEST(MetafilePlayer, EmfStockObjectsAndExplicitIndices) {
    Bytes file = EmfBuilder()
                     .record(39, {3, 0, 0x0000FF, 0}) // brush red at 3
                     .record(37, {3})
                     .record(37, {kStock | 8}) // null pen
                     .record(43, {10, 10, 20, 20})
                     .record(37, {kStock | 5}) // null brush
                     .record(37, {kStock | 7}) // black pen
                     .record(43, {10, 10, 20, 20})
                     .record(37, {0x7FFFFFFF})               // out of range: skipped
                     .record(39, {0xFFFFFF, 0, 0x00FF00, 0}) // index too large: skipped
                     .record(37, {kStock | 4})               // black brush
                     .record(37, {kStock | 8})
                     .record(43, {10, 10, 20, 20})
                     .finish();
    const auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].fill);
    EXPECT_FALSE(calls[0].stroke);
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(255, 0, 0));
    EXPECT_TRUE(calls[1].stroke);
    EXPECT_FALSE(calls[1].fill);
    EXPECT_EQ(calls[2].style.brush.color, kBlack);
}

TEST(MetafilePlayer, EmfMappingModesAndWorldTransform) {
    // The builder's device has 1920 / 508 pixels per millimetre; its frame is 100 × 100
    // device pixels (to 0.01 mm) on a 100 × 100 canvas, so device pixels are canvas pixels.
    const double pxPerMm = 1920.0 / 508;
    struct Case {
        const char* name;
        EmfBuilder records;
        MetafilePoint logical, expected;
    } cases[] = {
        {"text", EmfBuilder(), {10, 20}, {10, 20}},
        {"lometric", EmfBuilder().record(17, {2}), {100, -50}, {10 * pxPerMm, 5 * pxPerMm}},
        {"anisotropic",
         EmfBuilder()
             .record(17, {8})
             .record(9, {1000, 500})
             .record(11, {100, 100})
             .record(10, {uint32_t(-1000), 0}),
         {-500, 250},
         {50, 50}},
        {"isotropic keeps the aspect",
         EmfBuilder().record(17, {7}).record(9, {1000, 500}).record(11, {100, 100}),
         {500, 250},
         {50, 25}},
        {"window extent ignored in text mode",
         EmfBuilder().record(9, {1000, 500}),
         {10, 20},
         {10, 20}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.records.record(43, {0, 0, 1, 1}).finish();
        const auto calls = playRecorded(file);
        ASSERT_EQ(calls.size(), 1u);
        MetafilePoint p = calls[0].style.transform.map(c.logical);
        EXPECT_NEAR(p.x, c.expected.x, 0.05);
        EXPECT_NEAR(p.y, c.expected.y, 0.05);
    }

    auto floatBits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Scale by 2, then (left multiply) move by 5: x' = 2 (x + 5).
    Bytes world = EmfBuilder()
                      .record(35, {floatBits(2), 0, 0, floatBits(2), 0, 0})
                      .record(33, {})
                      .record(36, {floatBits(1), 0, 0, floatBits(1), floatBits(5), 0, 2})
                      .record(43, {0, 0, 1, 1})
                      .record(34, {uint32_t(-1)})
                      .record(43, {0, 0, 1, 1})
                      .record(35, {0, 0, 0, 0, 0, 0}) // singular: refused
                      .record(43, {0, 0, 1, 1})
                      .finish();
    const auto calls = playRecorded(world);
    ASSERT_EQ(calls.size(), 5u); // save, path, restore, path, path
    EXPECT_NEAR(calls[1].style.transform.map({1, 1}).x, 12, 0.05);
    EXPECT_EQ(calls[2].what, "restore");
    EXPECT_NEAR(calls[3].style.transform.map({1, 1}).x, 2, 0.05);
    EXPECT_NEAR(calls[4].style.transform.map({1, 1}).x, 2, 0.05);
}

TEST(MetafilePlayer, EmfPathsClipsAndText) {
    auto u16text = [](const std::u16string& s) {
        Bytes b;
        for (char16_t c : s)
            put16(b, c);
        return b;
    };
    Bytes text;
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u}) // bounds, graphics mode, scales
        put32(text, v);
    for (uint32_t v : {30u, 40u, 2u, 76u, 0u, 0u, 0u, 0u, 0u, 0u}) // EMRTEXT, string at 76
        put32(text, v);
    Bytes chars = u16text(u"Hi");
    text.insert(text.end(), chars.begin(), chars.end());

    Bytes file = EmfBuilder()
                     .record(59, {})       // begin path
                     .record(27, {10, 10}) // move
                     .record(54, {90, 10}) // line
                     .record(54, {90, 90})
                     .record(61, {})             // close figure
                     .record(60, {})             // end path
                     .record(62, {0, 0, 0, 0})   // fill path
                     .record(30, {5, 5, 50, 50}) // intersect clip
                     .record(22, {2})            // right aligned
                     .record(24, {0x0000FF})     // red text
                     .raw(84, text)
                     .record(75, {0, 5}) // copy with no region: no clipping
                     .finish();
    const auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "path");
    EXPECT_TRUE(calls[0].fill);
    EXPECT_FALSE(calls[0].stroke);
    ASSERT_EQ(calls[0].path.elements.size(), 4u);             // move, line, line, close
    EXPECT_NEAR(calls[0].path.elements[2].point.x, 90, 0.05); // held in canvas pixels
    EXPECT_EQ(calls[1].what, "clip");
    EXPECT_EQ(calls[2].what, "text");
    EXPECT_EQ(calls[2].text.text, u"Hi");
    EXPECT_EQ(calls[2].text.reference.x, 30);
    EXPECT_EQ(calls[2].text.align, 2u);
    EXPECT_EQ(calls[2].style.textColor, rgbColor(255, 0, 0));
    EXPECT_EQ(calls[3].what, "reset");
}

TEST(MetafilePlayer, ArcsRunCounterClockwiseOnTheDevice) {
    // An arc of the circle in (0, 0, 100, 100) from the right (100, 50) to the top (50, 0):
    // counter-clockwise on a y-down device is a quarter; its middle is up and right.
    Bytes file = EmfBuilder().record(45, {0, 0, 100, 100, 100, 50, 50, 0}).finish();
    auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 1u);
    const auto& e = calls[0].path.elements;
    ASSERT_EQ(e.size(), 4u); // one Bézier segment
    EXPECT_NEAR(e.back().point.x, 50, 1e-9);
    EXPECT_NEAR(e.back().point.y, 0, 1e-9);
    // Clockwise it is three quarters.
    file = EmfBuilder().record(57, {2}).record(45, {0, 0, 100, 100, 100, 50, 50, 0}).finish();
    calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path.elements.size(), 10u);
}

struct Box {
    double left, top, right, bottom;
};

Box boundsOf(const MetafilePath& path) {
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const auto& e : path.elements) {
        if (e.kind == MetafilePath::Kind::Close)
            continue;
        b.left = std::min(b.left, e.point.x);
        b.top = std::min(b.top, e.point.y);
        b.right = std::max(b.right, e.point.x);
        b.bottom = std::max(b.bottom, e.point.y);
    }
    return b;
}

size_t figuresOf(const MetafilePath& path) {
    return size_t(std::count_if(path.elements.begin(), path.elements.end(), [](const auto& e) {
        return e.kind == MetafilePath::Kind::MoveTo;
    }));
}

uint32_t pointS(int16_t x, int16_t y) {
    return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16);
}

// Each shape record with its parameters in the format's order gives the figure it describes.
TEST(MetafilePlayer, ShapeRecordsTakeTheirParametersInTheFormatsOrder) {
    struct Case {
        const char* name;
        Bytes file;
        Box box;
        size_t figures;
        bool fill;
    } cases[] = {
        {"WMF ELLIPSE",
         WmfBuilder().record(0x0418, {60, 80, 20, 10}).finish(),
         {10, 20, 80, 60},
         1,
         true},
        {"WMF RECTANGLE",
         WmfBuilder().record(0x041B, {60, 80, 20, 10}).finish(),
         {10, 20, 80, 60},
         1,
         true},
        {"WMF ROUNDRECT",
         WmfBuilder().record(0x061C, {10, 10, 60, 80, 20, 10}).finish(),
         {10, 20, 80, 60},
         1,
         true},
        {"WMF PIE",
         WmfBuilder().record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0}).finish(),
         {50, 0, 100, 50},
         1,
         true},
        {"WMF CHORD",
         WmfBuilder().record(0x0830, {0, 50, 50, 100, 100, 100, 0, 0}).finish(),
         {50, 0, 100, 50},
         1,
         true},
        {"WMF ARC",
         WmfBuilder().record(0x0817, {0, 50, 50, 100, 100, 100, 0, 0}).finish(),
         {50, 0, 100, 50},
         1,
         false},
        {"WMF POLYLINE",
         WmfBuilder().record(0x0325, {3, 10, 10, 50, 10, 30, 40}).finish(),
         {10, 10, 50, 40},
         1,
         false},
        {"WMF POLYGON",
         WmfBuilder().record(0x0324, {3, 10, 10, 50, 10, 30, 40}).finish(),
         {10, 10, 50, 40},
         1,
         true},
        {"WMF POLYPOLYGON",
         WmfBuilder()
             .record(0x0538, {2, 3, 3, 0, 0, 10, 0, 10, 10, 20, 20, 30, 20, 30, 30})
             .finish(),
         {0, 0, 30, 30},
         2,
         true},
        {"WMF MOVETO, LINETO",
         WmfBuilder().record(0x0214, {5, 6}).record(0x0213, {70, 80}).finish(),
         {6, 5, 80, 70},
         1,
         false},
        {"EMF ROUNDRECT",
         EmfBuilder().record(44, {10, 20, 80, 60, 10, 10}).finish(),
         {10, 20, 80, 60},
         1,
         true},
        {"EMF PIE",
         EmfBuilder().record(47, {0, 0, 100, 100, 100, 50, 50, 0}).finish(),
         {50, 0, 100, 50},
         1,
         true},
        {"EMF POLYGON16",
         EmfBuilder()
             .record(86, {0, 0, 0, 0, 3, pointS(10, 10), pointS(50, 10), pointS(30, 40)})
             .finish(),
         {10, 10, 50, 40},
         1,
         true},
        {"EMF POLYPOLYLINE16",
         EmfBuilder()
             .record(90, {0, 0, 0, 0, 2, 4, 2, 2, pointS(1, 2), pointS(3, 4), pointS(5, 6),
                          pointS(70, 80)})
             .finish(),
         {1, 2, 70, 80},
         2,
         false},
        {"EMF POLYBEZIER",
         EmfBuilder().record(2, {0, 0, 0, 0, 4, 0, 0, 10, 50, 40, 50, 50, 0}).finish(),
         {0, 0, 50, 50},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto calls = playRecorded(c.file);
        ASSERT_EQ(calls.size(), 1u);
        const Box b = boundsOf(calls[0].path);
        EXPECT_NEAR(b.left, c.box.left, 1e-9);
        EXPECT_NEAR(b.top, c.box.top, 1e-9);
        EXPECT_NEAR(b.right, c.box.right, 1e-9);
        EXPECT_NEAR(b.bottom, c.box.bottom, 1e-9);
        EXPECT_EQ(figuresOf(calls[0].path), c.figures);
        EXPECT_EQ(calls[0].fill, c.fill);
        EXPECT_TRUE(calls[0].stroke);
    }
}

TEST(MetafilePlayer, TextRecordsTakeTheirParametersInTheFormatsOrder) {
    // EXTTEXTOUT: y, x, count, options (clipped), rectangle, "Hi", advances.
    auto calls = playRecorded(
        WmfBuilder()
            .record(0x0A32, {40, 30, 2, 4, 1, 2, 3, 4, uint16_t('H' | ('i' << 8)), 7, 8})
            .record(0x0521, {3, uint16_t('A' | ('B' << 8)), 'C', 9, 11})
            .finish());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text.text, u"Hi");
    EXPECT_EQ(calls[0].text.reference.x, 30);
    EXPECT_EQ(calls[0].text.reference.y, 40);
    EXPECT_TRUE(calls[0].text.clipToBox);
    EXPECT_FALSE(calls[0].text.opaqueBox);
    EXPECT_EQ(calls[0].text.box.x, 1);
    EXPECT_EQ(calls[0].text.box.width, 2);
    EXPECT_EQ(calls[0].text.advances, (std::vector<double>{7, 8}));
    EXPECT_EQ(calls[1].text.text, u"ABC");
    EXPECT_EQ(calls[1].text.reference.x, 11);
    EXPECT_EQ(calls[1].text.reference.y, 9);

    // SMALLTEXTOUT with 8-bit characters and no rectangle; EXTTEXTOUTA with Windows-1252
    // text; both at the current position under TA_UPDATECP, which moves by each advance.
    Bytes small;
    for (uint32_t v : {30u, 40u, 2u, 0x300u, 1u, 0u, 0u})
        put32(small, v);
    small.push_back('o');
    small.push_back('k');
    Bytes ansi;
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u, 1u, 76u, 0u, 0u, 0u, 0u, 0u, 0u})
        put32(ansi, v);
    ansi.push_back(0x80); // the euro sign
    calls = playRecorded(EmfBuilder()
                             .raw(108, small)
                             .record(22, {1})
                             .record(27, {5, 6})
                             .raw(83, ansi)
                             .raw(83, ansi)
                             .finish());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text.text, u"ok");
    EXPECT_EQ(calls[0].text.reference.x, 30);
    EXPECT_EQ(calls[1].text.text, u"\u20AC");
    EXPECT_EQ(calls[1].text.reference.x, 5);
    EXPECT_EQ(calls[1].text.reference.y, 6);
    EXPECT_EQ(calls[2].text.reference.x, 15); // the recording canvas advances by 10
}

TEST(MetafilePlayer, SaveAndRestoreBringBackObjectsAndColours) {
    const auto calls = playRecorded(EmfBuilder()
                                        .record(39, {1, 0, 0x0000FF, 0})
                                        .record(37, {1})
                                        .record(24, {0x00FF00})
                                        .record(33, {})
                                        .record(37, {0x80000004})
                                        .record(24, {0xFF0000})
                                        .record(43, {0, 0, 5, 5})
                                        .record(34, {uint32_t(-1)})
                                        .record(43, {0, 0, 5, 5})
                                        .finish());
    ASSERT_EQ(calls.size(), 4u); // save, path, restore, path
    EXPECT_EQ(calls[1].style.brush.color, kBlack);
    EXPECT_EQ(calls[1].style.textColor, rgbColor(0, 0, 255));
    EXPECT_EQ(calls[3].style.brush.color, rgbColor(255, 0, 0));
    EXPECT_EQ(calls[3].style.textColor, rgbColor(0, 255, 0));
}

TEST(MetafilePlayer, BitmapRecordsReachTheCanvasWithTheirRectangles) {
    const Picture picture = colourful(4, 2);
    const EncodedDib dib = encodeDib(picture);
    Bytes packed = dib.info;
    packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
    auto withDib = [&](std::vector<uint32_t> fixed) {
        Bytes data;
        for (uint32_t v : fixed)
            put32(data, v);
        data.insert(data.end(), packed.begin(), packed.end());
        return data;
    };
    const uint32_t info = uint32_t(dib.info.size()), bits = uint32_t(dib.bits.size());
    const uint32_t one = 0x3F800000; // 1.0f
    auto words = [&](std::vector<uint16_t> fixed) {
        Bytes b = packed;
        if (b.size() % 2)
            b.push_back(0);
        for (size_t i = 0; i < b.size(); i += 2)
            fixed.push_back(get16(b, i));
        return fixed;
    };
    struct Case {
        const char* name;
        Bytes file;
        MetafileRect source, target;
    } cases[] = {
        {"EMF BITBLT",
         EmfBuilder()
             .raw(76, withDib({0, 0, 0,   0, 5, 6, 4, 2,   kRopSourceCopy, 0,          0,   one,
                               0, 0, one, 0, 0, 0, 0, 100, info,           100 + info, bits}))
             .finish(),
         {0, 0, 4, 2},
         {5, 6, 4, 2}},
        {"EMF STRETCHBLT",
         EmfBuilder()
             .raw(77, withDib({0, 0,   0, 0, 5, 6, 40,  20,   kRopSourceCopy, 1,    0, one, 0,
                               0, one, 0, 0, 0, 0, 108, info, 108 + info,     bits, 3, 2}))
             .finish(),
         {1, 0, 3, 2},
         {5, 6, 40, 20}},
        {"EMF STRETCHDIBITS of the bottom row",
         EmfBuilder()
             .raw(81, withDib({0, 0, 0, 0, 5, 6, 0, 0, 4, 1, 80, info, 80 + info, bits, 0,
                               kRopSourceCopy, 8, 2}))
             .finish(),
         {0, 1, 4, 1},
         {5, 6, 8, 2}},
        {"EMF SETDIBITSTODEVICE",
         EmfBuilder()
             .raw(80, withDib({0, 0, 0, 0, 5, 6, 0, 0, 4, 2, 76, info, 76 + info, bits, 0, 0, 2}))
             .finish(),
         {0, 0, 4, 2},
         {5, 6, 4, 2}},
        {"WMF DIBBITBLT",
         WmfBuilder().record(0x0940, words({0x0020, 0x00CC, 0, 1, 2, 3, 6, 5})).finish(),
         {1, 0, 3, 2},
         {5, 6, 3, 2}},
        {"WMF DIBSTRETCHBLT",
         WmfBuilder().record(0x0B41, words({0x0020, 0x00CC, 2, 4, 0, 0, 20, 40, 6, 5})).finish(),
         {0, 0, 4, 2},
         {5, 6, 40, 20}},
        {"WMF SETDIBTODEV",
         WmfBuilder().record(0x0D33, words({0, 2, 0, 0, 0, 2, 4, 6, 5})).finish(),
         {0, 0, 4, 2},
         {5, 6, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto calls = playRecorded(c.file);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].what, "bitmap");
        const CanvasCall& b = calls[0];
        EXPECT_EQ(b.source.x, c.source.x);
        EXPECT_EQ(b.source.y, c.source.y);
        EXPECT_EQ(b.source.width, c.source.width);
        EXPECT_EQ(b.source.height, c.source.height);
        EXPECT_EQ(b.target.x, c.target.x);
        EXPECT_EQ(b.target.y, c.target.y);
        EXPECT_EQ(b.target.width, c.target.width);
        EXPECT_EQ(b.target.height, c.target.height);
        expectSamePixels(b.bitmap, picture);
    }

    // Pattern brushes fall back to the average colour of their pattern.
    Picture pattern(2, 1, PixelFormat::Bits24);
    pattern.setPixel(0, 0, rgbColor(200, 0, 100));
    pattern.setPixel(1, 0, rgbColor(0, 100, 0));
    const EncodedDib patternDib = encodeDib(pattern);
    Bytes brush;
    for (uint32_t v : {1u, 0u, 32u, uint32_t(patternDib.info.size()),
                       32u + uint32_t(patternDib.info.size()), uint32_t(patternDib.bits.size())})
        put32(brush, v);
    brush.insert(brush.end(), patternDib.info.begin(), patternDib.info.end());
    brush.insert(brush.end(), patternDib.bits.begin(), patternDib.bits.end());
    const Bytes file =
        EmfBuilder().raw(94, brush).record(37, {1}).record(43, {0, 0, 10, 10}).finish();
    const auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(100, 50, 50));
    // A pattern operation without a bitmap fills with the brush.
    const auto pat =
        playRecorded(WmfBuilder().record(0x061D, {0x0021, 0x00F0, 20, 30, 2, 1}).finish());
    ASSERT_EQ(pat.size(), 1u);
    EXPECT_EQ(pat[0].what, "fill");
    EXPECT_EQ(pat[0].rop, uint32_t(kRopPatternCopy));
    EXPECT_EQ(pat[0].target.width, 30);
    EXPECT_EQ(pat[0].target.height, 20);
}

// ---- hostile files -----------------------------------------------------------------------

TEST(MetafileHostile, BitmapPixelsOfTheWholeFileAreBounded) {
    // Each record declares 8192 x 8192 pixels in a few bytes; within the limit of one record,
    // but decoded in full for each of them.
    struct CountingCanvas : NullMetafileCanvas {
        void drawBitmap(const Picture&, const MetafileRect&, const MetafileRect&,
                        const MetafileStyle&, uint32_t) override {
            ++bitmaps;
        }
        int bitmaps = 0;
    };
    for (const Bytes& file : {emfOfBitmapBombs(20), wmfOfBitmapBombs(20)}) {
        CountingCanvas canvas;
        EXPECT_THROW(playMetafile(ByteSource(file), canvas, 100, 100), PictureFileError);
    }
    // As many as the bound holds still draw.
    const int within = int(kMaxMetafileBitmapPixels / (uint64_t(8192) * 8192));
    EXPECT_GE(within, 4);
    CountingCanvas canvas;
    playMetafile(ByteSource(emfOfBitmapBombs(within)), canvas, 100, 100);
    EXPECT_EQ(canvas.bitmaps, within);
    // The bound counts the pixels of all records together.
    MetafilePlayOptions options;
    options.maxFileBitmapPixels = 3 * 64 * 64;
    EXPECT_EQ(playRecorded(emfOfBitmapBombs(3, 64), 100, 100, options).size(), 3u);
    EXPECT_THROW(playRecorded(emfOfBitmapBombs(4, 64), 100, 100, options), PictureFileError);
    EXPECT_THROW(playRecorded(wmfOfBitmapBombs(4, 64), 100, 100, options), PictureFileError);
}

TEST(MetafileHostile, RecordsAndObjectsOfTheWholeFileAreBounded) {
    const std::vector<uint32_t> rect{10, 10, 20, 20};
    MetafilePlayOptions options;
    options.maxRecords = 4;
    // The EMF header counts as a record.
    EXPECT_NO_THROW(
        playRecorded(EmfBuilder().record(43, rect).record(43, rect).record(43, rect).finish(), 100,
                     100, options));
    EXPECT_THROW(playRecorded(EmfBuilder()
                                  .record(43, rect)
                                  .record(43, rect)
                                  .record(43, rect)
                                  .record(43, rect)
                                  .finish(),
                              100, 100, options),
                 PictureFileError);
    EXPECT_NO_THROW(playRecorded(wmfOfPens(3), 100, 100, options));
    EXPECT_THROW(playRecorded(wmfOfPens(4), 100, 100, options), PictureFileError);

    options = {};
    options.maxObjects = 100;
    EXPECT_NO_THROW(playRecorded(wmfOfPens(100), 100, 100, options));
    EXPECT_THROW(playRecorded(wmfOfPens(101), 100, 100, options), PictureFileError);
    EmfBuilder emf;
    for (uint32_t i = 0; i < 101; ++i)
        emf.record(39, {i % 5, 0, 0x0000FF, 0});
    EXPECT_THROW(playRecorded(emf.finish(), 100, 100, options), PictureFileError);
}

TEST(MetafileHostile, CanvasPixelsDrawnByTheWholeFileAreBounded) {
    // A 10 x 10 rectangle, filled and outlined one pixel wide: about 1 + 100 + 20 pixels.
    auto rectangles = [](int count, int16_t from) {
        EmfBuilder emf;
        for (int i = 0; i < count; ++i)
            emf.record(43, {uint32_t(int32_t(from)), uint32_t(int32_t(from)), 10, 10});
        return emf.finish();
    };
    MetafilePlayOptions options;
    options.maxDrawnPixels = 3 * 130;
    EXPECT_EQ(playRecorded(rectangles(3, 0), 100, 100, options).size(), 3u);
    EXPECT_THROW(playRecorded(rectangles(4, 0), 100, 100, options), PictureFileError);
    // What lies off the canvas is not drawn, and does not count.
    EXPECT_EQ(playRecorded(rectangles(3, -30000), 100, 100, options).size(), 3u);

    // Rectangles over the whole of a large picture: a few thousand hold the program for
    // seconds; many small shapes are what drawings are made of.
    NullMetafileCanvas canvas;
    WmfBuilder large(1400, 1400), small(1400, 1400);
    for (int i = 0; i < 6000; ++i)
        large.record(0x041B, {1400, 1400, 0, 0});
    for (int i = 0; i < 100000; ++i)
        small.record(0x041B, {uint16_t(i % 1390 + 10), uint16_t(i % 1390 + 10), uint16_t(i % 1390),
                              uint16_t(i % 1390)});
    EXPECT_THROW(playMetafile(ByteSource(large.finish()), canvas, 1400, 1400), PictureFileError);
    EXPECT_NO_THROW(playMetafile(ByteSource(small.finish()), canvas, 1400, 1400));
}

TEST(MetafileHostile, FilesCutShortFarBeforeTheirEndAreRefused) {
    const std::vector<uint32_t> rect{10, 10, 20, 20};
    const Bytes emf = EmfBuilder().record(43, rect).record(42, rect).record(43, rect).finish();
    const Bytes wmf = WmfBuilder()
                          .record(0x041B, {50, 50, 10, 10})
                          .record(0x0418, {50, 50, 10, 10})
                          .record(0x041B, {50, 50, 10, 10})
                          .finish();
    const size_t emfHeader = 88, wmfHeader = 22 + 18;
    auto cut = [](const Bytes& file, size_t size) {
        return Bytes(file.begin(), file.begin() + ptrdiff_t(size));
    };
    // The header only, or a first record cut short: nothing of the picture is there.
    for (const Bytes& file : {cut(emf, emfHeader), cut(emf, emfHeader + 12), cut(wmf, wmfHeader),
                              cut(wmf, wmfHeader + 10)}) {
        SCOPED_TRACE(file.size());
        EXPECT_NO_THROW(infoOf(file));
        EXPECT_THROW(playRecorded(file), PictureFileError);
    }
    // Less than half of the declared bytes, though records came.
    Bytes longEmf = emf;
    set32(longEmf, 48, uint32_t(emf.size() * 3));
    Bytes longWmf = wmf;
    set32(longWmf, 22 + 6, uint32_t(wmf.size() * 2));
    EXPECT_THROW(playRecorded(cut(longEmf, emf.size() - 20)), PictureFileError);
    EXPECT_THROW(playRecorded(cut(longWmf, wmf.size() - 6)), PictureFileError);
    // Most of the file there: what came is drawn. A complete file is never refused.
    EXPECT_EQ(playRecorded(cut(emf, emf.size() - 24)).size(), 2u);
    EXPECT_EQ(playRecorded(longEmf).size(), 3u);
    EXPECT_EQ(playRecorded(cut(wmf, wmf.size() - 6)).size(), 3u);
    EXPECT_EQ(playRecorded(EmfBuilder().finish()).size(), 0u);
}

TEST(MetafileHostile, BrokenFilesFailOrAreSkippedNeverCrash) {
    const std::vector<uint32_t> rect{10, 10, 20, 20};
    Bytes zeroSizeEmf =
        EmfBuilder().record(43, rect).bytes({43, 0, 0, 0, 0, 0, 0, 0}).record(43, rect).finish();
    Bytes pastEndEmf = EmfBuilder().record(43, rect).bytes({43, 0, 0, 0, 0xF0, 0, 0, 0}).finish();
    Bytes oddCountEmf =
        EmfBuilder().record(3, {0, 0, 0, 0, 0x40000000, 1, 2}).record(43, rect).finish();
    Bytes polyPolyEmf = EmfBuilder()
                            .record(8, {0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 1, 2, 3})
                            .record(8, {0, 0, 0, 0, 2, 3, 2, 0xFFFFFFFF, 1, 1, 2, 2, 3, 3})
                            .record(43, rect)
                            .finish();
    // A bitmap whose header declares 100000 × 100000 pixels in a few bytes.
    Bytes hugeBitmap;
    for (uint32_t v :
         {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 10u, 10u, 80u, 40u, 120u, 4u, 0u, 0x00CC0020u, 10u, 10u})
        put32(hugeBitmap, v);
    for (uint32_t v : {40u, 100000u, 100000u, 0x00180001u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        put32(hugeBitmap, v);
    Bytes hugeBitmapEmf = EmfBuilder().raw(81, hugeBitmap).record(43, rect).finish();
    Bytes badTextEmf = EmfBuilder()
                           .record(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x7FFFFFFF, 0xFFFFFFF0, 0, 0, 0,
                                        0, 0, 0xFFFFFF00})
                           .record(43, rect)
                           .finish();
    Bytes regionEmf =
        EmfBuilder().record(75, {0xFFFFFFF0, 1, 32, 1, 0x10000000, 0}).record(43, rect).finish();
    Bytes restoreEmf =
        EmfBuilder().record(34, {uint32_t(-5)}).record(34, {7}).record(43, rect).finish();
    Bytes hugeFrameEmf = EmfBuilder().frame(0, 0, 0x7FFFFFFF, 100).finish();
    Bytes invertedFrameEmf = EmfBuilder().frame(1000, 1000, 0, 0).finish();
    Bytes shortHeaderEmf = EmfBuilder().finish();
    set32(shortHeaderEmf, 4, 0x10000);

    Bytes zeroSizeWmf = WmfBuilder()
                            .record(0x041B, {50, 50, 10, 10})
                            .bytes({0, 0, 0, 0, 0x1B, 0x04})
                            .record(0x041B, {50, 50, 10, 10})
                            .finish();
    Bytes pastEndWmf = WmfBuilder()
                           .record(0x041B, {50, 50, 10, 10})
                           .bytes({0xFF, 0, 0, 0, 0x1B, 0x04})
                           .finish(false);
    Bytes escapeWmf = WmfBuilder()
                          .record(0x0626, {0x000F, 4, 0x041B, 0x0000})
                          .record(0x041B, {50, 50, 10, 10})
                          .finish();
    Bytes polygonWmf = WmfBuilder()
                           .record(0x0324, {30000, 1, 2})
                           .record(0x0538, {2, 3, 60000, 1, 1})
                           .record(0x041B, {50, 50, 10, 10})
                           .finish();
    Bytes objectsWmf = WmfBuilder()
                           .record(0x012D, {0xFFFF})
                           .record(0x01F0, {0xFFFF})
                           .record(0x041B, {50, 50, 10, 10})
                           .finish();
    Bytes noUnitsWmf = WmfBuilder(100, 100, 0).finish();
    Bytes truncatedWmf = WmfBuilder().finish();
    truncatedWmf.resize(30);
    Bytes hugeDibWmf =
        WmfBuilder()
            .record(0x0F43, {0x0020, 0x00CC, 0,      10,  10,     0,   0, 10, 10, 0, 0,
                             40,     0,      0x86A0, 0x1, 0x86A0, 0x1, 1, 24, 0,  0})
            .record(0x041B, {50, 50, 10, 10})
            .finish();

    struct Case {
        const char* name;
        const Bytes& file;
        bool throws;  // reading the size fails
        size_t drawn; // else: shapes drawn when played
    } cases[] = {
        {"EMF record of size 0 ends the playing", zeroSizeEmf, false, 1},
        {"EMF record past the end ends the playing", pastEndEmf, false, 1},
        {"EMF point count beyond the record", oddCountEmf, false, 1},
        {"EMF polygon counts that overflow", polyPolyEmf, false, 1},
        {"EMF bitmap of huge declared size", hugeBitmapEmf, false, 1},
        {"EMF text offsets outside", badTextEmf, false, 1},
        {"EMF region larger than its record", regionEmf, false, 1},
        {"EMF restore without save", restoreEmf, false, 1},
        {"EMF huge frame", hugeFrameEmf, true, 0},
        {"EMF inverted frame", invertedFrameEmf, true, 0},
        {"EMF header larger than the file", shortHeaderEmf, true, 0},
        {"WMF record of size 0 ends the playing", zeroSizeWmf, false, 1},
        {"WMF record past the end ends the playing", pastEndWmf, false, 1},
        {"WMF escape is skipped", escapeWmf, false, 1},
        {"WMF point counts beyond the record", polygonWmf, false, 1},
        {"WMF object index out of range", objectsWmf, false, 1},
        {"WMF bitmap of huge declared size", hugeDibWmf, false, 1},
        {"WMF without units per inch", noUnitsWmf, true, 0},
        {"WMF truncated header", truncatedWmf, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_THROW(infoOf(c.file), PictureFileError);
            continue;
        }
        EXPECT_NO_THROW(infoOf(c.file));
        size_t drawn = 0;
        for (const auto& call : playRecorded(c.file))
            drawn += call.what == "path" || call.what == "bitmap" || call.what == "text";
        EXPECT_EQ(drawn, c.drawn);
    }
    // Every prefix of a valid file is read or refused cleanly.
    const Bytes whole = EmfBuilder().record(43, rect).record(42, rect).finish();
    for (size_t n = 0; n <= whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + ptrdiff_t(n));
        try {
            infoOf(part);
            playRecorded(part);
        } catch (const PictureFileError&) {
        }
    }
}

} // namespace
} // namespace kapturix::files::test
