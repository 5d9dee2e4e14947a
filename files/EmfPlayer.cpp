// Measuring and playing enhanced metafiles record by record.
#include "files/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kapturix::files::metafile {
namespace {

// The header values needed for scaling. Bounds (device pixels) and frame (0.01 mm) hold left, top,
// right, bottom with the right and bottom edges included, so a width is right - left + 1. After
// readHeader the four device values are above zero, so the callers divide by them without a test.
struct EmfHeader {
    int32_t bounds[4];
    int32_t frame[4];
    double devicePixelsX, devicePixelsY;
    // Device size in 0.01 mm (from micrometres when the header has them, else millimetres).
    double deviceHundredthsX, deviceHundredthsY;
};

// Accepts a file only when its first 88 bytes are there, the first record is a header record and
// the signature at offset 40 matches. Throws PictureFileError otherwise, so both enhancedInfo and
// playEnhanced fail before they use any value.
EmfHeader readHeader(const RecordView& file) {
    if (!file.has(0, 88) || file.u32(0) != kEmrHeader || file.u32(40) != kEmfSignature)
        throw PictureFileError("Not an enhanced metafile");
    // The header record's own size tells which later fields exist: 88 bytes is the smallest form,
    // the pixel format offset needs 100 and the micrometres need 108. A size beyond the data is
    // refused, which makes the reads below that depend on it stay inside the file.
    const uint32_t size = file.u32(4);
    if (size < 88 || size > file.size())
        throw PictureFileError("Broken enhanced metafile header");
    EmfHeader h{};
    for (int i = 0; i < 4; ++i) {
        h.bounds[i] = file.s32(8 + 4 * i);
        h.frame[i] = file.s32(24 + 4 * i);
    }
    h.devicePixelsX = file.s32(72);
    h.devicePixelsY = file.s32(76);
    // Whole millimetres to units of 0.01 mm: a device 320 mm wide gives 32000.
    h.deviceHundredthsX = double(file.s32(80)) * 100;
    h.deviceHundredthsY = double(file.s32(84)) * 100;
    // The micrometres extension counts only where no description or pixel format lies.
    const uint32_t description = file.u32(64);
    // A shorter header has no such field, so 0 (no pixel format) stands in and the bytes at 92 are
    // not mistaken for an offset.
    const uint32_t pixelFormat = size >= 100 ? file.u32(92) : 0;
    // A description that starts at 88, for instance, would put its text where the micrometres are
    // expected at 100. Both offsets must therefore be 0 or lie at 108 or later, and both sizes
    // must be positive; otherwise the millimetre values stay.
    if (size >= 108 && (description == 0 || description >= 108) &&
        (pixelFormat == 0 || pixelFormat >= 108) && file.s32(100) > 0 && file.s32(104) > 0) {
        // Ten micrometres are 0.01 mm, so 320000 micrometres become 32000, the same unit as the
        // millimetre values they replace.
        h.deviceHundredthsX = file.s32(100) / 10.0;
        h.deviceHundredthsY = file.s32(104) / 10.0;
    }
    // One unusable value replaces all four, because pixels and size only make sense as a pair. 96
    // pixels over 2540 hundredths of a millimetre is one inch at 96 dpi.
    if (h.devicePixelsX <= 0 || h.devicePixelsY <= 0 || h.deviceHundredthsX <= 0 ||
        h.deviceHundredthsY <= 0) {
        // Without a usable reference device: a 96-dpi display.
        h.devicePixelsX = h.devicePixelsY = 96;
        h.deviceHundredthsX = h.deviceHundredthsY = 2540;
    }
    return h;
}

// Some writers leave the frame empty (a point); their bounds stand in for it.
bool frameIsEmpty(const EmfHeader& h) {
    // Converted to double before subtracting, since the difference of two 32-bit values can
    // overflow. A frame of 0, 0, 0, 0 gives 1 x 1 and counts as empty; one that is a single unit
    // high but 1000 wide does not. A clearly inverted frame gives a negative side and is not empty
    // either.
    const double width = double(h.frame[2]) - h.frame[0] + 1;
    const double height = double(h.frame[3]) - h.frame[1] + 1;
    return width >= 0 && width <= 1 && height >= 0 && height <= 1;
}

int sideInPixels(double pixels) {
    // Written as a negated comparison so that NaN is refused as well; a plain "less than" would
    // let it through.
    if (!(pixels >= -0.5))
        throw PictureFileError("Enhanced metafile with an inverted frame");
    // Tested on the double, before the value is narrowed to int.
    if (pixels > kMaxMetafileSide)
        throw PictureFileError("Metafile picture size too large");
    return int(std::lround(pixels));
}

// Does not check the range itself: the callers have tested that the eight bytes lie in the record.
// A double holds every 32-bit integer exactly.
MetafilePoint point32(const RecordView& r, size_t offset) {
    return {double(r.s32(offset)), double(r.s32(offset + 4))};
}

// `count` points of two 32-bit (or 16-bit) coordinates at `offset`; false when they do not
// fit the record.
bool readPoints(const RecordView& r, size_t offset, uint64_t count, bool small,
                std::vector<MetafilePoint>& points) {
    // The product is formed in 64 bits: a 32-bit count of 0xFFFFFFFF times 8 would wrap in 32.
    // Every point takes at least 4 bytes, so a count above the record's size is wrong in any case.
    // Both tests come before the resize, so a false count never causes a huge allocation.
    const uint64_t bytes = count * (small ? 4 : 8);
    if (count > r.size() || !r.has(offset, size_t(bytes)))
        return false;
    points.resize(size_t(count));
    for (size_t i = 0; i < count; ++i) {
        if (small)
            points[i] = {double(r.s16(offset + 4 * i)), double(r.s16(offset + 4 * i + 2))};
        else
            points[i] = point32(r, offset + 8 * i);
    }
    return true;
}

// POLYPOLYLINE and POLYPOLYGON: counts of each figure, then all points.
bool readPolyPoly(const RecordView& r, bool small, std::vector<std::vector<MetafilePoint>>& out) {
    // The number of figures is at 24, the total of points at 28, one count per figure from 32 on,
    // and the points follow directly. With 2 figures the points start at 32 + 2 * 4 = 40. The
    // figure count is limited by the record's size before it is multiplied.
    const uint32_t figures = r.u32(24);
    const uint32_t total = r.u32(28);
    if (!r.ok() || figures > r.size() / 4 || !r.has(32, size_t(figures) * 4))
        return false;
    const size_t pointsAt = 32 + size_t(figures) * 4;
    std::vector<MetafilePoint> all;
    if (!readPoints(r, pointsAt, total, small, all))
        return false;
    // Index of the first point not yet given to a figure. It is 64 bits wide so that adding a
    // 32-bit count cannot wrap and slip past the test against the point total.
    uint64_t used = 0;
    out.clear();
    for (uint32_t i = 0; i < figures; ++i) {
        uint32_t n = r.u32(32 + 4 * i);
        if (used + n > all.size())
            return false;
        // Cuts the next run out of the common list: counts 3 and 4 take points 0 to 2 and 3 to 6.
        // Points left over after the last figure are ignored, while a figure that wants more than
        // remain fails the whole record.
        out.emplace_back(all.begin() + ptrdiff_t(used), all.begin() + ptrdiff_t(used + n));
        used += n;
    }
    return true;
}

// Six floats in the order of the Windows XFORM: the four matrix values, then the x and y shift.
// play() fills the device-to-canvas transform in the same order. The caller checks the 24 bytes.
MetafileTransform readXform(const RecordView& r, size_t offset) {
    return {r.f32(offset),      r.f32(offset + 4),  r.f32(offset + 8),
            r.f32(offset + 12), r.f32(offset + 16), r.f32(offset + 20)};
}

// Splits a GDI pen style into its bit groups: line style in the lowest four bits, end cap in
// 0x0F00, join in 0xF000. Style 0x2102, for example, is a dotted line with square caps and mitred
// joins. Other bits are ignored here; extCreatePen looks at the geometric bit itself.
MetafilePen penFromStyle(uint32_t style, double width, Color color) {
    MetafilePen pen;
    static const MetafilePenStyle kStyles[] = {
        MetafilePenStyle::Solid,      MetafilePenStyle::Dash,       MetafilePenStyle::Dot,
        MetafilePenStyle::DashDot,    MetafilePenStyle::DashDotDot, MetafilePenStyle::Null,
        MetafilePenStyle::InsideFrame};
    const uint32_t kind = style & 0x0F;
    // Kinds 7 and up, such as user-defined dashes, have no entry in the table and become solid
    // lines. The test also keeps the index inside the seven entries.
    pen.style = kind < 7 ? kStyles[kind] : MetafilePenStyle::Solid;
    switch (style & 0x0F00) {
    case 0x0100:
        pen.cap = MetafileLineCap::Square;
        break;
    case 0x0200:
        pen.cap = MetafileLineCap::Flat;
        break;
    default:
        pen.cap = MetafileLineCap::Round;
        break;
    }
    switch (style & 0xF000) {
    case 0x1000:
        pen.join = MetafileLineJoin::Bevel;
        break;
    case 0x2000:
        pen.join = MetafileLineJoin::Miter;
        break;
    default:
        pen.join = MetafileLineJoin::Round;
        break;
    }
    pen.width = width;
    // Drops the top byte, which is not part of the red, green and blue values.
    pen.color = color & 0xFFFFFF;
    return pen;
}

// Style 1 is the null brush and style 2 a hatched one, with hatch patterns 0 to 5. Any other
// style, or a hatch number above 5, keeps the style a new MetafileBrush starts with and only takes
// the colour.
MetafileBrush brushFromStyle(uint32_t style, Color color, uint32_t hatch) {
    MetafileBrush brush;
    brush.color = color & 0xFFFFFF;
    if (style == 1)
        brush.style = MetafileBrushStyle::Null;
    else if (style == 2 && hatch <= 5) {
        brush.style = MetafileBrushStyle::Hatched;
        brush.hatch = int(hatch);
    }
    return brush;
}

// Translates records into calls on a DevicePlayer. play() sets the scale, then walks the records;
// playRecord finds a handler by type in a table, and the handler reads its fields at fixed offsets
// from the start of the record. The device context's state and the objects live in the
// DevicePlayer. A handler whose record is too short returns without drawing or changing anything,
// and playing goes on with the next record.
class EmfPlayer {
public:
    EmfPlayer(const RecordView& file, DevicePlayer& player) : file_(file), player_(player) {}

