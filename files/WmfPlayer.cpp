// Measuring and playing Windows metafiles (placeable or plain) record by record.
#include "files/MetafilePlayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace kapturix::files::metafile {
namespace {

// Byte length of the optional placeable header. When it is present, the metafile's own header and
// every offset counted from it start this many bytes later.
constexpr size_t kPlaceableSize = 22;

// What the two headers say, as readLayout leaves it. For a plain metafile `box` and `unitsPerInch`
// stay zero and mean nothing, so callers look at `placeable` first.
struct WmfLayout {
    bool placeable = false;
    int16_t box[4] = {0, 0, 0, 0}; // left, top, right, bottom
    // A zero passes readLayout; windowsInfo refuses it because it divides by this value, while
    // playWindows does not use it.
    uint16_t unitsPerInch = 0;
    size_t recordsAt = 0;
    uint64_t declaredBytes = 0; ///< the header's size of the metafile (without placeable)
};

// Reads the headers and no record. A file too short for the four key bytes counts as plain and
// then fails the 18-byte check below, so a returned layout has both headers in full.
WmfLayout readLayout(const RecordView& file) {
    WmfLayout layout;
    size_t header = 0;
    if (file.has(0, 4) && file.u32(0) == kPlaceableKey) {
        if (!file.has(0, kPlaceableSize))
            throw PictureFileError("Broken placeable metafile header");
        layout.placeable = true;
        // The box follows the key and one unread word, so its sides are the signed words at 6, 8,
        // 10 and 12, stored left first, unlike the rectangles in records.
        for (int i = 0; i < 4; ++i)
            layout.box[i] = file.s16(6 + 2 * i);
        layout.unitsPerInch = file.u16(14);
        header = kPlaceableSize;
    }
    if (!file.has(header, 18))
        throw PictureFileError("Broken Windows metafile header");
    const uint16_t type = file.u16(header);
    const uint16_t words = file.u16(header + 2);
    if ((type != 1 && type != 2) || words < 9)
        throw PictureFileError("Broken Windows metafile header");
    // The header states its own length in words, and a longer one than usual is skipped whole.
    // With 9 words the records start at byte 18 in a plain file and at 22 + 18 = 40 behind a
    // placeable header.
    layout.recordsAt = header + size_t(words) * 2;
    // The size is a count of 16-bit words, widened before doubling so that it cannot wrap. Adding
    // `header` turns it into an end position in the file: 100 words give 200 for a plain file and
    // 222 for a placeable one.
    layout.declaredBytes = uint64_t(file.u32(header + 6)) * 2 + header;
    return layout;
}

// Calls `visit(function, record)` for every record until the end record or a broken one;
// true when the end record was reached (or `visit` stopped the walk).
template <typename Visit> bool forEachRecord(const RecordView& file, size_t pos, Visit visit) {
    while (file.has(pos, 6)) {
        // The record's length in words includes its own six-byte head, so 3 words is the smallest
        // possible record.
        const uint64_t bytes = uint64_t(file.u32(pos)) * 2;
        const uint16_t function = file.u16(pos + 4);
        // A length under 6 bytes could leave `pos` standing still and loop forever. Comparing with
        // what is left, rather than adding to `pos`, avoids overflow; the subtraction is in range
        // because the loop condition found six bytes at `pos`.
        if (bytes < 6 || bytes > file.size() - pos)
            return false; // a broken record ends the playing
        if ((function & 0xFF) == 0)
            return true;
        // The visitor gets the record with its head, which is why the handlers find the first
        // parameter at byte 6.
        if (!visit(function, file.sub(pos, size_t(bytes))))
            return true;
        pos += size_t(bytes);
    }
    return false;
}

// Single points in records are stored y first; the arrays that readPoints reads are x first.
MetafilePoint pointYX(const RecordView& r, size_t offset) {
    return {double(r.s16(offset + 2)), double(r.s16(offset))};
}

bool readPoints(const RecordView& r, size_t offset, size_t count,
                std::vector<MetafilePoint>& points) {
    // Checked before the resize, so a count larger than the record can hold allocates nothing and
    // leaves `points` as it was.
    if (!r.has(offset, count * 4))
        return false;
    points.resize(count);
    for (size_t i = 0; i < count; ++i)
        points[i] = {double(r.s16(offset + 4 * i)), double(r.s16(offset + 4 * i + 2))};
    return true;
}

// The rectangle fields bottom, right, top, left at `offset`.
struct Box {
    double left, top, right, bottom;
};
// Words at `offset` of 40, 30, 20, 10 give left 10, top 20, right 30, bottom 40. The sides are not
// sorted.
Box boxAt(const RecordView& r, size_t offset) {
    return {double(r.s16(offset + 6)), double(r.s16(offset + 4)), double(r.s16(offset + 2)),
            double(r.s16(offset))};
}

// Records the extent of what is drawn, for plain metafiles without a window extent.
class BoundsCanvas : public MetafileCanvas {
public:
    // Takes the points after the style's transform, so the extent is in canvas coordinates. The
    // pen's width is not added.
    void drawPath(const MetafilePath& path, const MetafileStyle& style, bool, bool) override {
        for (const auto& e : path.elements)
            if (e.kind != MetafilePath::Kind::Close)
                add(style.transform.map(e.point));
    }
    // Text counts with its reference point alone; the size of its glyphs is not measured.
    double drawText(const MetafileText& text, const MetafileStyle& style) override {
        add(style.transform.map(text.reference));
        return 0;
    }
    void drawBitmap(const Picture&, const MetafileRect&, const MetafileRect& target,
                    const MetafileStyle& style, uint32_t) override {
        addRect(target, style.transform);
    }
    void fillRect(const MetafileRect& target, const MetafileStyle& style, uint32_t) override {
        addRect(target, style.transform);
    }
    // Clipping is ignored while measuring, so a shape counts in full even where a clip would hide
    // part of it.
    void intersectClip(const MetafilePath&, const MetafileTransform&) override {}
    void excludeClip(const MetafilePath&, const MetafileTransform&) override {}
    void resetClip() override {}
    void save() override {}
    void restore() override {}

