// The drawing surface that a metafile is played onto, with the pen, brush and font states
// the records select.
#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kapturix::files {

struct MetafilePoint {
    double x = 0;
    double y = 0;
};

/// An affine map: x' = m11·x + m21·y + dx, y' = m12·x + m22·y + dy (the order of the
/// metafile's XFORM).
struct MetafileTransform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    MetafilePoint map(MetafilePoint p) const {
        return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy};
    }
    /// This map followed by `next`.
    MetafileTransform then(const MetafileTransform& next) const {
        return {m11 * next.m11 + m12 * next.m21,         m11 * next.m12 + m12 * next.m22,
                m21 * next.m11 + m22 * next.m21,         m21 * next.m12 + m22 * next.m22,
                dx * next.m11 + dy * next.m21 + next.dx, dx * next.m12 + dy * next.m22 + next.dy};
    }
    double determinant() const { return m11 * m22 - m12 * m21; }
};

/// A rectangle by corner and size; width and height may be negative (mirrored bitmaps).
struct MetafileRect {
    double x = 0, y = 0, width = 0, height = 0;
};

/// Figures of straight lines and cubic Béziers. A curve is three CurveTo elements: two
/// control points and the end point.
struct MetafilePath {
    enum class Kind : uint8_t { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        Kind kind;
        MetafilePoint point;
    };
    std::vector<Element> elements;

    bool empty() const { return elements.empty(); }
    void moveTo(MetafilePoint p) { elements.push_back({Kind::MoveTo, p}); }
    void lineTo(MetafilePoint p) { elements.push_back({Kind::LineTo, p}); }
    void curveTo(MetafilePoint c1, MetafilePoint c2, MetafilePoint end) {
        elements.push_back({Kind::CurveTo, c1});
        elements.push_back({Kind::CurveTo, c2});
        elements.push_back({Kind::CurveTo, end});
    }
    void close() { elements.push_back({Kind::Close, {}}); }
};

enum class MetafilePenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Null, InsideFrame };
enum class MetafileLineCap : uint8_t { Round, Square, Flat };
enum class MetafileLineJoin : uint8_t { Round, Bevel, Miter };

struct MetafilePen {
    MetafilePenStyle style = MetafilePenStyle::Solid;
    /// In logical units, scaled by the style's transform; 0 draws one canvas pixel wide.
    double width = 0;
    Color color = kBlack;
    MetafileLineCap cap = MetafileLineCap::Round;
    MetafileLineJoin join = MetafileLineJoin::Round;
};

enum class MetafileBrushStyle : uint8_t { Solid, Null, Hatched };

/// Bitmap pattern brushes arrive here as solid brushes of a colour taken from the pattern.
struct MetafileBrush {
    MetafileBrushStyle style = MetafileBrushStyle::Solid;
    Color color = kWhite;
    /// For Hatched: 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal,
    /// 4 cross, 5 diagonal cross.
    int hatch = 0;
};

struct MetafileFont {
    /// In logical units: negative is the character height, positive the cell height
    /// (character plus internal leading), 0 a default size.
    double height = 0;
    double width = 0;
    /// Angle of the baseline in tenths of a degree, counter-clockwise.
    int escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string faceName; ///< UTF-8
};

/// Text alignment flags as the records carry them.
enum MetafileTextAlign : uint32_t {
    kTextAlignUpdateCurrent = 0x0001,
    kTextAlignRight = 0x0002,
    kTextAlignCenter = 0x0006,
    kTextAlignHorizontalMask = 0x0006,
    kTextAlignBottom = 0x0008,
    kTextAlignBaseline = 0x0018,
    kTextAlignVerticalMask = 0x0018,
};

/// Everything the drawing records take from the device context at the time they draw.
struct MetafileStyle {
    /// Logical coordinates of the record to canvas pixels.
    MetafileTransform transform;
    MetafilePen pen;
    MetafileBrush brush;
    MetafileFont font;
    Color textColor = kBlack;
    Color backgroundColor = kWhite;
    /// Background of text, hatches and dashes drawn (true) or left (false).
    bool opaqueBackground = true;
    /// Non-zero winding (true) or alternate (even-odd) filling.
    bool windingFill = false;
    /// The binary raster operation of lines and fills (13 = copy the pen).
    int rop2 = 13;
};