    // Both scales must be set before the first record is played, because the records' coordinates
    // go through them.
    void play(int width, int height) {
        const EmfHeader h = readHeader(file_);
        const double pxPerHundredthX = h.devicePixelsX / h.deviceHundredthsX;
        const double pxPerHundredthY = h.devicePixelsY / h.deviceHundredthsY;
        // Pixels per 0.01 mm times 100: the fallback device gives 96 / 2540 * 100, about 3.78
        // pixels per millimetre.
        player_.setPixelsPerMillimetre(pxPerHundredthX * 100, pxPerHundredthY * 100);
        // The frame, in device pixels, is stretched over the canvas rectangle.
        double left = h.frame[0] * pxPerHundredthX, top = h.frame[1] * pxPerHundredthY;
        // The right and bottom edges belong to the frame, hence the + 1: a frame from 0 to 2539 at
        // 96 pixels per 2540 units ends at pixel 96.
        double right = (double(h.frame[2]) + 1) * pxPerHundredthX;
        double bottom = (double(h.frame[3]) + 1) * pxPerHundredthY;
        // The second and third tests also catch inverted and vanishingly thin frames. The bounds
        // are in device pixels already, so they are taken over without the scale.
        if (frameIsEmpty(h) || right - left < 1e-9 || bottom - top < 1e-9) {
            left = h.bounds[0];
            top = h.bounds[1];
            right = double(h.bounds[2]) + 1;
            bottom = double(h.bounds[3]) + 1;
        }
        // The bounds are empty or inverted too: nothing is drawn, and the divisions below never
        // see a side of zero.
        if (right - left < 1e-9 || bottom - top < 1e-9)
            return;
        // Moves the left edge to 0 and the right edge to `width`. With left 10, right 110 and
        // width 200 the scale is 2 and the shift -20, so 10 maps to 0 and 110 to 200.
        const double sx = width / (right - left), sy = height / (bottom - top);
        player_.setDeviceToCanvas({sx, 0, 0, sy, -left * sx, -top * sy});

        // The header is the first record.
        size_t pos = 0;
        uint64_t played = 0;
        // Eight bytes are the type and size that start each record. A size of at least 8
        // guarantees that the loop advances, and comparing with the bytes left, instead of adding
        // to `pos`, avoids an overflow.
        while (file_.has(pos, 8)) {
            const uint32_t type = file_.u32(pos);
            const uint32_t size = file_.u32(pos + 4);
            if (size < 8 || size > file_.size() - pos)
                break; // a broken record ends the playing
            // A proper end record leaves at once, so the check for a cut-short file after the loop
            // runs only when the records stopped without one.
            if (type == kEmrEof)
                return;
            player_.budget().countRecord();
            // The header is at position 0 and does not count as played, so a file that breaks off
            // right after it reports 0.
            if (pos > 0)
                ++played;
            playRecord(type, file_.sub(pos, size));
            pos += size;
        }
        // Offset 48 of the header holds the length in bytes that the file claims for itself.
        checkCutShort(file_, played, file_.u32(48));
    }

private:
    // What a record type does: a member of this player, or none for the records it skips.
    using RecordHandler = void (EmfPlayer::*)(uint32_t type, const RecordView& r);