    // The extent is measured from the origin, so there is no left or top. Starting at 0 means a
    // drawing wholly at negative coordinates yields an empty extent.
    double right = 0, bottom = 0;

private:
    // An infinite coordinate would stay the maximum for good, so each axis drops its own
    // non-finite values and keeps the other axis.
    void add(MetafilePoint p) {
        if (std::isfinite(p.x))
            right = std::max(right, p.x);
        if (std::isfinite(p.y))
            bottom = std::max(bottom, p.y);
    }
    // Opposite corners are both added because a negative width or height puts the greater
    // coordinate at the first one.
    void addRect(const MetafileRect& r, const MetafileTransform& t) {
        add(t.map({r.x, r.y}));
        add(t.map({r.x + r.width, r.y + r.height}));
    }
};

// Translates the file's records into calls on a DevicePlayer, which holds the drawing state and
// the object table. `play` sets the mapping, walks the records with forEachRecord and sends each
// through the handler table. Handlers check the record's length before they act, and one that is
// too short is left out while the playing goes on.
class WmfPlayer {
public:
    WmfPlayer(const RecordView& file, DevicePlayer& player) : file_(file), player_(player) {}

    // `windowWidth` and `windowHeight` may be negative, which mirrors the picture. With a
    // placeable box from 100 to 1100 and a canvas 500 wide, x = 600 lands at (600 - 100) * 500 /
    // 1000 = 250. The file's own window records can still change origin and extent during the
    // playing.
    void play(const WmfLayout& layout, double windowWidth, double windowHeight, int width,
              int height) {
        player_.setMapMode(kMapAnisotropic);
        player_.setWindowOrg(layout.placeable ? layout.box[0] : 0,
                             layout.placeable ? layout.box[1] : 0);
        player_.setWindowExt(windowWidth, windowHeight);
        player_.setViewportOrg(0, 0);
        player_.setViewportExt(width, height);
        // The window maps onto the whole canvas; the file's own map mode and viewport
        // records do not move it from there.
        player_.lockViewport(true);
        uint64_t played = 0;
        // The visitor returns true each time, so `complete` is false just when no end record was
        // reached. The end record itself is not in `played`.
        const bool complete =
            forEachRecord(file_, layout.recordsAt, [&](uint16_t function, const RecordView& r) {
                // Counted before the record is played, and for skipped functions too, so the
                // budget covers the whole walk.
                player_.budget().countRecord();
                ++played;
                playRecord(function, r);
                return true;
            });
        if (!complete)
            checkCutShort(file_, played, layout.declaredBytes);
    }

private:
    // What a record function does, by its low byte (the high byte holds its parameter count):
    // a member of this player, or none for the records it skips.
    using RecordHandler = void (WmfPlayer::*)(uint16_t function, const RecordView& r);

