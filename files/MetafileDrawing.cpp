// The device context's drawing: lines, shapes, text, paths and clipping.
#include "files/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kapturix::files::metafile {
namespace {

// Turns shapes, text, bitmaps and clip areas into calls on the canvas. Shapes are built as paths
// in logical units and go through emit(), which either draws them at once in the current style or,
// after beginPath(), appends them to path_ in canvas pixels. paintPath() and selectClipPath()
// later use up that stored path. Text, bitmaps and pattern fills are ignored while a path is open.
// state_.current is the position that lines, curves and text can start from and move, and drawing
// is counted in budget_ before the canvas does it.
constexpr double kPi = 3.14159265358979323846;

// Control point distance of a quarter circle as a cubic Bézier.
constexpr double kKappa = 0.5522847498307936;

// The edges are not sorted: swapping one pair gives the same area traced the other way round,
// which matters to winding fills when several rectangles share a path.
MetafilePath rectanglePath(double left, double top, double right, double bottom) {
    MetafilePath path;
    path.moveTo({left, top});
    path.lineTo({right, top});
    path.lineTo({right, bottom});
    path.lineTo({left, bottom});
    path.close();
    return path;
}

} // namespace

// ---- shapes -----------------------------------------------------------------------------

void DevicePlayer::countDrawing(const MetafilePath& path, const MetafileTransform& toCanvas,
                                bool stroke, bool fill, double penWidth) {
    // The bounds start inside out, so a path without points ends with a width and height of 0
    // after the clamping below.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const auto& e : path.elements) {
        // A Close element carries a default point of (0, 0), which would stretch the bounds to the
        // origin.
        if (e.kind == MetafilePath::Kind::Close)
            continue;
        const MetafilePoint p = toCanvas.map(e.point);
        // Control points are included. A Bézier curve stays within the hull of its points, so the
        // box may be too large but never too small. A NaN coordinate loses the comparison and
        // leaves the bound as it was.
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Within the canvas (NaN sides count as nothing).
    const double width = std::max(0.0, std::min(right, double(canvasWidth_)) - std::max(left, 0.0));
    const double height =
        std::max(0.0, std::min(bottom, double(canvasHeight_)) - std::max(top, 0.0));
    // Starting at 1 gives shapes outside the canvas a cost too. A 10 × 20 box, filled and stroked
    // with a pen 3 wide, counts 1 + 200 + 30 × 3 = 291.
    double pixels = 1;
    if (fill)
        pixels += width * height;
    if (stroke)
        pixels += (width + height) * std::max(1.0, std::isfinite(penWidth) ? penWidth : 1.0);
    budget_.countDrawnPixels(pixels);
}

// Two opposite corners are enough for the bounds, and a negative width or height needs no special
// case because the bounds take the minimum and maximum.
void DevicePlayer::countDrawing(const MetafileRect& target, const MetafileTransform& toCanvas) {
    MetafilePath box;
    box.moveTo({target.x, target.y});
    box.lineTo({target.x + target.width, target.y + target.height});
    countDrawing(box, toCanvas, false, true, 0);
}

void DevicePlayer::emit(const MetafilePath& logical, bool stroke, bool fill) {
    if (logical.empty())
        return;
    // In an open path only the geometry is kept; `stroke` and `fill` are dropped, because
    // paintPath() decides them for the whole path.
    if (pathOpen_) {
        appendToPath(logical);
        return;
    }
    const MetafileStyle style = currentStyle();
    stroke = stroke && style.pen.style != MetafilePenStyle::Null;
    fill = fill && style.brush.style != MetafileBrushStyle::Null;
    if (stroke || fill) {
        // The root of the determinant is the mean scale of the transform: doubling both axes gives
        // determinant 4 and factor 2, so a pen of 3 units counts as 6 pixels.
        countDrawing(logical, style.transform, stroke, fill,
                     style.pen.width * std::sqrt(std::fabs(style.transform.determinant())));
        canvas_.drawPath(logical, style, stroke, fill);
    }
}

// Points are mapped as they arrive, so a transform changed later in the same path does not move
// the figures already recorded.
void DevicePlayer::appendToPath(const MetafilePath& logical) {
    const MetafileTransform t = logicalToCanvas();
    for (const auto& e : logical.elements) {
        if (e.kind == MetafilePath::Kind::Close) {
            path_.close();
            figureOpen_ = false;
            continue;
        }
        MetafilePoint p = t.map(e.point);
        if (e.kind == MetafilePath::Kind::MoveTo)
            figureOpen_ = true;
        else if (!figureOpen_) {
            // A line or curve that starts a figure starts at the current position.
            path_.moveTo(t.map(state_.current));
            // Callers must change state_.current only after appending, since the old position is
            // what starts the figure here.
            figureOpen_ = true;
        }
        path_.elements.push_back({e.kind, p});
    }
}