    // The header record passes through here as well; it has no entry in the table and so has no
    // effect.
    void playRecord(uint32_t type, const RecordView& r) {
        // Comments, palettes, colour management and everything else: skipped.
        if (const RecordHandler handler = handlerOf(type))
            (this->*handler)(type, r);
    }

    // The table is built once, on the first call, and then indexed by the record type. A null
    // entry means that the record is skipped. To support another type, add its entry here and, if
    // it lies above the present last type, raise kHandledTypes: the assignments do not check the
    // index.
    static RecordHandler handlerOf(uint32_t type) {
        static const std::vector<RecordHandler> table = [] {
            std::vector<RecordHandler> t(kHandledTypes, nullptr);
            for (uint32_t type : {kEmrPolyBezier, kEmrPolygon, kEmrPolyline, kEmrPolyBezierTo,
                                  kEmrPolylineTo, kEmrPolyBezier16, kEmrPolygon16, kEmrPolyline16,
                                  kEmrPolyBezierTo16, kEmrPolylineTo16})
                t[type] = &EmfPlayer::playPoints;
            for (uint32_t type :
                 {kEmrPolyPolyline, kEmrPolyPolygon, kEmrPolyPolyline16, kEmrPolyPolygon16})
                t[type] = &EmfPlayer::playPolyPoints;
            // The DevicePlayer method is a template argument, so each entry is a function of its
            // own with the one signature the table can hold.
            t[kEmrSetWindowExtEx] = &EmfPlayer::playPair<&DevicePlayer::setWindowExt>;
            t[kEmrSetWindowOrgEx] = &EmfPlayer::playPair<&DevicePlayer::setWindowOrg>;
            t[kEmrSetViewportExtEx] = &EmfPlayer::playPair<&DevicePlayer::setViewportExt>;
            t[kEmrSetViewportOrgEx] = &EmfPlayer::playPair<&DevicePlayer::setViewportOrg>;
            t[kEmrScaleViewportExtEx] = &EmfPlayer::playFour<&DevicePlayer::scaleViewportExt>;
            t[kEmrScaleWindowExtEx] = &EmfPlayer::playFour<&DevicePlayer::scaleWindowExt>;
            t[kEmrSetMapMode] = &EmfPlayer::playSigned<&DevicePlayer::setMapMode>;
            t[kEmrSetBkMode] = &EmfPlayer::setBkMode;
            t[kEmrSetPolyFillMode] = &EmfPlayer::setPolyFillMode;
            t[kEmrSetRop2] = &EmfPlayer::setRop2;
            t[kEmrSetTextAlign] = &EmfPlayer::setTextAlign;
            t[kEmrSetTextColor] = &EmfPlayer::setTextColor;
            t[kEmrSetBkColor] = &EmfPlayer::setBkColor;
            t[kEmrSetArcDirection] = &EmfPlayer::setArcDirection;
            t[kEmrMoveToEx] = &EmfPlayer::playPoint<&DevicePlayer::moveTo>;
            t[kEmrLineTo] = &EmfPlayer::playPoint<&DevicePlayer::lineTo>;
            t[kEmrIntersectClipRect] = &EmfPlayer::playFour<&DevicePlayer::intersectClipRect>;
            t[kEmrExcludeClipRect] = &EmfPlayer::playFour<&DevicePlayer::excludeClipRect>;
            t[kEmrSaveDC] = &EmfPlayer::playAction<&DevicePlayer::saveDC>;
            t[kEmrRestoreDC] = &EmfPlayer::playSigned<&DevicePlayer::restoreDC>;
            t[kEmrSetWorldTransform] = &EmfPlayer::setWorldTransform;
            t[kEmrModifyWorldTransform] = &EmfPlayer::modifyWorldTransform;
            t[kEmrSelectObject] = &EmfPlayer::playUnsigned<&DevicePlayer::selectObject>;
            t[kEmrDeleteObject] = &EmfPlayer::playUnsigned<&DevicePlayer::deleteObject>;
            t[kEmrCreatePen] = &EmfPlayer::createPen;
            t[kEmrExtCreatePen] = &EmfPlayer::extCreatePen;
            t[kEmrCreateBrushIndirect] = &EmfPlayer::createBrushIndirect;
            t[kEmrCreateMonoBrush] = &EmfPlayer::playRecordOnly<&EmfPlayer::createPatternBrush>;
            t[kEmrCreateDIBPatternBrushPt] =
                &EmfPlayer::playRecordOnly<&EmfPlayer::createPatternBrush>;
            for (uint32_t type : {kEmrCreatePalette, kEmrCreateColorSpace, kEmrCreateColorSpaceW})
                t[type] = &EmfPlayer::createOtherObject;
            t[kEmrExtCreateFontIndirectW] = &EmfPlayer::playRecordOnly<&EmfPlayer::createFont>;
            t[kEmrEllipse] = &EmfPlayer::playFour<&DevicePlayer::ellipse>;
            t[kEmrRectangle] = &EmfPlayer::playFour<&DevicePlayer::rectangle>;
            t[kEmrRoundRect] = &EmfPlayer::roundRect;
            for (uint32_t type : {kEmrArc, kEmrChord, kEmrPie, kEmrArcTo})
                t[type] = &EmfPlayer::playArc;
            t[kEmrBeginPath] = &EmfPlayer::playAction<&DevicePlayer::beginPath>;
            t[kEmrEndPath] = &EmfPlayer::playAction<&DevicePlayer::endPath>;
            t[kEmrCloseFigure] = &EmfPlayer::playAction<&DevicePlayer::closeFigure>;
            t[kEmrAbortPath] = &EmfPlayer::playAction<&DevicePlayer::abortPath>;
            t[kEmrFillPath] = &EmfPlayer::paintPath<false, true>;
            t[kEmrStrokeAndFillPath] = &EmfPlayer::paintPath<true, true>;
            t[kEmrStrokePath] = &EmfPlayer::paintPath<true, false>;
            t[kEmrSelectClipPath] = &EmfPlayer::playUnsigned<&DevicePlayer::selectClipPath>;
            t[kEmrExtSelectClipRgn] = &EmfPlayer::playRecordOnly<&EmfPlayer::selectClipRegion>;
            t[kEmrExtTextOutA] = &EmfPlayer::playTextOut<false>;
            t[kEmrExtTextOutW] = &EmfPlayer::playTextOut<true>;
            t[kEmrSmallTextOut] = &EmfPlayer::playRecordOnly<&EmfPlayer::smallTextOut>;
            for (uint32_t type : {kEmrBitBlt, kEmrStretchBlt, kEmrAlphaBlend})
                t[type] = &EmfPlayer::blt;
            t[kEmrStretchDIBits] = &EmfPlayer::playRecordOnly<&EmfPlayer::stretchDIBits>;
            t[kEmrSetDIBitsToDevice] = &EmfPlayer::playRecordOnly<&EmfPlayer::setDIBitsToDevice>;
            return t;
        }();
        // The type comes from the file and can be any 32-bit number, so it is compared with the
        // table's size before it is used as an index.
        return type < table.size() ? table[type] : nullptr;
    }