    void playRecord(uint16_t function, const RecordView& r) {
        // Escapes, palettes, regions and everything else: skipped.
        if (const RecordHandler handler = handlerOf(function))
            (this->*handler)(function, r);
    }

    // The table is built at the first call and shared by all players. Entries that nothing sets
    // are null from `t{}`, which playRecord takes as "skip".
    static RecordHandler handlerOf(uint16_t function) {
        static const std::array<RecordHandler, 256> table = [] {
            std::array<RecordHandler, 256> t{};
            const auto set = [&t](uint16_t function, RecordHandler handler) {
                // The high byte is dropped here and at the lookup alike, so function codes that
                // differ only there share one handler. A later `set` with the same low byte would
                // replace the earlier one.
                t[function & 0xFF] = handler;
            };
            set(kMetaSaveDC, &WmfPlayer::playAction<&DevicePlayer::saveDC>);
            set(kMetaRestoreDC, &WmfPlayer::restoreDC);
            set(kMetaSetBkMode, &WmfPlayer::setBkMode);
            // kMetaSetMapMode: none, the window always maps onto the canvas.
            set(kMetaSetRop2, &WmfPlayer::setRop2);
            set(kMetaSetPolyFillMode, &WmfPlayer::setPolyFillMode);
            set(kMetaSetTextAlign, &WmfPlayer::setTextAlign);
            set(kMetaSetBkColor, &WmfPlayer::setBkColor);
            set(kMetaSetTextColor, &WmfPlayer::setTextColor);
            set(kMetaSetWindowOrg, &WmfPlayer::playPair<&DevicePlayer::setWindowOrg>);
            set(kMetaSetWindowExt, &WmfPlayer::playPair<&DevicePlayer::setWindowExt>);
            // kMetaSetViewportOrg, kMetaSetViewportExt: none, the viewport is the canvas.
            set(kMetaIntersectClipRect, &WmfPlayer::playBox<&DevicePlayer::intersectClipRect>);
            set(kMetaExcludeClipRect, &WmfPlayer::playBox<&DevicePlayer::excludeClipRect>);
            set(kMetaSelectObject, &WmfPlayer::playIndex<&DevicePlayer::selectObject>);
            set(kMetaDeleteObject, &WmfPlayer::playIndex<&DevicePlayer::deleteObject>);
            set(kMetaCreatePenIndirect, &WmfPlayer::createPenIndirect);
            set(kMetaCreateBrushIndirect, &WmfPlayer::createBrushIndirect);
            set(kMetaCreateFontIndirect, &WmfPlayer::playRecordOnly<&WmfPlayer::createFont>);
            set(kMetaDIBCreatePatternBrush, &WmfPlayer::createDIBPatternBrush);
            set(kMetaCreatePatternBrush, &WmfPlayer::createPatternBrush);
            set(kMetaCreatePalette, &WmfPlayer::createOtherObject);
            set(kMetaCreateRegion, &WmfPlayer::createOtherObject);
            set(kMetaLineTo, &WmfPlayer::playPoint<&DevicePlayer::lineTo>);
            set(kMetaMoveTo, &WmfPlayer::playPoint<&DevicePlayer::moveTo>);
            set(kMetaPolygon, &WmfPlayer::playPoints<true>);
            set(kMetaPolyline, &WmfPlayer::playPoints<false>);
            set(kMetaPolyPolygon, &WmfPlayer::playRecordOnly<&WmfPlayer::polyPolygon>);
            set(kMetaEllipse, &WmfPlayer::playBox<&DevicePlayer::ellipse>);
            set(kMetaRectangle, &WmfPlayer::playBox<&DevicePlayer::rectangle>);
            set(kMetaRoundRect, &WmfPlayer::roundRect);
            set(kMetaArc, &WmfPlayer::playArc<ArcKind::Arc>);
            set(kMetaPie, &WmfPlayer::playArc<ArcKind::Pie>);
            set(kMetaChord, &WmfPlayer::playArc<ArcKind::Chord>);
            set(kMetaTextOut, &WmfPlayer::playRecordOnly<&WmfPlayer::textOut>);
            set(kMetaExtTextOut, &WmfPlayer::playRecordOnly<&WmfPlayer::extTextOut>);
            set(kMetaPatBlt, &WmfPlayer::patBlt);
            // One handler serves all four because their fixed fields agree; `blt` tells them apart
            // by the function code it is given.
            for (uint16_t function :
                 {kMetaBitBlt, kMetaStretchBlt, kMetaDIBBitBlt, kMetaDIBStretchBlt})
                set(function, &WmfPlayer::blt);
            set(kMetaSetDIBToDev, &WmfPlayer::playRecordOnly<&WmfPlayer::setDIBToDevice>);
            set(kMetaStretchDIB, &WmfPlayer::playRecordOnly<&WmfPlayer::stretchDIB>);
            return t;
        }();
        return table[function & 0xFF];
    }