void DevicePlayer::moveTo(MetafilePoint p) {
    state_.current = p;
    if (pathOpen_) {
        path_.moveTo(logicalToCanvas().map(p));
        figureOpen_ = true;
    }
}

void DevicePlayer::lineTo(MetafilePoint p) {
    MetafilePath path;
    if (pathOpen_) {
        // No MoveTo here: it would split the open figure, and a later close would return to the
        // wrong point.
        path.lineTo(p);
        appendToPath(path);
    } else {
        path.moveTo(state_.current);
        path.lineTo(p);
        emit(path, true, false);
    }
    state_.current = p;
}

// Only the `fromCurrent` form moves the current position; the other form neither reads nor changes
// it.
void DevicePlayer::polyline(const std::vector<MetafilePoint>& points, bool fromCurrent) {
    if (points.empty())
        return;
    MetafilePath path;
    size_t first = 0;
    if (fromCurrent) {
        if (!pathOpen_)
            path.moveTo(state_.current);
    } else {
        path.moveTo(points[0]);
        first = 1;
    }
    for (size_t i = first; i < points.size(); ++i)
        path.lineTo(points[i]);
    emit(path, true, false);
    if (fromCurrent)
        state_.current = points.back();
}

void DevicePlayer::polyBezier(const std::vector<MetafilePoint>& points, bool fromCurrent) {
    MetafilePath path;
    size_t i = 0;
    if (fromCurrent) {
        if (!pathOpen_)
            path.moveTo(state_.current);
    } else {
        if (points.empty())
            return;
        path.moveTo(points[0]);
        i = 1;
    }
    // One or two points left over after the last full triple are ignored.
    for (; i + 3 <= points.size(); i += 3)
        path.curveTo(points[i], points[i + 1], points[i + 2]);
    emit(path, true, false);
    // The last point used becomes the current position, not the last one given: with 8 points two
    // curves are drawn and the index is 8 / 3 * 3 - 1 = 5.
    if (fromCurrent && points.size() >= 3)
        state_.current = points[(points.size() / 3) * 3 - 1];
}

void DevicePlayer::polygon(const std::vector<MetafilePoint>& points) {
    if (points.size() < 2)
        return;
    MetafilePath path;
    path.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.close();
    emit(path, true, true);
}

// All polygons share one path, so the fill mode decides about overlaps and holes; drawn one by
// one, an inner polygon would be filled over the outer one.
void DevicePlayer::polyPolygon(const std::vector<std::vector<MetafilePoint>>& polygons) {
    MetafilePath path;
    for (const auto& points : polygons) {
        if (points.size() < 2)
            continue;
        path.moveTo(points[0]);
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        path.close();
    }
    emit(path, true, true);
}

void DevicePlayer::polyPolyline(const std::vector<std::vector<MetafilePoint>>& lines) {
    MetafilePath path;
    for (const auto& points : lines) {
        if (points.empty())
            continue;
        path.moveTo(points[0]);
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
    }
    emit(path, true, false);
}

void DevicePlayer::rectangle(double left, double top, double right, double bottom) {
    emit(rectanglePath(left, top, right, bottom), true, true);
}

void DevicePlayer::roundRect(double left, double top, double right, double bottom,
                             double cornerWidth, double cornerHeight) {
    // The corner curves below assume l <= r and t <= b, so swapped edges are sorted first.
    const double l = std::min(left, right), r = std::max(left, right);
    const double t = std::min(top, bottom), b = std::max(top, bottom);
    // The corner sizes are full ellipse diameters, and a radius is at most half the side: a corner
    // width of 30 on a rectangle 10 wide gives min(15, 5) = 5.
    const double rx = std::min(std::fabs(cornerWidth) / 2, (r - l) / 2);
    const double ry = std::min(std::fabs(cornerHeight) / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        rectangle(left, top, right, bottom);
        return;
    }
    const double kx = rx * kKappa, ky = ry * kKappa;
    MetafilePath path;
    path.moveTo({l + rx, t});
    path.lineTo({r - rx, t});
    path.curveTo({r - rx + kx, t}, {r, t + ry - ky}, {r, t + ry});
    path.lineTo({r, b - ry});
    path.curveTo({r, b - ry + ky}, {r - rx + kx, b}, {r - rx, b});
    path.lineTo({l + rx, b});
    path.curveTo({l + rx - kx, b}, {l, b - ry + ky}, {l, b - ry});
    path.lineTo({l, t + ry});
    path.curveTo({l, t + ry - ky}, {l + rx - kx, t}, {l + rx, t});
    path.close();
    emit(path, true, true);
}