    // The record types the table covers: all of them are below this.
    static constexpr uint32_t kHandledTypes = kEmrCreateColorSpaceW + 1;

    // ---- the handlers of the record types that share a layout ----

    // Two coordinates after the type and size.
    template <void (DevicePlayer::*Set)(double, double)>
    void playPair(uint32_t, const RecordView& r) {
        if (r.has(8, 8))
            (player_.*Set)(r.s32(8), r.s32(12));
    }

    // Four coordinates: a rectangle, or two scale fractions.
    template <void (DevicePlayer::*Set)(double, double, double, double)>
    void playFour(uint32_t, const RecordView& r) {
        // Rectangles arrive as left, top, right, bottom; the scale records as numerator and
        // denominator for x, then for y. The values are passed on in the record's order.
        if (r.has(8, 16))
            (player_.*Set)(r.s32(8), r.s32(12), r.s32(16), r.s32(20));
    }

    // Signed because RestoreDC records use negative numbers, which count back from the latest
    // saved state: -1 is the last one.
    template <void (DevicePlayer::*Set)(int)> void playSigned(uint32_t, const RecordView& r) {
        if (r.has(8, 4))
            (player_.*Set)(r.s32(8));
    }

    template <void (DevicePlayer::*Set)(uint32_t)>
    void playUnsigned(uint32_t, const RecordView& r) {
        if (r.has(8, 4))
            (player_.*Set)(r.u32(8));
    }

