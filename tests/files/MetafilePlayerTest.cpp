// Tests of the EMF and WMF players on a recording canvas: objects, mapping, paths, text, shapes
// and bitmaps.
#include "tests/files/MetafileTestFiles.h"

namespace kapturix::files::test {
namespace {

// ---- playing ----------------------------------------------------------------------------

constexpr uint32_t kStock = 0x80000000u;

// The lowest free slot decides what later numbers mean, because WMF records refer to objects by
// slot and creation records carry no number. Freeing slot 0 therefore lets the blue brush take the
// red pen's place, and selecting 0 must then change the brush, not the pen.
TEST(MetafilePlayer, WmfObjectsTakeTheLowestFreeSlot) {
    // A colour is two words, low word first, with red in the lowest byte: 0xFF00, 0x0000 is
    // 0x0000FF00, green, and 0x0000, 0x00FF is 0x00FF0000, blue. The rectangle's words run bottom,
    // right, top, left.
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
    // Selecting slot 7 lies between the selection of blue and this rectangle, so blue here also
    // shows that a skipped selection leaves the current brush alone.
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(0, 0, 255));
    EXPECT_EQ(calls[0].style.pen.color, kBlack); // no pen selected: the default
    EXPECT_EQ(calls[1].style.brush.color, rgbColor(0, 255, 0));
}

// With 1000 slots taken, the search has to find two holes far apart and then grow the table once
// no hole is left.
TEST(MetafilePlayer, WmfFreeSlotsAreFoundAmongManyObjects) {
    WmfBuilder builder;
    for (int i = 0; i < 1000; ++i)
        builder.record(0x02FA, {0, 1, 0, 0x0010, 0}); // pens in slots 0 … 999
    const std::vector<uint16_t> red{0, 0x00FF, 0, 0}, green{0, 0xFF00, 0, 0},
        blue{0, 0x0000, 0x00FF, 0};
    // Slot 700 is freed before slot 3, so reusing slots in the order they were freed would put red
    // at 700. Taking the lowest gives 3, then 700, and the third brush finds slots 0 to 999 full
    // and goes to 1000.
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
    // The pens are never selected, and creating or freeing an object draws nothing, so the three
    // rectangles account for all the calls.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(255, 0, 0));
    EXPECT_EQ(calls[1].style.brush.color, rgbColor(0, 255, 0));
    EXPECT_EQ(calls[2].style.brush.color, rgbColor(0, 0, 255));
}

// EMF creation records name their own index, unlike WMF ones, and an index with the top bit set
// selects a stock object instead of a table entry. Bad indices must be passed over without ending
// playback, since valid records follow them.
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
    // A null pen turns off the outline and leaves the fill, here with the brush from index 3; the
    // next rectangle has the null brush and black pen and shows the reverse.
    EXPECT_TRUE(calls[0].fill);
    EXPECT_FALSE(calls[0].stroke);
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(255, 0, 0));
    EXPECT_TRUE(calls[1].stroke);
    EXPECT_FALSE(calls[1].fill);
    // The black brush is selected after both skipped records, so this result proves that playback
    // went on past them.
    EXPECT_EQ(calls[2].style.brush.color, kBlack);
}

// Checks the mapping through the transform handed to the canvas: each case sets up a mapping,
// draws a rectangle just to obtain a call, and maps one logical point with that call's transform.
TEST(MetafilePlayer, EmfMappingModesAndWorldTransform) {
    // The builder's device has 1920 / 508 pixels per millimetre; its frame is 100 × 100
    // device pixels (to 0.01 mm) on a 100 × 100 canvas, so device pixels are canvas pixels.
    const double pxPerMm = 1920.0 / 508;
    // Lometric units are 0.1 mm with y pointing up, so (100, -50) is 10 mm right and 5 mm down. In
    // the anisotropic case x gives (-500 + 1000) * 100 / 1000 = 50 and y gives 250 * 100 / 500 =
    // 50. The isotropic case has scales 0.1 and 0.2 and uses the smaller for both axes, so (500,
    // 250) becomes (50, 25).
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
        // The frame is rounded to 0.01 mm, which is about 0.038 device pixels at this resolution,
        // so an exact comparison would fail.
        EXPECT_NEAR(p.x, c.expected.x, 0.05);
        EXPECT_NEAR(p.y, c.expected.y, 0.05);
    }

    // Transform records hold floats in 32-bit fields. The bits are copied as they are, because a
    // numeric conversion would store 2.0f as the integer 2.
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
    // Left multiplication applies the move before the scale: 2 * (1 + 5) = 12. The other order
    // would give 2 * 1 + 5 = 7.
    EXPECT_NEAR(calls[1].style.transform.map({1, 1}).x, 12, 0.05);
    EXPECT_EQ(calls[2].what, "restore");
    // The state was saved after the scale and before the move, so restoring leaves the scale
    // alone: 2 * 1 = 2.
    EXPECT_NEAR(calls[3].style.transform.map({1, 1}).x, 2, 0.05);
    // The all-zero matrix would collapse every point to one place; since it is refused, the
    // previous scale stays in force and x is still 2.
    EXPECT_NEAR(calls[4].style.transform.map({1, 1}).x, 2, 0.05);
}