    // ---- the handlers of the record functions that share a layout ----

    template <void (DevicePlayer::*Do)()> void playAction(uint16_t, const RecordView&) {
        (player_.*Do)();
    }

    // A point stored y first.
    template <void (DevicePlayer::*Set)(double, double)>
    void playPair(uint16_t, const RecordView& r) {
        // Parameters start at byte 6, after the four-byte length and the two-byte function code.
        if (r.has(6, 4)) {
            MetafilePoint p = pointYX(r, 6);
            (player_.*Set)(p.x, p.y);
        }
    }

    template <void (DevicePlayer::*Go)(MetafilePoint)>
    void playPoint(uint16_t, const RecordView& r) {
        if (r.has(6, 4))
            (player_.*Go)(pointYX(r, 6));
    }

    // A rectangle stored bottom first.
    template <void (DevicePlayer::*Draw)(double, double, double, double)>
    void playBox(uint16_t, const RecordView& r) {
        if (r.has(6, 8)) {
            Box b = boxAt(r, 6);
            (player_.*Draw)(b.left, b.top, b.right, b.bottom);
        }
    }

    // The index refers to the slots that `create` fills, so it is right only if every earlier
    // creation and deletion was played in order.
    template <void (DevicePlayer::*Use)(uint32_t)> void playIndex(uint16_t, const RecordView& r) {
        if (r.has(6, 2))
            (player_.*Use)(r.u16(6));
    }

    template <void (WmfPlayer::*Play)(const RecordView&)>
    void playRecordOnly(uint16_t, const RecordView& r) {
        (this->*Play)(r);
    }

    template <bool Polygon> void playPoints(uint16_t, const RecordView& r) {
        std::vector<MetafilePoint> points;
        // The count is at 6 and the points start at 8, so three points need 20 bytes. A negative
        // count is taken as 0, since the cast to size_t would otherwise make it huge.
        if (r.has(6, 2) && readPoints(r, 8, size_t(std::max<int>(0, r.s16(6))), points)) {
            if (Polygon)
                player_.polygon(points);
            else
                player_.polyline(points, false);
        }
    }

    // The record holds the arguments in reverse: end point at 6, start point at 10, rectangle at
    // 14. They are handed on as rectangle, start, end.
    template <ArcKind Kind> void playArc(uint16_t, const RecordView& r) {
        if (r.has(6, 16)) {
            Box b = boxAt(r, 14);
            player_.arc(Kind, b.left, b.top, b.right, b.bottom, pointYX(r, 10), pointYX(r, 6));
        }
    }

    // ---- the handlers of single record functions ----

    void restoreDC(uint16_t, const RecordView& r) {
        // Read as signed because GDI takes a negative value as relative to the current state, -1
        // being the one saved last.
        if (r.has(6, 2))
            player_.restoreDC(r.s16(6));
    }

    // The device state's settings from the record's one value.
    void setBkMode(uint16_t, const RecordView& r) {
        if (r.has(6, 2))
            player_.state().style.opaqueBackground = r.u16(6) == 2;
    }

    void setRop2(uint16_t, const RecordView& r) {
        // GDI's binary raster operations run from 1 to 16; another value leaves the current mode
        // in force.
        if (r.has(6, 2) && r.u16(6) >= 1 && r.u16(6) <= 16)
            player_.state().style.rop2 = r.u16(6);
    }