    template <void (DevicePlayer::*Go)(MetafilePoint)>
    void playPoint(uint32_t, const RecordView& r) {
        if (r.has(8, 8))
            (player_.*Go)(point32(r, 8));
    }

    // These records consist of type and size alone, so there is nothing to check or read.
    template <void (DevicePlayer::*Do)()> void playAction(uint32_t, const RecordView&) {
        (player_.*Do)();
    }

    template <bool Stroke, bool Fill> void paintPath(uint32_t, const RecordView&) {
        player_.paintPath(Stroke, Fill);
    }

    // Adapts a handler that does not need the record type to the signature of RecordHandler.
    template <void (EmfPlayer::*Play)(const RecordView&)>
    void playRecordOnly(uint32_t, const RecordView& r) {
        (this->*Play)(r);
    }

    template <bool Wide> void playTextOut(uint32_t, const RecordView& r) { textOut(r, Wide); }

    // ---- the handlers of single record types ----

    void playPoints(uint32_t type, const RecordView& r) {
        std::vector<MetafilePoint> points;
        // The 16-bit types follow each other in the same order as the 32-bit ones, so moving the
        // type by the distance between the two groups gives its 32-bit twin: kEmrPolyline16
        // becomes kEmrPolyline. The table sends only these ten types here; the switch relies on
        // that.
        const bool small = type >= kEmrPolyBezier16;
        const uint32_t kind = small ? type - kEmrPolyBezier16 + kEmrPolyBezier : type;
        // The bounds fill bytes 8 to 23, the count is at 24 and the points start at 28. The count
        // is read before any range check, so ok() has to confirm the reads afterwards.
        if (!readPoints(r, 28, r.u32(24), small, points) || !r.ok())
            return;
        switch (kind) {
        case kEmrPolyBezier:
            player_.polyBezier(points, false);
            break;
        case kEmrPolygon:
            player_.polygon(points);
            break;
        case kEmrPolyline:
            player_.polyline(points, false);
            break;
        case kEmrPolyBezierTo:
            player_.polyBezier(points, true);
            break;
        default:
            // Only the PolylineTo types are left here; like PolyBezierTo, they go on from the
            // current position, which is what `true` asks for.
            player_.polyline(points, true);
            break;
        }
    }

    void playPolyPoints(uint32_t type, const RecordView& r) {
        std::vector<std::vector<MetafilePoint>> figures;
        const bool small = type >= kEmrPolyPolyline16;
        if (!readPolyPoly(r, small, figures))
            return;
        if (type == kEmrPolyPolygon || type == kEmrPolyPolygon16)
            player_.polyPolygon(figures);
        else
            player_.polyPolyline(figures);
    }

    // The device state's settings from the record's one value.
    void setBkMode(uint32_t, const RecordView& r) {
        // 2 is the opaque mode of GDI; every other value means transparent.
        if (r.has(8, 4))
            player_.state().style.opaqueBackground = r.u32(8) == 2;
    }

    void setPolyFillMode(uint32_t, const RecordView& r) {
        // 2 is the winding rule; every other value selects the alternate rule.
        if (r.has(8, 4))
            player_.state().style.windingFill = r.u32(8) == 2;
    }

    void setRop2(uint32_t, const RecordView& r) {
        // GDI numbers its binary raster operations from 1 to 16. Anything else leaves the current
        // one in force.
        if (r.has(8, 4) && r.u32(8) >= 1 && r.u32(8) <= 16)
            player_.state().style.rop2 = int(r.u32(8));
    }

    void setTextAlign(uint32_t, const RecordView& r) {
        if (r.has(8, 4))
            player_.state().textAlign = r.u32(8);
    }

    void setTextColor(uint32_t, const RecordView& r) {
        if (r.has(8, 4))
            player_.state().style.textColor = r.u32(8) & 0xFFFFFF;
    }

    void setBkColor(uint32_t, const RecordView& r) {
        if (r.has(8, 4))
            player_.state().style.backgroundColor = r.u32(8) & 0xFFFFFF;
    }

    void setArcDirection(uint32_t, const RecordView& r) {
        // In GDI 1 is counterclockwise and 2 clockwise.
        if (r.has(8, 4))
            player_.state().clockwiseArcs = r.u32(8) == 2;
    }