// `from` and `sweep` are parameter angles of the ellipse in radians, and a negative sweep runs
// backwards. With `connect` the path gets a line to the arc's start instead of a new figure.
void DevicePlayer::appendArc(MetafilePath& path, double cx, double cy, double rx, double ry,
                             double from, double sweep, bool connect) const {
    // One curve covers at most a quarter turn. The small subtraction keeps a rounding error from
    // making five segments out of a full turn's four.
    const int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / segments;
    // For a quarter turn this is 4/3 × tan(22.5°) = 0.5523, the same as kKappa. A negative step
    // makes k negative, which turns the control points to the other side.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto at = [&](double a) { return MetafilePoint{cx + rx * std::cos(a), cy + ry * std::sin(a)}; };
    if (connect)
        path.lineTo(at(from));
    else
        path.moveTo(at(from));
    double a = from;
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        MetafilePoint p0 = at(a), p3 = at(b);
        MetafilePoint c1{p0.x - k * rx * std::sin(a), p0.y + k * ry * std::cos(a)};
        MetafilePoint c2{p3.x + k * rx * std::sin(b), p3.y - k * ry * std::cos(b)};
        path.curveTo(c1, c2, p3);
        a = b;
    }
}

void DevicePlayer::ellipse(double left, double top, double right, double bottom) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
    if (rx <= 0 || ry <= 0)
        return;
    MetafilePath path;
    appendArc(path, cx, cy, rx, ry, 0, 2 * kPi, false);
    path.close();
    emit(path, true, true);
}

void DevicePlayer::arc(ArcKind kind, double left, double top, double right, double bottom,
                       MetafilePoint start, MetafilePoint end) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
    if (rx <= 0 || ry <= 0)
        return;
    // The arc runs between the points where the radials through `start` and `end` meet the
    // ellipse, counter-clockwise on the device unless the arc direction says otherwise.
    const double from = std::atan2((start.y - cy) * rx, (start.x - cx) * ry);
    const double to = std::atan2((end.y - cy) * rx, (end.x - cx) * ry);
    // With y growing downwards on the device, counter-clockwise is a falling angle.
    const bool mirrored = logicalToDevice().determinant() < 0;
    // The angles are in logical units, so a mapping that mirrors reverses the sense: the default
    // direction falls without mirroring and rises with it.
    const bool falling = state_.clockwiseArcs == mirrored;
    // Whole turns are added until the sign fits the direction: from 0° to 90° falling becomes
    // -270°.
    double sweep = to - from;
    if (falling) {
        while (sweep >= 0)
            sweep -= 2 * kPi;
    } else {
        while (sweep <= 0)
            sweep += 2 * kPi;
    }
    // Coinciding points mean the whole ellipse. Without this, a rounding difference between the
    // two angles could leave a tiny sweep.
    if (std::fabs(start.x - end.x) < 1e-12 && std::fabs(start.y - end.y) < 1e-12)
        sweep = falling ? -2 * kPi : 2 * kPi;

    MetafilePath path;
    switch (kind) {
    case ArcKind::Arc:
        appendArc(path, cx, cy, rx, ry, from, sweep, false);
        emit(path, true, false);
        break;
    case ArcKind::ArcTo:
        // A line from the current position to the arc's start, then the arc; in an open
        // path it continues the figure there.
        if (!pathOpen_)
            path.moveTo(state_.current);
        appendArc(path, cx, cy, rx, ry, from, sweep, true);
        emit(path, true, false);
        // The last element is the end point of the last curve, still in logical units. It is
        // stored after emit(), which may need the old position.
        state_.current = path.elements.back().point;
        break;
    case ArcKind::Chord:
        appendArc(path, cx, cy, rx, ry, from, sweep, false);
        path.close();
        emit(path, true, true);
        break;
    case ArcKind::Pie:
        // Starting at the centre makes the connecting line and the closing line the two radii.
        path.moveTo({cx, cy});
        appendArc(path, cx, cy, rx, ry, from, sweep, true);
        path.close();
        emit(path, true, true);
        break;
    }
}

void DevicePlayer::text(MetafileText text) {
    if (pathOpen_ || text.text.empty())
        return;
    const bool update = (state_.textAlign & kTextAlignUpdateCurrent) != 0;
    if (update)
        text.reference = state_.current;
    text.align = state_.textAlign;
    const MetafileStyle style = currentStyle();
    // Each character counts as a square of the font's height, at most the canvas.
    const double scale = std::sqrt(std::fabs(style.transform.determinant()));
    // A font height of 0 is counted as 16 pixels, whatever the scale.
    const double height = style.font.height == 0 ? 16 : std::fabs(style.font.height) * scale;
    const double canvasArea = double(canvasWidth_) * canvasHeight_;
    // Ten characters of height -12 at scale 2 count 10 × 24 × 24 = 5760 pixels.
    budget_.countDrawnPixels(
        double(text.text.size()) *
        std::min(std::isfinite(height) ? height * height : canvasArea, std::max(1.0, canvasArea)));
    if (text.opaqueBox)
        countDrawing(text.box, style.transform);
    double advance = canvas_.drawText(text, style);
    // A NaN or infinite advance would spoil the current position for everything drawn from it
    // afterwards.
    if (update && std::isfinite(advance))
        state_.current.x += advance;
}