    void setPolyFillMode(uint16_t, const RecordView& r) {
        if (r.has(6, 2))
            player_.state().style.windingFill = r.u16(6) == 2;
    }

    void setTextAlign(uint16_t, const RecordView& r) {
        if (r.has(6, 2))
            player_.state().textAlign = r.u16(6);
    }

    void setBkColor(uint16_t, const RecordView& r) {
        // The top byte of a stored colour is not part of its red, green and blue, so it is masked
        // off before the colour is compared or drawn.
        if (r.has(6, 4))
            player_.state().style.backgroundColor = r.u32(6) & 0xFFFFFF;
    }

    void setTextColor(uint16_t, const RecordView& r) {
        if (r.has(6, 4))
            player_.state().style.textColor = r.u32(6) & 0xFFFFFF;
    }

    void createPenIndirect(uint16_t, const RecordView& r) {
        if (!r.has(6, 10))
            return;
        GdiObject o;
        o.kind = ObjectKind::Pen;
        // Indexed by the style number from the record, so the order must stay as it is.
        static const MetafilePenStyle kStyles[] = {
            MetafilePenStyle::Solid,      MetafilePenStyle::Dash,       MetafilePenStyle::Dot,
            MetafilePenStyle::DashDot,    MetafilePenStyle::DashDotDot, MetafilePenStyle::Null,
            MetafilePenStyle::InsideFrame};
        const uint16_t style = r.u16(6);
        // One word carries three settings: style in the low four bits, cap in bits 8 to 11, join
        // in bits 12 to 15. For example 0x2101 gives Dash, Square and Miter. Styles from 7 on
        // become Solid.
        o.pen.style = (style & 0x0F) < 7 ? kStyles[style & 0x0F] : MetafilePenStyle::Solid;
        o.pen.cap = (style & 0x0F00) == 0x0100   ? MetafileLineCap::Square
                    : (style & 0x0F00) == 0x0200 ? MetafileLineCap::Flat
                                                 : MetafileLineCap::Round;
        o.pen.join = (style & 0xF000) == 0x1000   ? MetafileLineJoin::Bevel
                     : (style & 0xF000) == 0x2000 ? MetafileLineJoin::Miter
                                                  : MetafileLineJoin::Round;
        // The width is the x of a stored point; its y at byte 10 is not used. Widening to int
        // first lets even -32768 have an absolute value.
        o.pen.width = std::abs(int(r.s16(8)));
        o.pen.color = r.u32(12) & 0xFFFFFF;
        create(o);
    }

    // The colour is set whatever the style. A style other than 1 or 2, or a hatch number above 5,
    // keeps the brush style a new GdiObject starts with.
    void createBrushIndirect(uint16_t, const RecordView& r) {
        if (!r.has(6, 8))
            return;
        GdiObject o;
        o.kind = ObjectKind::Brush;
        const uint16_t style = r.u16(6);
        o.brush.color = r.u32(8) & 0xFFFFFF;
        if (style == 1)
            o.brush.style = MetafileBrushStyle::Null;
        else if (style == 2 && r.u16(12) <= 5) {
            o.brush.style = MetafileBrushStyle::Hatched;
            o.brush.hatch = r.u16(12);
        }
        create(o);
    }

    // The pattern is reduced to its average colour. Mid grey stands in when the bitmap is absent
    // or cannot be decoded, and the brush is created even then, so that later objects keep their
    // numbers.
    void createDIBPatternBrush(uint16_t, const RecordView& r) {
        GdiObject o;
        o.kind = ObjectKind::Brush;
        o.brush.color = rgbColor(128, 128, 128);
        Picture pattern;
        if (r.has(6, 4) && r.u16(6) != 3 && r.size() > 10 &&
            decodeRecordBitmap(r.sub(10, r.size() - 10), {}, player_, r.u16(8) == 1, pattern))
            o.brush.color = averageColor(pattern);
        create(o);
    }

    // The bitmap is not read; a grey brush takes the slot that later records count on.
    void createPatternBrush(uint16_t, const RecordView&) {
        GdiObject o;
        o.kind = ObjectKind::Brush;
        o.brush.color = rgbColor(128, 128, 128);
        create(o);
    }