    void setWorldTransform(uint32_t, const RecordView& r) {
        if (r.has(8, 24))
            player_.setWorldTransform(readXform(r, 8));
    }

    void modifyWorldTransform(uint32_t, const RecordView& r) {
        // The matrix takes bytes 8 to 31 and the mode, which tells how to combine it with the
        // current transform, follows at 32: 28 bytes in all.
        if (r.has(8, 28))
            player_.modifyWorldTransform(readXform(r, 8), r.u32(32));
    }

    void createPen(uint32_t, const RecordView& r) {
        if (!r.has(8, 20))
            return;
        GdiObject o;
        o.kind = ObjectKind::Pen;
        // The width is stored as a point, of which only x (offset 16) counts, so the colour is at
        // 24 and not at 20.
        o.pen = penFromStyle(r.u32(12), r.s32(16), r.u32(24));
        player_.createObject(r.u32(8), o);
    }

    void extCreatePen(uint32_t, const RecordView& r) {
        if (!r.has(8, 44))
            return;
        GdiObject o;
        o.kind = ObjectKind::Pen;
        const uint32_t style = r.u32(28);
        // Cosmetic pens are one pixel wide whatever their width says.
        const bool geometric = (style & 0x00010000) != 0;
        // Width 0 is how a cosmetic pen is passed on. A geometric pen keeps its width from offset
        // 32 in logical units. Its brush is reduced to the colour at 40, apart from the null brush
        // handled next.
        o.pen = penFromStyle(style, geometric ? r.u32(32) : 0, r.u32(40));
        if (r.u32(36) == 1) // a null brush draws nothing
            o.pen.style = MetafilePenStyle::Null;
        player_.createObject(r.u32(8), o);
    }

    void createBrushIndirect(uint32_t, const RecordView& r) {
        if (!r.has(8, 16))
            return;
        GdiObject o;
        o.kind = ObjectKind::Brush;
        o.brush = brushFromStyle(r.u32(12), r.u32(16), r.u32(20));
        player_.createObject(r.u32(8), o);
    }

    // Palettes and colour spaces take their place in the object table and draw nothing.
    void createOtherObject(uint32_t, const RecordView& r) {
        if (!r.has(8, 4))
            return;
        GdiObject o;
        o.kind = ObjectKind::Other;
        player_.createObject(r.u32(8), o);
    }

    void roundRect(uint32_t, const RecordView& r) {
        // The box comes first, then the width and height of the corner ellipse.
        if (r.has(8, 24))
            player_.roundRect(r.s32(8), r.s32(12), r.s32(16), r.s32(20), r.s32(24), r.s32(28));
    }

    void playArc(uint32_t type, const RecordView& r) {
        if (!r.has(8, 32))
            return;
        const ArcKind kind = type == kEmrArc     ? ArcKind::Arc
                             : type == kEmrChord ? ArcKind::Chord
                             : type == kEmrPie   ? ArcKind::Pie
                                                 : ArcKind::ArcTo;
        // After the box come two points, at 24 and 32, which give the directions from its centre
        // where the arc starts and ends.
        player_.arc(kind, r.s32(8), r.s32(12), r.s32(16), r.s32(20), point32(r, 24),
                    point32(r, 32));
    }

    // Patterns are not tiled: the brush gets the average colour of its bitmap. If the bitmap
    // cannot be decoded it becomes medium grey, so the object still exists when a later record
    // selects it. The offsets at 16 and 24 count from the start of the record, each followed by
    // its size.
    void createPatternBrush(const RecordView& r) {
        if (!r.has(8, 24))
            return;
        GdiObject o;
        o.kind = ObjectKind::Brush;
        Picture pattern;
        RecordView info = r.sub(r.u32(16), r.u32(20));
        RecordView bits = r.sub(r.u32(24), r.u32(28));
        o.brush.color = decodeRecordBitmap(info, bits, player_, r.u32(12) == 1, pattern)
                            ? averageColor(pattern)
                            : rgbColor(128, 128, 128);
        player_.createObject(r.u32(8), o);
    }

    void createFont(const RecordView& r) {
        // The object index and a LOGFONTW of 92 bytes: 28 bytes of numbers and flags, then 32
        // UTF-16 units of face name from offset 40. Font data that follows is not read.
        if (!r.has(8, 4 + 92))
            return;
        GdiObject o;
        o.kind = ObjectKind::Font;
        MetafileFont& f = o.font;
        f.height = r.s32(12);
        f.width = r.s32(16);
        f.escapement = r.s32(20);
        f.weight = r.s32(28);
        f.italic = r.u8(32) != 0;
        f.underline = r.u8(33) != 0;
        f.strikeOut = r.u8(34) != 0;
        std::u16string face;
        // A name that fills all 32 units has no terminating zero, so the loop is bounded by the
        // field and not by the zero alone.
        for (size_t i = 0; i < 32; ++i) {
            char16_t c = r.u16(40 + 2 * i);
            if (c == 0)
                break;
            face.push_back(c);
        }
        f.faceName = toUtf8(face);
        player_.createObject(r.u32(8), o);
    }

