// Tests of the metafile writer, the size rule of loading, the reader's detection and sizes,
// and hostile files.
#include "tests/files/MetafileTestFiles.h"

namespace kapturix::files::test {
namespace {

// ---- the size rule of loading ----------------------------------------------------------

// The rule as stated, step by step.
PictureSize fitByLoop(int w, int h) {
    // Widening to 64 bits first keeps the product exact: even two sides of 2147483647 multiply to
    // about 4.6e18, which still fits.
    int64_t W = w, H = h;
    // A size whose product is small, zero or negative never enters the loop, so 1 x 1 and 0 x 0
    // come back unchanged although they are below the floor of 10.
    while (W * H > 2000000) {
        W -= 10;
        H -= 10;
        // Without this floor a short side would fall through zero, the product would turn negative
        // and the loop would stop there. With it, 5 x 1000000 becomes 10 x 999990 in the first
        // step, and only the long side goes on falling.
        if (W < 10)
            W = 10;
        if (H < 10)
            H = 10;
    }
    return {int(W), int(H)};
}

TEST(MetafileLoadSize, FollowsTheTable) {
    // Both sides lose the same 10 per step, so the proportions are not kept. 3000 x 1000 takes 27
    // steps: 2740 x 740 is still 2,027,600 pixels, 2730 x 730 is 1,992,900. The row with 5 ends at
    // 10 x 200000, exactly 2,000,000, because the limit itself is allowed.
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
    // The values sit around the places where the rule changes: the sign, the floor of 10 and the
    // step after it, the square root of the limit (1414 squared is 1,999,396, 1415 squared is
    // 2,002,225), and 200000, the longest side allowed beside 10.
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
    // These are checked by their properties and not against fitByLoop, which would need some 214
    // million steps for 2147483647 x 10. Two negative sides have a positive product, so they enter
    // the rule as well and must come out at 10 or more.
    for (auto [w, h] : {std::pair{max, max}, std::pair{max, 10}, std::pair{10, max},
                        std::pair{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
                        std::pair{1 << 20, 1 << 20}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        PictureSize s = fitLoadedMetafileSize(w, h);
        EXPECT_GE(s.width, 10);
        EXPECT_GE(s.height, 10);
        EXPECT_LE(int64_t(s.width) * s.height, 2000000);
    }
    // Equal sides lose equal amounts, so a square has to stay a square.
    EXPECT_EQ(fitLoadedMetafileSize(max, max).width, fitLoadedMetafileSize(max, max).height);
    // One step earlier, 10 x 200007 is 2,000,070 pixels and still too many; 10 x 199997 is
    // 1,999,970.
    EXPECT_EQ(fitLoadedMetafileSize(10, max).height, 199997); // 2147483647 falls by tens
}

// ---- writing ---------------------------------------------------------------------------

TEST(MetafileWriter, EnhancedMetafileHasItsHeaderBitmapRecordAndEnd) {
    const Picture picture = colourful(7, 5);
    const Bytes file = emfOf(picture);
    const EncodedDib dib = encodeDib(picture);
    // The sum is the header, the fixed part of the bitmap record, the two parts of the bitmap and
    // the end record. It is asserted, not just expected, because the offsets below rest on it.
    ASSERT_EQ(file.size(), 108 + 80 + dib.info.size() + dib.bits.size() + 20);
    EXPECT_EQ(get32(file, 0), 1u);
    EXPECT_EQ(get32(file, 4), 108u);
    EXPECT_EQ(get32(file, 16), 6u); // bounds right, bottom (inclusive)
    EXPECT_EQ(get32(file, 20), 4u);
    // 7 pixels at 96 dpi are 185.2 hundredths of a millimetre, 5 pixels 132.3.
    EXPECT_EQ(get32(file, 32), 184u);
    // The frame's edges are inclusive like the bounds, so each is one less than the whole units:
    // 185 gives 184 and 132 gives 131.
    EXPECT_EQ(get32(file, 36), 131u);
    EXPECT_EQ(get32(file, 40), 0x464D4520u);
    EXPECT_EQ(get32(file, 44), 0x00010000u);
    EXPECT_EQ(get32(file, 48), file.size());
    // The count takes in the header and the end record along with the bitmap record.
    EXPECT_EQ(get32(file, 52), 3u);
    EXPECT_EQ(get16(file, 56), 1u);
    // 1920 pixels on 508 mm make 96 dpi. The width is stored a second time in micrometres, so 508
    // and 508000 have to agree.
    EXPECT_EQ(get32(file, 72), 1920u);
    EXPECT_EQ(get32(file, 80), 508u);
    EXPECT_EQ(get32(file, 100), 508000u);

    // Offsets inside the record count from its first byte, the type field. The bitmap's header
    // follows the 80 fixed bytes, and the pixels follow that header, which is why their offset is
    // 80 plus its size.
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

    // The end record closes with its own size once more, so that it can be found from the end of
    // the file; here both sizes are 20.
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
    // The checksum is the exclusive or of the ten 16-bit words before it, that is, bytes 0 to 19.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= get16(file, size_t(2 * i));
    EXPECT_EQ(get16(file, 20), sum);

    const size_t h = 22;
    EXPECT_EQ(get16(file, h), 1u);
    EXPECT_EQ(get16(file, h + 2), 9u);
    EXPECT_EQ(get16(file, h + 4), 0x0300u);
    // Sizes in this format count 16-bit words, and the total leaves out the 22 bytes of the
    // placeable header.
    EXPECT_EQ(get32(file, h + 6) * 2, file.size() - 22);
    // The record's fixed part is 28 bytes, or 14 words: size, function and eleven parameters. A
    // bitmap of odd length is rounded up to a whole word. The header must name this as its largest
    // record.
    const uint32_t bitmapWords = uint32_t(14 + (dibBytes + 1) / 2);
    EXPECT_EQ(get32(file, h + 12), bitmapWords);

    // The records are walked in file order: window origin and window extent with 5 words each,
    // then the bitmap, then the end. The step of 10 bytes is those 5 words.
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
    // The end record is 3 words long, and nothing may follow it.
    EXPECT_EQ(r + 6, file.size());
}

TEST(MetafileWriter, WrittenFilesReadBackAtTheirSizeWithTheBitmapAtThatSize) {
    // 1280 pixels on 338 mm are about 96.2 dpi and 1024 on 270 mm about 96.3, so sizes at 96 dpi
    // can differ from the device's own pixels.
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
                // Both other files are written for 96 dpi, the same as infoOf's default display,
                // so their size is the picture's own.
                EXPECT_EQ(info.width, w);
                EXPECT_EQ(info.height, h);
            }
            const auto calls = playRecorded(c.file, w, h);
            // The recording canvas notes clips, saves and resets too, so a single call means that
            // the bitmap is all the written file sends to it.
            ASSERT_EQ(calls.size(), 1u);
            const CanvasCall& bitmap = calls[0];
            ASSERT_EQ(bitmap.what, "bitmap");
            EXPECT_EQ(bitmap.rop, uint32_t(kRopSourceCopy));
            EXPECT_EQ(bitmap.source.x, 0);
            EXPECT_EQ(bitmap.source.y, 0);
            EXPECT_EQ(bitmap.source.width, w);
            EXPECT_EQ(bitmap.source.height, h);
            // The target is in the file's own coordinates; only after the style's transform can it
            // be compared with the canvas of w x h.
            const MetafileRect onCanvas = mappedTarget(bitmap);
            EXPECT_NEAR(onCanvas.x, 0, 1e-9);
            EXPECT_NEAR(onCanvas.y, 0, 1e-9);
            // Within a fraction of a pixel (the frame is rounded to 0.01 mm).
            EXPECT_NEAR(onCanvas.width, w, 0.05);
            // One frame unit is 96 / 2540, about 0.038 of a pixel, so an error of one unit stays
            // inside this tolerance.
            EXPECT_NEAR(onCanvas.height, h, 0.05);
            expectSamePixels(bitmap.bitmap, picture);
        }
    }
}

TEST(MetafileWriter, PlaceableSizeFollowsTheDisplayDpi) {
    const Bytes file = wmfOf(colourful(30, 20));
    // 30 units at 96 to the inch are 0.3125 inch, which is 60 pixels on a display of 192 dpi. The
    // enhanced file below gives the same through the millimetres of its frame.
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
    // Only the header and the end record are left, hence also the record count of 2. The right
    // edge follows the inclusive rule: 0 - 1 is -1, left of the frame's start.
    EXPECT_EQ(emf.size(), 108u + 20u);
    EXPECT_EQ(get32(emf, 52), 2u);
    EXPECT_EQ(int32_t(get32(emf, 32)), -1); // empty frame
}

TEST(MetafileWriter, RefusesWhatTheFormatsCannotHold) {
    VectorByteSink sink;
    // Extents in this format are signed 16-bit numbers, so 32767 is the widest they can hold.
    EXPECT_THROW(writeWindowsMetafile(Picture(32768, 1, PixelFormat::Bits1), sink),
                 PictureFileError);
    // A device zero pixels wide gives no length in millimetres for a pixel, so no frame can be
    // worked out.
    EXPECT_THROW(writeEnhancedMetafile(colourful(2, 2), sink, ReferenceDevice{0, 1, 1, 1}),
                 PictureFileError);
}

// ---- reading: detection and sizes --------------------------------------------------------

TEST(MetafileReader, DetectsTheKindByContent) {
    // An enhanced file and a plain one both start with the 16-bit value 1, so the first word alone
    // cannot tell them apart.
    EXPECT_EQ(detectMetafile(ByteSource(EmfBuilder().finish())), MetafileKind::Enhanced);
    EXPECT_EQ(detectMetafile(ByteSource(WmfBuilder().finish())), MetafileKind::Placeable);
    EXPECT_EQ(detectMetafile(ByteSource(WmfBuilder(0, 0, 0, false).finish())), MetafileKind::Plain);
    for (const Bytes& junk : {Bytes{}, Bytes{'B', 'M', 0, 0}, Bytes(100, 0)})
        EXPECT_THROW(detectMetafile(ByteSource(junk)), PictureFileError);
}

TEST(MetafileReader, PlainMetafileTakesItsWindowExtentOrItsDrawing) {
    // The words of a window extent are height, then width. With no units per inch in a plain file,
    // one unit counts as one pixel.
    Bytes withExtent = WmfBuilder(0, 0, 0, false).record(0x020C, {40, 300}).finish();
    EXPECT_EQ(infoOf(withExtent).width, 300);
    EXPECT_EQ(infoOf(withExtent).height, 40);
    // No window extent: the rectangle's right and bottom edges (bottom, right, top, left).
    Bytes drawing = WmfBuilder(0, 0, 0, false).record(0x041B, {70, 120, 10, 10}).finish();
    EXPECT_EQ(infoOf(drawing).width, 120);
    EXPECT_EQ(infoOf(drawing).height, 70);
    const auto calls = playRecorded(drawing, 120, 70);
    ASSERT_EQ(calls.size(), 1u);
    // Played at the size that was read, the drawing must not be scaled, so its far corner maps to
    // itself.
    MetafilePoint corner = calls[0].style.transform.map({120, 70});
    EXPECT_NEAR(corner.x, 120, 1e-9);
    EXPECT_NEAR(corner.y, 70, 1e-9);
}

TEST(MetafileReader, EnhancedSizeComesFromTheFrameOnTheDisplay) {
    // A frame of 25.4 mm × 12.7 mm is 96 × 48 display pixels, whatever the reference device.
    Bytes file = EmfBuilder(10, 10).frame(0, 0, 2539, 1269).finish();
    // The bounds say 10 x 10 pixels, so a result of 96 x 48 can only come from the frame. Its
    // edges are inclusive: 0 to 2539 is 2540 units, one inch.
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

// ---- hostile files -----------------------------------------------------------------------

TEST(MetafileHostile, BitmapPixelsOfTheWholeFileAreBounded) {
    // Each record declares 8192 x 8192 pixels in a few bytes; within the limit of one record,
    // but decoded in full for each of them.
    struct CountingCanvas : NullMetafileCanvas {
        // Calls are only counted here, because the recording canvas would keep a copy of each
        // picture of 67,108,864 pixels.
        void drawBitmap(const Picture&, const MetafileRect&, const MetafileRect&,
                        const MetafileStyle&, uint32_t) override {
            ++bitmaps;
        }
        int bitmaps = 0;
    };
    // Twenty records add up to some 1.3 billion pixels. The Windows file alternates between two
    // bitmap functions, so both have to count towards the same total.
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
    // Three bitmaps of 64 x 64 reach this limit of 12,288 exactly and still pass, so the bound is
    // inclusive; the fourth goes over it.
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
    // With a limit of 4, the header and three rectangles fit although an end record follows; the
    // fourth rectangle is the fifth record counted.
    EXPECT_THROW(playRecorded(EmfBuilder()
                                  .record(43, rect)
                                  .record(43, rect)
                                  .record(43, rect)
                                  .record(43, rect)
                                  .finish(),
                              100, 100, options),
                 PictureFileError);
    // The builder adds a rectangle after the pens, so 3 pens are 4 records and 4 pens are 5.
    EXPECT_NO_THROW(playRecorded(wmfOfPens(3), 100, 100, options));
    EXPECT_THROW(playRecorded(wmfOfPens(4), 100, 100, options), PictureFileError);

    // Resetting the options lifts the limit of 4 records, which would otherwise stop these files
    // before the object limit is reached.
    options = {};
    options.maxObjects = 100;
    EXPECT_NO_THROW(playRecorded(wmfOfPens(100), 100, 100, options));
    EXPECT_THROW(playRecorded(wmfOfPens(101), 100, 100, options), PictureFileError);
    EmfBuilder emf;
    // The brushes reuse five index values, so a limit on occupied slots would never be reached;
    // the count has to be of objects created.
    for (uint32_t i = 0; i < 101; ++i)
        emf.record(39, {i % 5, 0, 0x0000FF, 0});
    EXPECT_THROW(playRecorded(emf.finish(), 100, 100, options), PictureFileError);
}

TEST(MetafileHostile, CanvasPixelsDrawnByTheWholeFileAreBounded) {
    // A 10 x 10 rectangle, filled and outlined one pixel wide: about 1 + 100 + 20 pixels.
    auto rectangles = [](int count, int16_t from) {
        EmfBuilder emf;
        // The negative start is widened with its sign before it is stored as 32 bits, so the
        // reader gets -30000 and not a large positive number.
        for (int i = 0; i < count; ++i)
            emf.record(43, {uint32_t(int32_t(from)), uint32_t(int32_t(from)), 10, 10});
        return emf.finish();
    };
    MetafilePlayOptions options;
    // At about 121 pixels each, three rectangles come to 363 and stay within 390, while four come
    // to 484.
    options.maxDrawnPixels = 3 * 130;
    EXPECT_EQ(playRecorded(rectangles(3, 0), 100, 100, options).size(), 3u);
    EXPECT_THROW(playRecorded(rectangles(4, 0), 100, 100, options), PictureFileError);
    // What lies off the canvas is not drawn, and does not count.
    EXPECT_EQ(playRecorded(rectangles(3, -30000), 100, 100, options).size(), 3u);

    // Rectangles over the whole of a large picture: a few thousand hold the program for
    // seconds; many small shapes are what drawings are made of.
    NullMetafileCanvas canvas;
    // The large file fills 6000 times 1,960,000 pixels, nearly 12 billion. The small one has far
    // more records, but its 10 x 10 squares fill about 10 million in total. The limit therefore
    // has to follow the area drawn and not the number of shapes.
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
    // The builder's enhanced header is 88 bytes, shorter than the writer's 108. The Windows file
    // has the placeable header of 22 bytes and the standard one of 18.
    const size_t emfHeader = 88, wmfHeader = 22 + 18;
    auto cut = [](const Bytes& file, size_t size) {
        return Bytes(file.begin(), file.begin() + ptrdiff_t(size));
    };
    // The header only, or a first record cut short: nothing of the picture is there.
    for (const Bytes& file : {cut(emf, emfHeader), cut(emf, emfHeader + 12), cut(wmf, wmfHeader),
                              cut(wmf, wmfHeader + 10)}) {
        SCOPED_TRACE(file.size());
        // The size comes from the header, so it can still be read where playing is refused.
        EXPECT_NO_THROW(infoOf(file));
        EXPECT_THROW(playRecorded(file), PictureFileError);
    }
    // Less than half of the declared bytes, though records came.
    Bytes longEmf = emf;
    // The declared size becomes 540 bytes, of which 160 are there once the end record is cut off.
    // The Windows field counts words, so doubling the byte count there declares four times the
    // file.
    set32(longEmf, 48, uint32_t(emf.size() * 3));
    Bytes longWmf = wmf;
    set32(longWmf, 22 + 6, uint32_t(wmf.size() * 2));
    EXPECT_THROW(playRecorded(cut(longEmf, emf.size() - 20)), PictureFileError);
    EXPECT_THROW(playRecorded(cut(longWmf, wmf.size() - 6)), PictureFileError);
    // Most of the file there: what came is drawn. A complete file is never refused.
    EXPECT_EQ(playRecorded(cut(emf, emf.size() - 24)).size(), 2u);
    // This file also holds only a third of its declared bytes, but its end record is there, so it
    // counts as complete. The cut above goes through the third rectangle, which leaves two.
    EXPECT_EQ(playRecorded(longEmf).size(), 3u);
    EXPECT_EQ(playRecorded(cut(wmf, wmf.size() - 6)).size(), 3u);
    EXPECT_EQ(playRecorded(EmfBuilder().finish()).size(), 0u);
}

TEST(MetafileHostile, BrokenFilesFailOrAreSkippedNeverCrash) {
    const std::vector<uint32_t> rect{10, 10, 20, 20};
    // A size of 0 gives no way to the next record, so the rectangle after it is never reached.
    Bytes zeroSizeEmf =
        EmfBuilder().record(43, rect).bytes({43, 0, 0, 0, 0, 0, 0, 0}).record(43, rect).finish();
    Bytes pastEndEmf = EmfBuilder().record(43, rect).bytes({43, 0, 0, 0, 0xF0, 0, 0, 0}).finish();
    // At 8 bytes a point, 0x40000000 points come to 0 in 32-bit arithmetic, so a length check done
    // that way would let them through.
    Bytes oddCountEmf =
        EmfBuilder().record(3, {0, 0, 0, 0, 0x40000000, 1, 2}).record(43, rect).finish();
    // In the second record the counts 2 and 0xFFFFFFFF add up to 1 in 32 bits, which looks smaller
    // than the declared total of 3.
    Bytes polyPolyEmf = EmfBuilder()
                            .record(8, {0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 1, 2, 3})
                            .record(8, {0, 0, 0, 0, 2, 3, 2, 0xFFFFFFFF, 1, 1, 2, 2, 3, 3})
                            .record(43, rect)
                            .finish();
    // A bitmap whose header declares 100000 × 100000 pixels in a few bytes.
    Bytes hugeBitmap;
    // The offsets are consistent: 18 values and the 8 bytes of type and size make 80, the bitmap
    // header takes 40, and the pixels start at 120. Only the declared dimensions are wrong.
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
    // 0x10000000 rectangles of 16 bytes also come to 0 in 32 bits.
    Bytes regionEmf =
        EmfBuilder().record(75, {0xFFFFFFF0, 1, 32, 1, 0x10000000, 0}).record(43, rect).finish();
    Bytes restoreEmf =
        EmfBuilder().record(34, {uint32_t(-5)}).record(34, {7}).record(43, rect).finish();
    Bytes hugeFrameEmf = EmfBuilder().frame(0, 0, 0x7FFFFFFF, 100).finish();
    // Unlike an empty frame, which is accepted, one whose edges are this far reversed is refused.
    Bytes invertedFrameEmf = EmfBuilder().frame(1000, 1000, 0, 0).finish();
    Bytes shortHeaderEmf = EmfBuilder().finish();
    set32(shortHeaderEmf, 4, 0x10000);

    Bytes zeroSizeWmf = WmfBuilder()
                            .record(0x041B, {50, 50, 10, 10})
                            .bytes({0, 0, 0, 0, 0x1B, 0x04})
                            .record(0x041B, {50, 50, 10, 10})
                            .finish();
    // The record claims 255 words, and no end record is added, so the file stops inside it.
    Bytes pastEndWmf = WmfBuilder()
                           .record(0x041B, {50, 50, 10, 10})
                           .bytes({0xFF, 0, 0, 0, 0x1B, 0x04})
                           .finish(false);
    // The escape's data holds the function number of a rectangle. Were it read as records, the
    // number of shapes drawn could change.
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
    // The words 0x86A0 and 0x1 are the low and high half of 100000, used for both sides. The
    // bitmap header is itself cut off after 20 of its 40 bytes.
    Bytes hugeDibWmf =
        WmfBuilder()
            .record(0x0F43, {0x0020, 0x00CC, 0,      10,  10,     0,   0, 10, 10, 0, 0,
                             40,     0,      0x86A0, 0x1, 0x86A0, 0x1, 1, 24, 0,  0})
            .record(0x041B, {50, 50, 10, 10})
            .finish();

    // Files whose walk breaks off have their good rectangle before the broken record; in the
    // others it comes last, so drawing it shows that playing went on. The files are held by
    // reference and must outlive the table.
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
        // Clips, saves and resets may reach the canvas as well, so only calls that draw are
        // counted.
        for (const auto& call : playRecorded(c.file))
            drawn += call.what == "path" || call.what == "bitmap" || call.what == "text";
        EXPECT_EQ(drawn, c.drawn);
    }
    // Every prefix of a valid file is read or refused cleanly.
    const Bytes whole = EmfBuilder().record(43, rect).record(42, rect).finish();
    for (size_t n = 0; n <= whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + ptrdiff_t(n));
        // Either outcome is accepted for a prefix, but only PictureFileError is caught; any other
        // exception escapes and fails the test.
        try {
            infoOf(part);
            playRecorded(part);
        } catch (const PictureFileError&) {
        }
    }
}

} // namespace
} // namespace kapturix::files::test