    // Palettes and regions take their place in the object table and draw nothing.
    void createOtherObject(uint16_t, const RecordView&) {
        GdiObject o;
        o.kind = ObjectKind::Other;
        create(o);
    }

    // The corner's height is at 6 and its width at 8, so they are swapped back for the call; the
    // rectangle follows at 10.
    void roundRect(uint16_t, const RecordView& r) {
        if (r.has(6, 12)) {
            Box b = boxAt(r, 10);
            player_.roundRect(b.left, b.top, b.right, b.bottom, r.s16(8), r.s16(6));
        }
    }

    // After the raster operation at 6 come height, width, y and x, the reverse of the rectangle's
    // order.
    void patBlt(uint16_t, const RecordView& r) {
        if (r.has(6, 12))
            player_.patternBlt(
                {double(r.s16(16)), double(r.s16(14)), double(r.s16(12)), double(r.s16(10))},
                r.u32(6));
    }

    // Creation records name no index: an object's number is the lowest slot free at that moment.
    // After three creations fill 0, 1 and 2 and slot 1 is deleted, the next object becomes 1.
    // Leaving a creation out would therefore make later selections pick the wrong object. With no
    // slot free the object is dropped.
    void create(const GdiObject& object) {
        const uint32_t slot = player_.lowestFreeSlot();
        if (slot != DevicePlayer::kNoSlot)
            player_.createObject(slot, object);
    }

    void createFont(const RecordView& r) {
        if (!r.has(6, 18))
            return;
        GdiObject o;
        o.kind = ObjectKind::Font;
        o.font.height = r.s16(6);
        o.font.width = r.s16(8);
        o.font.escapement = r.s16(10);
        o.font.weight = r.s16(14);
        o.font.italic = r.u8(16) != 0;
        o.font.underline = r.u8(17) != 0;
        o.font.strikeOut = r.u8(18) != 0;
        // The face name is optional and takes at most 32 bytes; a record that ends at byte 24
        // gives a font without a name.
        if (r.size() > 24)
            o.font.faceName = toUtf8(fromAnsi(r, 24, std::min<size_t>(32, r.size() - 24)));
        create(o);
    }

    void polyPolygon(const RecordView& r) {
        if (!r.has(6, 2))
            return;
        const size_t count = r.u16(6);
        // The table of point counts must fit before `polygons` is allocated with `count` entries.
        if (!r.has(8, count * 2))
            return;
        // All counts come first, then all points in one run. Two polygons of 4 and 3 points have
        // counts at 8 and 10 and points from 12 and from 28, ending at 40.
        size_t at = 8 + count * 2;
        std::vector<std::vector<MetafilePoint>> polygons(count);
        for (size_t i = 0; i < count; ++i) {
            const size_t n = r.u16(8 + 2 * i);
            // If one polygon does not fit, nothing of the record is drawn, not even the polygons
            // already read.
            if (!readPoints(r, at, n, polygons[i]))
                return;
            at += n * 4;
        }
        player_.polyPolygon(polygons);
    }

    void textOut(const RecordView& r) {
        if (!r.has(6, 2))
            return;
        const size_t count = r.u16(6);
        // The string is padded to an even length and the reference point follows it: 5 characters
        // fill 8 to 12, and the point starts at 14.
        const size_t after = 8 + ((count + 1) & ~size_t(1));
        if (!r.has(8, count) || !r.has(after, 4))
            return;
        MetafileText text;
        text.text = fromAnsi(r, 8, count);
        text.reference = pointYX(r, after);
        player_.text(std::move(text));
    }

    void extTextOut(const RecordView& r) {
        if (!r.has(6, 8))
            return;
        MetafileText text;
        text.reference = pointYX(r, 6);
        const size_t count = r.u16(10);
        const uint16_t options = r.u16(12);
        size_t at = 14;
        if (options & 0x06) { // ETO_OPAQUE or ETO_CLIPPED bring a rectangle
            if (!r.has(at, 8))
                return;
            // This rectangle is stored left first, so boxAt does not fit. It is kept as position
            // and size: left 10 and right 60 become x 10 and width 50.
            const double l = r.s16(at), t = r.s16(at + 2);
            text.box = {l, t, r.s16(at + 4) - l, r.s16(at + 6) - t};
            text.opaqueBox = (options & 0x02) != 0;
            text.clipToBox = (options & 0x04) != 0;
            at += 8;
        }
        if (!r.has(at, count))
            return;
        text.text = fromAnsi(r, at, count);
        // The spacing array starts at the next even byte after the string. Without a rectangle, 3
        // characters at 14 put it at 18.
        const size_t dxAt = at + ((count + 1) & ~size_t(1));
        // Spacings are stored per byte of the string, so they are used only when the converted
        // text has as many units as the string had bytes. Otherwise `advances` stays empty and the
        // text is still drawn.
        if (text.text.size() == count && r.has(dxAt, count * 2))
            for (size_t i = 0; i < count; ++i)
                text.advances.push_back(r.s16(dxAt + 2 * i));
        player_.text(std::move(text));
    }