    // The record holds the size of the region data at 8, the combine mode at 12 and the data from
    // 16 on. The data starts with a header of at least 32 bytes, with its own size at 0 and the
    // number of rectangles at 8.
    void selectClipRegion(const RecordView& r) {
        if (!r.has(8, 8))
            return;
        const uint32_t dataSize = r.u32(8);
        const uint32_t mode = r.u32(12);
        std::vector<MetafileRect> rects;
        if (dataSize >= 32) {
            RecordView region = r.sub(16, dataSize);
            if (!r.ok())
                return;
            const uint32_t count = region.u32(8);
            const uint32_t headerSize = region.u32(0);
            // The count is compared with the room for 16-byte rectangles before it is multiplied,
            // and the list must lie wholly inside the region. Otherwise the record is dropped and
            // the clipping stays as it was.
            if (headerSize < 32 || count > region.size() / 16 ||
                !region.has(headerSize, size_t(count) * 16))
                return;
            for (uint32_t i = 0; i < count; ++i) {
                const size_t at = headerSize + 16 * size_t(i);
                const double l = region.s32(at), t = region.s32(at + 4);
                // From edges to position and size: 10, 20, 110, 70 becomes x 10, y 20, width 100,
                // height 50.
                rects.push_back({l, t, region.s32(at + 8) - l, region.s32(at + 12) - t});
            }
        } else if (mode != 5) {
            return; // only the copy mode may come without a region (no clipping)
        }
        player_.selectClipRects(rects, mode);
    }

    // The text description starts at 36: reference point, character count (44), string offset
    // (48), options (52), rectangle (56) and the offset of the advances (72). Both offsets count
    // from the start of the record.
    void textOut(const RecordView& r, bool wide) {
        if (!r.has(36, 40))
            return;
        const uint32_t count = r.u32(44);
        const uint32_t stringAt = r.u32(48);
        const uint32_t options = r.u32(52);
        if (options & 0x10) // glyph indices: no characters to draw
            return;
        if (count > r.size() || !r.has(stringAt, size_t(count) * (wide ? 2 : 1)))
            return;
        MetafileText text;
        text.reference = point32(r, 36);
        if (wide) {
            for (uint32_t i = 0; i < count; ++i)
                text.text.push_back(char16_t(r.u16(stringAt + 2 * size_t(i))));
        } else {
            text.text = fromAnsi(r, stringAt, count);
        }
        const double l = r.s32(56), t = r.s32(60);
        text.box = {l, t, r.s32(64) - l, r.s32(68) - t};
        text.opaqueBox = (options & 0x02) != 0;
        text.clipToBox = (options & 0x04) != 0;
        const uint32_t dxAt = r.u32(72);
        const size_t step = (options & 0x2000) ? 8 : 4; // ETO_PDY: x and y per character
        // Each advance belongs to one character. If the converted text has another length than
        // `count`, the pairs no longer match and the advances are left out; the same happens when
        // they do not fit the record. The text is drawn either way. With x and y pairs only the x
        // is taken: 3 characters need 24 bytes, read at 0, 8 and 16.
        if (dxAt != 0 && r.has(dxAt, size_t(count) * step) && text.text.size() == count)
            for (uint32_t i = 0; i < count; ++i)
                text.advances.push_back(r.s32(dxAt + step * i));
        player_.text(std::move(text));
    }

    // The compact text record has no string offset and no advances. Its string follows the fixed
    // 36 bytes directly, or starts at 52 when a rectangle comes first, so `at` must be moved
    // before the string is read.
    void smallTextOut(const RecordView& r) {
        if (!r.has(8, 28))
            return;
        const uint32_t count = r.u32(16);
        const uint32_t options = r.u32(20);
        size_t at = 36;
        MetafileText text;
        if (!(options & 0x100)) { // without ETO_NO_RECT a clipping rectangle comes first
            if (!r.has(at, 16))
                return;
            const double l = r.s32(at), t = r.s32(at + 4);
            text.box = {l, t, r.s32(at + 8) - l, r.s32(at + 12) - t};
            at += 16;
        }
        // With this option each character takes one byte, otherwise two; the range check depends
        // on it.
        const bool narrow = (options & 0x200) != 0;
        if (count > r.size() || !r.has(at, size_t(count) * (narrow ? 1 : 2)))
            return;
        text.reference = point32(r, 8);
        if (narrow)
            text.text = fromAnsi(r, at, count);
        else
            for (uint32_t i = 0; i < count; ++i)
                text.text.push_back(char16_t(r.u16(at + 2 * size_t(i))));
        text.opaqueBox = (options & 0x02) != 0;
        text.clipToBox = (options & 0x04) != 0;
        player_.text(std::move(text));
    }