// Drawing records between begin and end path collect into one path and reach the canvas only when
// the path is filled. The test then follows the clip, text and clip reset in the order of their
// records.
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
    // The string offset counts from the start of the record: 8 bytes of type and size, 28 bytes
    // for the seven values above and 40 for these ten make 76. Adding or removing a field here
    // means changing that offset too.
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
    // The path bracket, the alignment and the text colour make no calls of their own, which leaves
    // path, clip, text and reset.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "path");
    EXPECT_TRUE(calls[0].fill);
    // The record asks for a fill alone, so the outline stays off although the default pen is in
    // force.
    EXPECT_FALSE(calls[0].stroke);
    ASSERT_EQ(calls[0].path.elements.size(), 4u);             // move, line, line, close
    EXPECT_NEAR(calls[0].path.elements[2].point.x, 90, 0.05); // held in canvas pixels
    EXPECT_EQ(calls[1].what, "clip");
    EXPECT_EQ(calls[2].what, "text");
    EXPECT_EQ(calls[2].text.text, u"Hi");
    // The reference point stays at 30 despite the right alignment: the flag is passed on with the
    // text, and the player does not shift the point by the text's width.
    EXPECT_EQ(calls[2].text.reference.x, 30);
    EXPECT_EQ(calls[2].text.align, 2u);
    EXPECT_EQ(calls[2].style.textColor, rgbColor(255, 0, 0));
    EXPECT_EQ(calls[3].what, "reset");
}

// The direction decides which part of the circle is drawn between the same two end points, so a
// mix-up shows in the number of Bézier segments.
TEST(MetafilePlayer, ArcsRunCounterClockwiseOnTheDevice) {
    // An arc of the circle in (0, 0, 100, 100) from the right (100, 50) to the top (50, 0):
    // counter-clockwise on a y-down device is a quarter; its middle is up and right.
    Bytes file = EmfBuilder().record(45, {0, 0, 100, 100, 100, 50, 50, 0}).finish();
    auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 1u);
    const auto& e = calls[0].path.elements;
    // A segment adds three points after the initial move, so a quarter gives 1 + 3 = 4 elements.
    ASSERT_EQ(e.size(), 4u); // one Bézier segment
    // Outside a path bracket the points stay in logical units and the mapping travels separately
    // in the style, so the tight tolerance holds here, unlike for the points of a bracketed path.
    EXPECT_NEAR(e.back().point.x, 50, 1e-9);
    EXPECT_NEAR(e.back().point.y, 0, 1e-9);
    // Clockwise it is three quarters.
    file = EmfBuilder().record(57, {2}).record(45, {0, 0, 100, 100, 100, 50, 50, 0}).finish();
    calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 1u);
    // Three quarters take one segment each: 1 + 3 * 3 = 10 elements.
    EXPECT_EQ(calls[0].path.elements.size(), 10u);
}

struct Box {
    double left, top, right, bottom;
};

// Bounds of the path's points, Bézier control points included, so for a curve the box can be
// larger than the drawn shape. The box starts inside out so that the first point replaces all four
// sides; a path without points returns it that way.
Box boundsOf(const MetafilePath& path) {
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const auto& e : path.elements) {
        // A close element adds no position of its own, so its point must not widen the box.
        if (e.kind == MetafilePath::Kind::Close)
            continue;
        b.left = std::min(b.left, e.point.x);
        b.top = std::min(b.top, e.point.y);
        b.right = std::max(b.right, e.point.x);
        b.bottom = std::max(b.bottom, e.point.y);
    }
    return b;
}