    void blt(uint16_t function, const RecordView& r) {
        const bool stretch = (function & 0xFF) == (kMetaStretchBlt & 0xFF) ||
                             (function & 0xFF) == (kMetaDIBStretchBlt & 0xFF);
        const bool dib = (function & 0xFF) == (kMetaDIBBitBlt & 0xFF) ||
                         (function & 0xFF) == (kMetaDIBStretchBlt & 0xFF);
        // Without a bitmap the record is its fixed words plus one reserved word.
        const size_t fixedWithout = stretch ? 28 : 24;
        const uint32_t rop = r.u32(6);
        // Tested before the kind of bitmap, because the form without one is the same for all four
        // functions and just fills the target by the raster operation.
        if (r.size() <= fixedWithout) {
            if (!r.has(0, fixedWithout))
                return;
            // The reserved word sits between the source fields and the target's, so the target
            // starts two bytes later than in the form with a bitmap below: at 16 rather than 14,
            // or at 20 rather than 18 when stretching.
            const size_t d = stretch ? 20 : 16;
            player_.patternBlt({double(r.s16(d + 6)), double(r.s16(d + 4)), double(r.s16(d + 2)),
                                double(r.s16(d))},
                               rop);
            return;
        }
        // Old device-dependent bitmaps (BITBLT, STRETCHBLT with a bitmap) are not played.
        if (!dib)
            return;
        // The bitmap follows the target fields directly. The size test above has already ensured
        // that bytes remain after this position.
        const size_t dibAt = stretch ? 26 : 22;
        Picture bitmap;
        if (!decodeRecordBitmap(r.sub(dibAt, r.size() - dibAt), {}, player_, false, bitmap))
            return;
        MetafileRect source, target;
        if (stretch) {
            source = {double(r.s16(16)), double(r.s16(14)), double(r.s16(12)), double(r.s16(10))};
            target = {double(r.s16(24)), double(r.s16(22)), double(r.s16(20)), double(r.s16(18))};
        } else {
            target = {double(r.s16(20)), double(r.s16(18)), double(r.s16(16)), double(r.s16(14))};
            // Without stretching the record has no source size, so the source takes the target's
            // and only its position is read.
            source = {double(r.s16(12)), double(r.s16(10)), target.width, target.height};
        }
        player_.bitmap(bitmap, source, target, rop);
    }

    void stretchDIB(const RecordView& r) {
        if (!r.has(0, 28) || r.size() <= 28)
            return;
        RecordView info = r.sub(28, r.size() - 28);
        Picture bitmap;
        if (!decodeRecordBitmap(info, {}, player_, r.u16(10) == 1, bitmap))
            return;
        MetafileRect source{double(r.s16(18)), double(r.s16(16)), double(r.s16(14)),
                            double(r.s16(12))};
        // The record counts a bottom-up bitmap's source y from the lower edge, whereas `source`
        // counts from the top. In a bitmap 100 high, y 10 with height 30 becomes 100 - 10 - 30 =
        // 60.
        if (isBottomUp(info))
            source.y = bitmap.height() - source.y - source.height;
        const MetafileRect target{double(r.s16(26)), double(r.s16(24)), double(r.s16(22)),
                                  double(r.s16(20))};
        player_.bitmap(bitmap, source, target, r.u32(6));
    }