    void blt(uint32_t type, const RecordView& r) {
        // The stretching and blending records end their fixed part with the source size at 100 and
        // 104, which BitBlt lacks.
        const size_t fixed = type == kEmrBitBlt ? 100 : 108;
        if (!r.has(0, fixed))
            return;
        const MetafileRect target{double(r.s32(24)), double(r.s32(28)), double(r.s32(32)),
                                  double(r.s32(36))};
        uint32_t rop = r.u32(40);
        const uint32_t infoAt = r.u32(84), infoSize = r.u32(88);
        // In this record offset 40 holds a blend function, not a raster operation. Its top byte is
        // the alpha format: 0x01FF0000 has per-pixel alpha and is skipped, 0x00FF0000 is drawn.
        // `rop` must then be replaced, or the blend values would be taken for an operation.
        if (type == kEmrAlphaBlend) {
            // The blend function: per-pixel alpha (AC_SRC_ALPHA) cannot be kept by the decoded
            // bitmap, so those are skipped; others draw as copies.
            if ((rop >> 24) & 1)
                return;
            rop = kRopSourceCopy;
        }
        // Without a source bitmap the operation involves only the brush and the canvas, as when a
        // rectangle is filled with the current brush.
        if (infoSize == 0) {
            player_.patternBlt(target, rop);
            return;
        }
        Picture bitmap;
        if (!decodeRecordBitmap(r.sub(infoAt, infoSize), r.sub(r.u32(92), r.u32(96)), player_,
                                r.u32(80) == 1, bitmap))
            return;
        // BitBlt copies without scaling, so its source is as large as its target.
        MetafileRect source{double(r.s32(44)), double(r.s32(48)), target.width, target.height};
        if (type != kEmrBitBlt) {
            source.width = r.s32(100);
            source.height = r.s32(104);
        }
        player_.bitmap(bitmap, source, target, rop);
    }

    // The target's position is at 24, but its size comes last, at 72 and 76; the size at 40 and 44
    // is the source's.
    void stretchDIBits(const RecordView& r) {
        if (!r.has(0, 80))
            return;
        const MetafileRect target{double(r.s32(24)), double(r.s32(28)), double(r.s32(72)),
                                  double(r.s32(76))};
        const uint32_t rop = r.u32(68);
        if (r.u32(52) == 0) {
            player_.patternBlt(target, rop);
            return;
        }
        RecordView info = r.sub(r.u32(48), r.u32(52));
        Picture bitmap;
        if (!decodeRecordBitmap(info, r.sub(r.u32(56), r.u32(60)), player_, r.u32(64) == 1, bitmap))
            return;
        MetafileRect source{double(r.s32(32)), double(r.s32(36)), double(r.s32(40)),
                            double(r.s32(44))};
        // In a bottom-up bitmap the record counts y from the lowest row, while the decoded picture
        // counts from the top. For a picture 100 rows high, a source at y 10 with height 30 starts
        // at row 100 - 10 - 30 = 60.
        if (isBottomUp(info))
            source.y = bitmap.height() - source.y - source.height;
        player_.bitmap(bitmap, source, target, rop);
    }

    void setDIBitsToDevice(const RecordView& r) {
        if (!r.has(0, 76))
            return;
        RecordView info = r.sub(r.u32(48), r.u32(52));
        Picture bitmap;
        if (!decodeRecordBitmap(info, r.sub(r.u32(56), r.u32(60)), player_, r.u32(64) == 1, bitmap))
            return;
        // One size serves source and target: this record never stretches and always copies.
        const double w = r.s32(40), h = r.s32(44);
        MetafileRect source{double(r.s32(32)), double(r.s32(36)), w, h};
        if (isBottomUp(info))
            source.y = bitmap.height() - source.y - source.height;
        player_.bitmap(bitmap, source, {double(r.s32(24)), double(r.s32(28)), w, h},
                       kRopSourceCopy);
    }

    // References only: the file view and the player must outlive this object, as they do in
    // playEnhanced, where it exists for a single call.
    const RecordView& file_;
    DevicePlayer& player_;
};

} // namespace

// Gives the picture's size twice: on the display, and in pixels of the reference device. A frame
// of 2540 units (one inch) recorded for a 600-dpi printer is 96 pixels wide on a 96-dpi display
// and 600 on the device. Throws PictureFileError for a broken header and for sides that are
// inverted or too large.
MetafileInfo enhancedInfo(RecordView file, const MetafilePlayOptions& options) {
    const EmfHeader h = readHeader(file);
    MetafileInfo info;
    info.kind = MetafileKind::Enhanced;
    double frameWidth = double(h.frame[2]) - h.frame[0] + 1;
    double frameHeight = double(h.frame[3]) - h.frame[1] + 1;
    if (frameIsEmpty(h)) {
        // Converts the bounds from device pixels to the frame's 0.01 mm, so the lines below need
        // no second case: 96 pixels on the fallback device give 2540.
        frameWidth =
            (double(h.bounds[2]) - h.bounds[0] + 1) * h.deviceHundredthsX / h.devicePixelsX;
        frameHeight =
            (double(h.bounds[3]) - h.bounds[1] + 1) * h.deviceHundredthsY / h.devicePixelsY;
    }
    // The frame on the display; the reference device's own pixels can be a printer's.
    const double displayPixelsPerHundredth = std::max(1, options.displayDpi) / 2540.0;
    info.width = sideInPixels(frameWidth * displayPixelsPerHundredth);
    info.height = sideInPixels(frameHeight * displayPixelsPerHundredth);
    info.deviceWidth = sideInPixels(frameWidth * h.devicePixelsX / h.deviceHundredthsX);
    info.deviceHeight = sideInPixels(frameHeight * h.devicePixelsY / h.deviceHundredthsY);
    return info;
}

// `width` and `height` are the canvas rectangle that the frame is stretched over, each axis on its
// own, so the proportions are the caller's choice. A broken header throws; a broken record later
// on ends the loop in play().
void playEnhanced(RecordView file, DevicePlayer& player, int width, int height) {
    EmfPlayer(file, player).play(width, height);
}

} // namespace kapturix::files::metafile