// Counts the moves, as each figure begins with one; closing or leaving a figure open makes no
// difference.
size_t figuresOf(const MetafilePath& path) {
    return size_t(std::count_if(path.elements.begin(), path.elements.end(), [](const auto& e) {
        return e.kind == MetafilePath::Kind::MoveTo;
    }));
}

// Packs a point as the 16-bit EMF records store it, x in the low half and y in the high half: (10,
// 20) becomes 0x0014000A. Going through uint16_t keeps a negative x from spreading its sign bits
// over y.
uint32_t pointS(int16_t x, int16_t y) {
    return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16);
}

// Each shape record with its parameters in the format's order gives the figure it describes.
TEST(MetafilePlayer, ShapeRecordsTakeTheirParametersInTheFormatsOrder) {
    // WMF lists bottom, right, top, left and y before x, while EMF lists left, top, right, bottom.
    // The four sides mostly differ, so swapped parameters give another box: {60, 80, 20, 10} must
    // become 10, 20, 80, 60. The WMF arcs give end point, start point, then box; from (100, 50) to
    // (50, 0) they cover the upper right quarter. Polygon point lists are x before y in both
    // formats.
    struct Case {
        const char* name;
        Bytes file;
        Box box;
        // Two for the poly records, whose point counts come before all the points: with counts 3
        // and 3, the first three points form one figure and the next three another.
        size_t figures;
        // Open shapes such as arcs, polylines and Béziers are stroked without a fill, even with a
        // brush in force.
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
        // One record makes one call even when it holds several figures. In the move and line case
        // the move by itself draws nothing.
        ASSERT_EQ(calls.size(), 1u);
        // For the Bézier case the lower side 50 comes from the control points; the curve itself
        // reaches only y = 37.5.
        const Box b = boundsOf(calls[0].path);
        EXPECT_NEAR(b.left, c.box.left, 1e-9);
        EXPECT_NEAR(b.top, c.box.top, 1e-9);
        EXPECT_NEAR(b.right, c.box.right, 1e-9);
        EXPECT_NEAR(b.bottom, c.box.bottom, 1e-9);
        EXPECT_EQ(figuresOf(calls[0].path), c.figures);
        EXPECT_EQ(calls[0].fill, c.fill);
        // No case selects a pen, so the default one must outline every shape.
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
    // TEXTOUT puts the string before the position and pads it to whole words: three characters
    // take two words, and then come y = 9 and x = 11.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text.text, u"Hi");
    EXPECT_EQ(calls[0].text.reference.x, 30);
    EXPECT_EQ(calls[0].text.reference.y, 40);
    EXPECT_TRUE(calls[0].text.clipToBox);
    // Option 4 means clipped and 2 means opaque; the record sets just the first, so the two flags
    // must not be mixed up.
    EXPECT_FALSE(calls[0].text.opaqueBox);
    EXPECT_EQ(calls[0].text.box.x, 1);
    // The record stores the right edge, not a width: 3 - 1 = 2.
    EXPECT_EQ(calls[0].text.box.width, 2);
    EXPECT_EQ(calls[0].text.advances, (std::vector<double>{7, 8}));
    EXPECT_EQ(calls[1].text.text, u"ABC");
    EXPECT_EQ(calls[1].text.reference.x, 11);
    EXPECT_EQ(calls[1].text.reference.y, 9);

    // SMALLTEXTOUT with 8-bit characters and no rectangle; EXTTEXTOUTA with Windows-1252
    // text; both at the current position under TA_UPDATECP, which moves by each advance.
    Bytes small;
    // The options 0x300 combine "no rectangle" (0x100) and "8-bit characters" (0x200), so the
    // string follows directly after these seven values. Reading a rectangle there would swallow
    // the text.
    for (uint32_t v : {30u, 40u, 2u, 0x300u, 1u, 0u, 0u})
        put32(small, v);
    small.push_back('o');
    small.push_back('k');
    Bytes ansi;
    // The reference point in the record is (0, 0) on purpose, so that a player using it instead of
    // the current position would be noticed.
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
    // The position comes from the preceding move record to (5, 6).
    EXPECT_EQ(calls[1].text.reference.x, 5);
    EXPECT_EQ(calls[1].text.reference.y, 6);
    // The first text left the current position at 5 + 10 = 15, where the second one starts.
    EXPECT_EQ(calls[2].text.reference.x, 15); // the recording canvas advances by 10
}

// The brush and text colour are changed between save and restore. The -1 restores the most recent
// save, so the second rectangle must show the red brush and green text colour set before it.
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
    // Colours hold red in the lowest byte, so 0xFF0000 is blue here.
    EXPECT_EQ(calls[1].style.textColor, rgbColor(0, 0, 255));
    EXPECT_EQ(calls[3].style.brush.color, rgbColor(255, 0, 0));
    EXPECT_EQ(calls[3].style.textColor, rgbColor(0, 255, 0));
}