    void setDIBToDevice(const RecordView& r) {
        if (!r.has(0, 24) || r.size() <= 24)
            return;
        RecordView info = r.sub(24, r.size() - 24);
        Picture bitmap;
        if (!decodeRecordBitmap(info, {}, player_, r.u16(6) == 1, bitmap))
            return;
        // One size serves source and target, since this record does not scale. It carries no
        // raster operation either, so a plain copy is passed.
        const double w = r.s16(18), h = r.s16(16);
        MetafileRect source{double(r.s16(14)), double(r.s16(12)), w, h};
        if (isBottomUp(info))
            source.y = bitmap.height() - source.y - source.height;
        player_.bitmap(bitmap, source, {double(r.s16(22)), double(r.s16(20)), w, h},
                       kRopSourceCopy);
    }

    // Both are references, so the file view and the device player must outlive this object.
    const RecordView& file_;
    DevicePlayer& player_;
};

// The range is checked before rounding because converting a value too large for int would be
// undefined. Zero passes; callers hand in sizes that are not negative.
int checkedSide(double pixels) {
    if (!std::isfinite(pixels) || pixels > kMaxMetafileSide)
        throw PictureFileError("Metafile picture size too large");
    return int(std::lround(pixels));
}

// The window of a plain metafile: its first SETWINDOWEXT, or else what its drawing covers
// with logical units as pixels.
MetafilePoint plainWindow(const RecordView& file, const WmfLayout& layout,
                          const MetafilePlayOptions& options) {
    MetafilePoint extent{0, 0};
    // Kept apart from `extent` so that a window stated as 0 by 0 is taken as given and does not
    // start the measuring.
    bool found = false;
    // Returning false stops the walk at the first usable window record; one too short to hold its
    // point is passed over.
    forEachRecord(file, layout.recordsAt, [&](uint16_t function, const RecordView& r) {
        if ((function & 0xFF) == (kMetaSetWindowExt & 0xFF) && r.has(6, 4)) {
            extent = pointYX(r, 6);
            found = true;
            return false;
        }
        return true;
    });
    // A negative extent mirrors an axis but is still a size. The sign is not lost for drawing, as
    // the record itself is played again later.
    if (found)
        return {std::fabs(extent.x), std::fabs(extent.y)};
    // A trial run on its own DevicePlayer, so the caller's drawing state is untouched. A window of
    // 1 by 1 on a canvas of 1 by 1 makes one logical unit one pixel.
    BoundsCanvas bounds;
    DevicePlayer player(bounds, options);
    WmfPlayer(file, player).play(layout, 1, 1, 1, 1);
    // Rounded up so that a partly covered last pixel belongs to the picture: 99.2 gives 100.
    return {std::ceil(bounds.right), std::ceil(bounds.bottom)};
}

} // namespace

MetafileInfo windowsInfo(RecordView file, const MetafilePlayOptions& options) {
    const WmfLayout layout = readLayout(file);
    MetafileInfo info;
    if (layout.placeable) {
        info.kind = MetafileKind::Placeable;
        if (layout.unitsPerInch == 0)
            throw PictureFileError("Placeable metafile without units per inch");
        // Pixels per logical unit. A box 2880 units wide at 1440 units per inch is 2 inches, which
        // at 96 dpi gives 192 pixels. A display resolution below 1 counts as 1.
        const double scale = double(std::max(1, options.displayDpi)) / layout.unitsPerInch;
        // A box whose sides are stored in reverse still gives a positive size; playWindows keeps
        // the sign to mirror the drawing.
        info.width = checkedSide(std::fabs(double(layout.box[2]) - layout.box[0]) * scale);
        info.height = checkedSide(std::fabs(double(layout.box[3]) - layout.box[1]) * scale);
    } else {
        info.kind = MetafileKind::Plain;
        MetafilePoint window = plainWindow(file, layout, options);
        info.width = checkedSide(window.x);
        info.height = checkedSide(window.y);
    }
    return info;
}

void playWindows(RecordView file, DevicePlayer& player, int width, int height) {
    const WmfLayout layout = readLayout(file);
    MetafilePoint window;
    if (layout.placeable) {
        window = {double(layout.box[2]) - layout.box[0], double(layout.box[3]) - layout.box[1]};
    } else {
        window = plainWindow(file, layout, player.options());
    }
    // The mapping divides by the window's extent, so with an empty window nothing is drawn.
    if (window.x == 0 || window.y == 0)
        return;
    WmfPlayer(file, player).play(layout, window.x, window.y, width, height);
}

} // namespace kapturix::files::metafile