struct MetafileText {
    /// The reference point in logical units; the alignment says where it lies on the text.
    MetafilePoint reference;
    std::u16string text;
    /// Advance of each character in logical units; empty to use the font's own advances.
    std::vector<double> advances;
    uint32_t align = 0;
    /// Fill `box` with the background colour first.
    bool opaqueBox = false;
    /// Clip the text to `box`.
    bool clipToBox = false;
    MetafileRect box;
};

/// Raster operations of the bitmap records that the canvases understand; others are drawn
/// as copies.
enum MetafileRasterOp : uint32_t {
    kRopSourceCopy = 0x00CC0020,
    kRopSourcePaint = 0x00EE0086,
    kRopSourceAnd = 0x008800C6,
    kRopSourceInvert = 0x00660046,
    kRopNotSourceCopy = 0x00330008,
    kRopPatternCopy = 0x00F00021,
    kRopPatternInvert = 0x005A0049,
    kRopDestinationInvert = 0x00550009,
    kRopBlackness = 0x00000042,
    kRopWhiteness = 0x00FF0062,
    kRopDestination = 0x00AA0029,
};

/// Receives what a metafile draws. All coordinates are logical units mapped to canvas pixels
/// by the style's (or the given) transform. Clipping nests with save() and restore().
class MetafileCanvas {
public:
    virtual ~MetafileCanvas() = default;

    /// Strokes the path with the pen (unless it is null) and/or fills its closed figures
    /// with the brush.
    virtual void drawPath(const MetafilePath& path, const MetafileStyle& style, bool stroke,
                          bool fill) = 0;
    /// Draws a text run in the style's font and text colour, upright on the canvas (a
    /// mirroring transform does not mirror glyphs). Returns its advance in logical units.
    virtual double drawText(const MetafileText& text, const MetafileStyle& style) = 0;
    /// Draws the `source` rectangle of `bitmap` (pixels, top row 0) over `target`.
    virtual void drawBitmap(const Picture& bitmap, const MetafileRect& source,
                            const MetafileRect& target, const MetafileStyle& style,
                            uint32_t rasterOp) = 0;
    /// A raster operation without a source bitmap over `target` (pattern, black, white,
    /// inversion).
    virtual void fillRect(const MetafileRect& target, const MetafileStyle& style,
                          uint32_t rasterOp) = 0;

    /// Limits later drawing to the inside of `path` (mapped by `transform`) as well.
    virtual void intersectClip(const MetafilePath& path, const MetafileTransform& transform) = 0;
    /// Excludes the inside of `path` from later drawing.
    virtual void excludeClip(const MetafilePath& path, const MetafileTransform& transform) = 0;
    /// Removes all clipping (down to the state of the innermost save()).
    virtual void resetClip() = 0;
    /// Saves the clipping.
    virtual void save() = 0;
    /// Returns to the clipping of the matching save().
    virtual void restore() = 0;
};

/// A canvas that draws nothing (for measuring and fuzzing the players).
class NullMetafileCanvas : public MetafileCanvas {
public:
    void drawPath(const MetafilePath&, const MetafileStyle&, bool, bool) override {}
    double drawText(const MetafileText&, const MetafileStyle&) override { return 0; }
    void drawBitmap(const Picture&, const MetafileRect&, const MetafileRect&, const MetafileStyle&,
                    uint32_t) override {}
    void fillRect(const MetafileRect&, const MetafileStyle&, uint32_t) override {}
    void intersectClip(const MetafilePath&, const MetafileTransform&) override {}
    void excludeClip(const MetafilePath&, const MetafileTransform&) override {}
    void resetClip() override {}
    void save() override {}
    void restore() override {}
};

} // namespace kapturix::files