// Each format places the rectangles, the raster operation and the bitmap differently, and all must
// arrive as the same kind of bitmap call, with source and target in x, y, width, height form and
// source y counted from the top.
TEST(MetafilePlayer, BitmapRecordsReachTheCanvasWithTheirRectangles) {
    const Picture picture = colourful(4, 2);
    const EncodedDib dib = encodeDib(picture);
    // A packed bitmap is the header directly followed by the pixels, so the pixels start info
    // bytes after the header in the offsets below.
    Bytes packed = dib.info;
    packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
    // Builds an EMF record body. The header offset passed in must equal 8 bytes of type and size
    // plus 4 per fixed value: the 23 values of BITBLT give 100, the 25 of STRETCHBLT give 108.
    auto withDib = [&](std::vector<uint32_t> fixed) {
        Bytes data;
        for (uint32_t v : fixed)
            put32(data, v);
        data.insert(data.end(), packed.begin(), packed.end());
        return data;
    };
    const uint32_t info = uint32_t(dib.info.size()), bits = uint32_t(dib.bits.size());
    const uint32_t one = 0x3F800000; // 1.0f
    // WMF parameters are 16-bit words, so the bitmap is appended two bytes at a time. An odd
    // length is padded first, or the last read would run past the end.
    auto words = [&](std::vector<uint16_t> fixed) {
        Bytes b = packed;
        if (b.size() % 2)
            b.push_back(0);
        for (size_t i = 0; i < b.size(); i += 2)
            fixed.push_back(get16(b, i));
        return fixed;
    };
    // In the bottom row case the record counts source y from the bottom, so row 0 of a picture 2
    // rows high becomes 2 - 0 - 1 = 1 from the top. WMF splits the raster operation into two
    // words, low first: 0x0020, 0x00CC is 0x00CC0020, the source copy.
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
        // The whole picture arrives even when the source rectangle covers part of it; the
        // rectangle travels alongside and the bitmap is not cropped.
        expectSamePixels(b.bitmap, picture);
    }

    // Pattern brushes fall back to the average colour of their pattern.
    Picture pattern(2, 1, PixelFormat::Bits24);
    pattern.setPixel(0, 0, rgbColor(200, 0, 100));
    pattern.setPixel(1, 0, rgbColor(0, 100, 0));
    const EncodedDib patternDib = encodeDib(pattern);
    Bytes brush;
    // The header offset is 32: 8 bytes of type and size plus these six values of 4 bytes. The
    // leading 1 is the object index selected below.
    for (uint32_t v : {1u, 0u, 32u, uint32_t(patternDib.info.size()),
                       32u + uint32_t(patternDib.info.size()), uint32_t(patternDib.bits.size())})
        put32(brush, v);
    brush.insert(brush.end(), patternDib.info.begin(), patternDib.info.end());
    brush.insert(brush.end(), patternDib.bits.begin(), patternDib.bits.end());
    const Bytes file =
        EmfBuilder().raw(94, brush).record(37, {1}).record(43, {0, 0, 10, 10}).finish();
    const auto calls = playRecorded(file);
    ASSERT_EQ(calls.size(), 1u);
    // Each channel is averaged separately: (200 + 0) / 2 = 100, (0 + 100) / 2 = 50 and (100 + 0) /
    // 2 = 50.
    EXPECT_EQ(calls[0].style.brush.color, rgbColor(100, 50, 50));
    // A pattern operation without a bitmap fills with the brush.
    const auto pat =
        playRecorded(WmfBuilder().record(0x061D, {0x0021, 0x00F0, 20, 30, 2, 1}).finish());
    ASSERT_EQ(pat.size(), 1u);
    EXPECT_EQ(pat[0].what, "fill");
    // The words 0x0021, 0x00F0 join, low word first, into 0x00F00021, the pattern copy.
    EXPECT_EQ(pat[0].rop, uint32_t(kRopPatternCopy));
    // Height comes before width in the record, so 20, 30 means 30 wide and 20 high.
    EXPECT_EQ(pat[0].target.width, 30);
    EXPECT_EQ(pat[0].target.height, 20);
}

} // namespace
} // namespace kapturix::files::test