void DevicePlayer::bitmap(const Picture& picture, const MetafileRect& source,
                          const MetafileRect& target, uint32_t rasterOp) {
    if (pathOpen_ || picture.isEmpty())
        return;
    const MetafileStyle style = currentStyle();
    // The area covered on the canvas is counted, not the size of the source bitmap.
    countDrawing(target, style.transform);
    canvas_.drawBitmap(picture, source, target, style, rasterOp);
}

void DevicePlayer::patternBlt(const MetafileRect& target, uint32_t rasterOp) {
    if (pathOpen_)
        return;
    const MetafileStyle style = currentStyle();
    countDrawing(target, style.transform);
    canvas_.fillRect(target, style, rasterOp);
}

// ---- paths ------------------------------------------------------------------------------

void DevicePlayer::beginPath() {
    path_ = {};
    pathOpen_ = true;
    figureOpen_ = false;
}

void DevicePlayer::abortPath() {
    path_ = {};
    pathOpen_ = false;
    figureOpen_ = false;
}

void DevicePlayer::closeFigure() {
    // A figure already closed gets no second Close. The current position stays, so the next line
    // starts a new figure from there.
    if (pathOpen_ && figureOpen_) {
        path_.close();
        figureOpen_ = false;
    }
}

void DevicePlayer::paintPath(bool stroke, bool fill) {
    if (path_.empty())
        return;
    MetafileStyle style = currentStyle();
    // The path is held in canvas pixels; the pen keeps its width in logical units.
    style.pen.width *= std::sqrt(std::fabs(style.transform.determinant()));
    style.transform = {};
    stroke = stroke && style.pen.style != MetafilePenStyle::Null;
    fill = fill && style.brush.style != MetafileBrushStyle::Null;
    if (stroke || fill) {
        countDrawing(path_, {}, stroke, fill, style.pen.width);
        canvas_.drawPath(path_, style, stroke, fill);
    }
    // The path is used up even when a null pen and brush drew nothing.
    abortPath();
}

void DevicePlayer::selectClipPath(uint32_t mode) {
    if (path_.empty())
        return;
    combineClip(path_, {}, mode);
    abortPath();
}

void DevicePlayer::combineClip(const MetafilePath& area, const MetafileTransform& transform,
                               uint32_t mode) {
    switch (mode) {
    case 1: // and
        canvas_.intersectClip(area, transform);
        break;
    case 4: // difference
        canvas_.excludeClip(area, transform);
        break;
    case 5: // copy
        // An intersection can only narrow the clip, so the old one is removed first. An empty area
        // then leaves the drawing unclipped.
        canvas_.resetClip();
        if (!area.empty())
            canvas_.intersectClip(area, transform);
        break;
    default:
        // Or and xor can only widen the clip beyond what a canvas clip can express; the
        // clip is left as it is, so nothing is hidden that should show.
        break;
    }
}

// ---- clipping ---------------------------------------------------------------------------

void DevicePlayer::intersectClipRect(double left, double top, double right, double bottom) {
    // Clip rectangles act on the canvas at once, even while a path is open, and do not become part
    // of that path.
    canvas_.intersectClip(rectanglePath(left, top, right, bottom), logicalToCanvas());
}

void DevicePlayer::excludeClipRect(double left, double top, double right, double bottom) {
    canvas_.excludeClip(rectanglePath(left, top, right, bottom), logicalToCanvas());
}

void DevicePlayer::selectClipRects(const std::vector<MetafileRect>& rects, uint32_t mode) {
    // The rectangles are joined in one path so that the clip is their union; intersecting them one
    // by one would leave only their common part.
    MetafilePath region;
    for (const auto& r : rects) {
        MetafilePath one = rectanglePath(r.x, r.y, r.x + r.width, r.y + r.height);
        region.elements.insert(region.elements.end(), one.elements.begin(), one.elements.end());
    }
    // An empty list means something only for copy, where it removes the clip; in the other modes
    // the clip stays as it is.
    if (region.empty() && mode != 5)
        return;
    // These rectangles are in device units, so the logical mapping is not applied, unlike in
    // intersectClipRect().
    combineClip(region, deviceToCanvas_, mode);
}

} // namespace kapturix::files::metafile
