// The device context shared by the metafile players, and the public reading functions.
#include "files/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kapturix::files {
namespace metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Control point distance of a quarter circle as a cubic Bézier.
constexpr double kKappa = 0.5522847498307936;

bool finite(const MetafileTransform& t) {
    return std::isfinite(t.m11) && std::isfinite(t.m12) && std::isfinite(t.m21) &&
           std::isfinite(t.m22) && std::isfinite(t.dx) && std::isfinite(t.dy);
}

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

DevicePlayer::DevicePlayer(MetafileCanvas& canvas, const MetafilePlayOptions& options)
    : canvas_(canvas), options_(options) {}

// ---- mapping ----------------------------------------------------------------------------

void DevicePlayer::setMapMode(int mode) {
    if (viewportLocked_ || mode < kMapText || mode > kMapAnisotropic)
        return;
    state_.mapMode = mode;
}

void DevicePlayer::setWindowOrg(double x, double y) {
    state_.windowOrg = {x, y};
}

void DevicePlayer::setWindowExt(double x, double y) {
    // The fixed mapping modes ignore extents; an extent of 0 is refused as a device context
    // does.
    if (x == 0 || y == 0)
        return;
    if (!viewportLocked_ && state_.mapMode != kMapIsotropic && state_.mapMode != kMapAnisotropic)
        return;
    state_.windowExt = {x, y};
}

void DevicePlayer::setViewportOrg(double x, double y) {
    if (!viewportLocked_)
        state_.viewportOrg = {x, y};
}

void DevicePlayer::setViewportExt(double x, double y) {
    if (viewportLocked_ || x == 0 || y == 0)
        return;
    if (state_.mapMode != kMapIsotropic && state_.mapMode != kMapAnisotropic)
        return;
    state_.viewportExt = {x, y};
}

void DevicePlayer::scaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setWindowExt(state_.windowExt.x * xNum / xDen, state_.windowExt.y * yNum / yDen);
}

void DevicePlayer::scaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setViewportExt(state_.viewportExt.x * xNum / xDen, state_.viewportExt.y * yNum / yDen);
}

void DevicePlayer::setWorldTransform(const MetafileTransform& t) {
    if (finite(t) && t.determinant() != 0)
        state_.world = t;
}

void DevicePlayer::modifyWorldTransform(const MetafileTransform& t, uint32_t mode) {
    switch (mode) {
    case 1:
        state_.world = {};
        break;
    case 2: // the new transform applies first
        setWorldTransform(t.then(state_.world));
        break;
    case 3:
        setWorldTransform(state_.world.then(t));
        break;
    case 4:
        setWorldTransform(t);
        break;
    default:
        break;
    }
}

MetafileTransform DevicePlayer::logicalToDevice() const {
    const DeviceState& s = state_;
    double sx = 1, sy = 1;
    // Device units per logical unit of the fixed modes, in millimetres.
    double unitMm = 0;
    switch (s.mapMode) {
    case kMapLoMetric:
        unitMm = 0.1;
        break;
    case kMapHiMetric:
        unitMm = 0.01;
        break;
    case kMapLoEnglish:
        unitMm = 0.254;
        break;
    case kMapHiEnglish:
        unitMm = 0.0254;
        break;
    case kMapTwips:
        unitMm = 25.4 / 1440;
        break;
    default:
        break;
    }
    if (unitMm > 0) {
        sx = pixelsPerMmX_ * unitMm;
        sy = -pixelsPerMmY_ * unitMm; // y grows upwards
    } else if (s.mapMode == kMapIsotropic || s.mapMode == kMapAnisotropic) {
        sx = s.viewportExt.x / s.windowExt.x;
        sy = s.viewportExt.y / s.windowExt.y;
        if (s.mapMode == kMapIsotropic) {
            double m = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    }
    MetafileTransform page{
        sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx, s.viewportOrg.y - s.windowOrg.y * sy};
    return s.world.then(page);
}

MetafileTransform DevicePlayer::logicalToCanvas() const {
    return logicalToDevice().then(deviceToCanvas_);
}

MetafileStyle DevicePlayer::currentStyle() const {
    MetafileStyle style = state_.style;
    style.transform = logicalToCanvas();
    return style;
}

// ---- state ------------------------------------------------------------------------------

void DevicePlayer::saveDC() {
    // A bound on the depth keeps a file of nothing but SAVEDC records from growing memory
    // without end.
    if (saved_.size() >= 4096)
        return;
    saved_.push_back(state_);
    canvas_.save();
}

void DevicePlayer::restoreDC(int which) {
    if (saved_.empty() || which == 0)
        return;
    size_t levels;
    if (which < 0) {
        levels = size_t(-int64_t(which));
    } else {
        // Level n is the state the n-th SAVEDC saved.
        if (size_t(which) > saved_.size())
            return;
        levels = saved_.size() - size_t(which) + 1;
    }
    if (levels > saved_.size())
        return;
    for (size_t i = 0; i < levels; ++i) {
        state_ = saved_.back();
        saved_.pop_back();
        canvas_.restore();
    }
}

// ---- objects ----------------------------------------------------------------------------

void WorkBudget::countRecord() {
    if (++records_ > maxRecords_)
        throw PictureFileError("Metafile with more than " + std::to_string(maxRecords_) +
                               " records");
}

void WorkBudget::countObject() {
    if (++objects_ > maxObjects_)
        throw PictureFileError("Metafile creating more than " + std::to_string(maxObjects_) +
                               " objects");
}

void WorkBudget::countBitmapPixels(uint64_t pixels) {
    bitmapPixels_ += pixels;
    if (bitmapPixels_ > maxBitmapPixels_)
        throw PictureFileError("Metafile bitmaps with more than " +
                               std::to_string(maxBitmapPixels_) + " pixels");
}

void WorkBudget::countDrawnPixels(double pixels) {
    drawnPixels_ += pixels;
    if (!(drawnPixels_ <= double(maxDrawnPixels_)))
        throw PictureFileError("Metafile drawing more than " + std::to_string(maxDrawnPixels_) +
                               " pixels");
}

bool DevicePlayer::createObject(uint32_t index, const GdiObject& object) {
    if (index >= kMaxObjects)
        return false;
    budget_.countObject();
    for (uint32_t i = uint32_t(objects_.size()); i < index; ++i)
        freeSlots_.insert(freeSlots_.end(), i);
    if (index >= objects_.size())
        objects_.resize(size_t(index) + 1);
    objects_[index] = object;
    if (object.kind == ObjectKind::None)
        freeSlots_.insert(index);
    else
        freeSlots_.erase(index);
    return true;
}

uint32_t DevicePlayer::lowestFreeSlot() const {
    if (!freeSlots_.empty())
        return *freeSlots_.begin();
    return objects_.size() < kMaxObjects ? uint32_t(objects_.size()) : kNoSlot;
}

GdiObject DevicePlayer::stockObject(uint32_t which, bool& known) {
    GdiObject o;
    known = true;
    auto brush = [&](MetafileBrushStyle style, Color c) {
        o.kind = ObjectKind::Brush;
        o.brush.style = style;
        o.brush.color = c;
    };
    auto pen = [&](MetafilePenStyle style, Color c) {
        o.kind = ObjectKind::Pen;
        o.pen.style = style;
        o.pen.color = c;
    };
    switch (which) {
    case 0:
        brush(MetafileBrushStyle::Solid, kWhite);
        break;
    case 1:
        brush(MetafileBrushStyle::Solid, rgbColor(192, 192, 192));
        break;
    case 2:
        brush(MetafileBrushStyle::Solid, rgbColor(128, 128, 128));
        break;
    case 3:
        brush(MetafileBrushStyle::Solid, rgbColor(64, 64, 64));
        break;
    case 4:
        brush(MetafileBrushStyle::Solid, kBlack);
        break;
    case 5:
        brush(MetafileBrushStyle::Null, kBlack);
        break;
    case 6:
        pen(MetafilePenStyle::Solid, kWhite);
        break;
    case 7:
        pen(MetafilePenStyle::Solid, kBlack);
        break;
    case 8:
        pen(MetafilePenStyle::Null, kBlack);
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        o.kind = ObjectKind::Font;
        o.font.faceName = which == 10 || which == 11 || which == 16 ? "Courier New" : "Arial";
        break;
    case 18:
        brush(MetafileBrushStyle::Solid, kWhite);
        break;
    case 19:
        pen(MetafilePenStyle::Solid, kBlack);
        break;
    default:
        known = false;
        break;
    }
    return o;
}

void DevicePlayer::selectObject(uint32_t index) {
    GdiObject object;
    if (index & 0x80000000u) {
        bool known = false;
        object = stockObject(index & 0x7FFFFFFFu, known);
        if (!known)
            return;
    } else {
        if (index >= objects_.size())
            return;
        object = objects_[index];
    }
    switch (object.kind) {
    case ObjectKind::Pen:
        state_.style.pen = object.pen;
        break;
    case ObjectKind::Brush:
        state_.style.brush = object.brush;
        break;
    case ObjectKind::Font:
        state_.style.font = object.font;
        break;
    default:
        break;
    }
}

void DevicePlayer::deleteObject(uint32_t index) {
    // Deleting a selected object leaves the device context with what it had: the selection
    // is a copy here.
    if (index < objects_.size()) {
        objects_[index] = {};
        freeSlots_.insert(index);
    }
}

// ---- shapes -----------------------------------------------------------------------------

void DevicePlayer::countDrawing(const MetafilePath& path, const MetafileTransform& toCanvas,
                                bool stroke, bool fill, double penWidth) {
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const auto& e : path.elements) {
        if (e.kind == MetafilePath::Kind::Close)
            continue;
        const MetafilePoint p = toCanvas.map(e.point);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Within the canvas (NaN sides count as nothing).
    const double width = std::max(0.0, std::min(right, double(canvasWidth_)) - std::max(left, 0.0));
    const double height =
        std::max(0.0, std::min(bottom, double(canvasHeight_)) - std::max(top, 0.0));
    double pixels = 1;
    if (fill)
        pixels += width * height;
    if (stroke)
        pixels += (width + height) * std::max(1.0, std::isfinite(penWidth) ? penWidth : 1.0);
    budget_.countDrawnPixels(pixels);
}

void DevicePlayer::countDrawing(const MetafileRect& target, const MetafileTransform& toCanvas) {
    MetafilePath box;
    box.moveTo({target.x, target.y});
    box.lineTo({target.x + target.width, target.y + target.height});
    countDrawing(box, toCanvas, false, true, 0);
}

void DevicePlayer::emit(const MetafilePath& logical, bool stroke, bool fill) {
    if (logical.empty())
        return;
    if (pathOpen_) {
        appendToPath(logical);
        return;
    }
    const MetafileStyle style = currentStyle();
    stroke = stroke && style.pen.style != MetafilePenStyle::Null;
    fill = fill && style.brush.style != MetafileBrushStyle::Null;
    if (stroke || fill) {
        countDrawing(logical, style.transform, stroke, fill,
                     style.pen.width * std::sqrt(std::fabs(style.transform.determinant())));
        canvas_.drawPath(logical, style, stroke, fill);
    }
}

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
        path.lineTo(p);
        appendToPath(path);
    } else {
        path.moveTo(state_.current);
        path.lineTo(p);
        emit(path, true, false);
    }
    state_.current = p;
}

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
    for (; i + 3 <= points.size(); i += 3)
        path.curveTo(points[i], points[i + 1], points[i + 2]);
    emit(path, true, false);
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
    const double l = std::min(left, right), r = std::max(left, right);
    const double t = std::min(top, bottom), b = std::max(top, bottom);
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

void DevicePlayer::appendArc(MetafilePath& path, double cx, double cy, double rx, double ry,
                             double from, double sweep, bool connect) const {
    const int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / segments;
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
    const bool falling = state_.clockwiseArcs == mirrored;
    double sweep = to - from;
    if (falling) {
        while (sweep >= 0)
            sweep -= 2 * kPi;
    } else {
        while (sweep <= 0)
            sweep += 2 * kPi;
    }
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
        state_.current = path.elements.back().point;
        break;
    case ArcKind::Chord:
        appendArc(path, cx, cy, rx, ry, from, sweep, false);
        path.close();
        emit(path, true, true);
        break;
    case ArcKind::Pie:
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
    const double height = style.font.height == 0 ? 16 : std::fabs(style.font.height) * scale;
    const double canvasArea = double(canvasWidth_) * canvasHeight_;
    budget_.countDrawnPixels(
        double(text.text.size()) *
        std::min(std::isfinite(height) ? height * height : canvasArea, std::max(1.0, canvasArea)));
    if (text.opaqueBox)
        countDrawing(text.box, style.transform);
    double advance = canvas_.drawText(text, style);
    if (update && std::isfinite(advance))
        state_.current.x += advance;
}

void DevicePlayer::bitmap(const Picture& picture, const MetafileRect& source,
                          const MetafileRect& target, uint32_t rasterOp) {
    if (pathOpen_ || picture.isEmpty())
        return;
    const MetafileStyle style = currentStyle();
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
    canvas_.intersectClip(rectanglePath(left, top, right, bottom), logicalToCanvas());
}

void DevicePlayer::excludeClipRect(double left, double top, double right, double bottom) {
    canvas_.excludeClip(rectanglePath(left, top, right, bottom), logicalToCanvas());
}

void DevicePlayer::selectClipRects(const std::vector<MetafileRect>& rects, uint32_t mode) {
    MetafilePath region;
    for (const auto& r : rects) {
        MetafilePath one = rectanglePath(r.x, r.y, r.x + r.width, r.y + r.height);
        region.elements.insert(region.elements.end(), one.elements.begin(), one.elements.end());
    }
    if (region.empty() && mode != 5)
        return;
    combineClip(region, deviceToCanvas_, mode);
}

// ---- bitmaps ----------------------------------------------------------------------------

bool decodeRecordBitmap(RecordView info, RecordView bits, DevicePlayer& player, bool paletteIndices,
                        Picture& out) {
    const MetafilePlayOptions& options = player.options();
    if (info.size() < 12)
        return false;
    const uint32_t headerSize = info.u32(0);
    int64_t width, height;
    int bitCount;
    if (headerSize == 12) {
        width = info.u16(4);
        height = info.s16(6);
        bitCount = info.u16(10);
    } else if (headerSize >= 40 && headerSize <= info.size()) {
        width = info.s32(4);
        height = info.s32(8);
        bitCount = info.u16(14);
    } else {
        return false;
    }
    const uint64_t pixels = uint64_t(std::llabs(width)) * uint64_t(std::llabs(height));
    if (pixels == 0 || pixels > options.maxBitmapPixels)
        return false;
    // Colour tables of palette indices refer to a palette that is not played; such bitmaps
    // would show wrong colours.
    if (paletteIndices && bitCount <= 8)
        return false;
    player.budget().countBitmapPixels(pixels);
    try {
        if (bits.size() == 0)
            out = decodePackedDib(ByteSource(info.data(), info.size()));
        else
            out = decodeDib(ByteSource(info.data(), info.size()),
                            ByteSource(bits.data(), bits.size()));
    } catch (const PictureFileError&) {
        return false;
    } catch (const PictureError&) {
        return false;
    }
    return !out.isEmpty();
}

void checkCutShort(const RecordView& file, uint64_t recordsPlayed, uint64_t declaredBytes) {
    if (recordsPlayed == 0)
        throw PictureFileError("Metafile without records after its header");
    if (double(file.size()) < double(declaredBytes) * kMetafileCutShortFraction)
        throw PictureFileError("Metafile of " + std::to_string(file.size()) + " bytes declaring " +
                               std::to_string(declaredBytes));
}

bool isBottomUp(RecordView info) {
    if (info.u32(0) == 12)
        return true;
    return info.s32(8) > 0;
}

Color averageColor(const Picture& picture) {
    if (picture.isEmpty())
        return kBlack;
    uint64_t red = 0, green = 0, blue = 0;
    std::vector<uint8_t> row(size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        picture.readRow24(y, row.data());
        for (size_t i = 0; i < row.size(); i += 3) {
            blue += row[i];
            green += row[i + 1];
            red += row[i + 2];
        }
    }
    const uint64_t n = uint64_t(picture.width()) * uint64_t(picture.height());
    return rgbColor(uint8_t(red / n), uint8_t(green / n), uint8_t(blue / n));
}

std::u16string fromAnsi(RecordView bytes, size_t offset, size_t count) {
    // The bytes 0x80 to 0x9F of Windows-1252; the rest is Latin-1.
    static const char16_t k80[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::u16string text;
    for (size_t i = 0; i < count && bytes.has(offset + i, 1); ++i) {
        uint8_t c = bytes.u8(offset + i);
        if (c == 0)
            break;
        text.push_back(c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : char16_t(c));
    }
    return text;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace metafile

// ---- public reading functions -----------------------------------------------------------

MetafileKind detectMetafile(ByteSource data) {
    metafile::RecordView file(data.current(), data.remaining());
    if (file.has(40, 4) && file.u32(0) == metafile::kEmrHeader &&
        file.u32(40) == metafile::kEmfSignature)
        return MetafileKind::Enhanced;
    if (file.has(0, 4) && file.u32(0) == metafile::kPlaceableKey)
        return MetafileKind::Placeable;
    // A plain Windows metafile: type 1 or 2, header of 9 words, version 1.0 or 3.0.
    if (file.has(0, 18) && (file.u16(0) == 1 || file.u16(0) == 2) && file.u16(2) == 9 &&
        (file.u16(4) == 0x0300 || file.u16(4) == 0x0100))
        return MetafileKind::Plain;
    throw PictureFileError("Not a metafile");
}

MetafileInfo readMetafileInfo(ByteSource data, const MetafilePlayOptions& options) {
    metafile::RecordView file(data.current(), data.remaining());
    if (detectMetafile(data) == MetafileKind::Enhanced)
        return metafile::enhancedInfo(file, options);
    return metafile::windowsInfo(file, options);
}

void playMetafile(ByteSource data, MetafileCanvas& canvas, int width, int height,
                  const MetafilePlayOptions& options) {
    metafile::RecordView file(data.current(), data.remaining());
    metafile::DevicePlayer player(canvas, options);
    if (width <= 0 || height <= 0)
        return;
    player.setCanvasSize(width, height);
    if (detectMetafile(data) == MetafileKind::Enhanced)
        metafile::playEnhanced(file, player, width, height);
    else
        metafile::playWindows(file, player, width, height);
}

PictureSize fitLoadedMetafileSize(int width, int height) {
    constexpr int64_t kLimit = 2000000;
    if (int64_t(width) * height <= kLimit)
        return {width, height};
    // After k ≥ 1 steps a side is max(10, side − 10k): falling, then 10 for good, so the
    // product falls with k and reaches 100 at the latest when both sides are down to 10.
    auto after = [&](int64_t k) {
        int64_t w = std::max<int64_t>(10, width - 10 * k);
        int64_t h = std::max<int64_t>(10, height - 10 * k);
        return std::pair<int64_t, int64_t>{w, h};
    };
    int64_t low = 1;
    int64_t high = std::max<int64_t>({int64_t(width), int64_t(height), 10}) / 10 + 1;
    while (low < high) {
        int64_t mid = low + (high - low) / 2;
        auto [w, h] = after(mid);
        if (w * h <= kLimit)
            high = mid;
        else
            low = mid + 1;
    }
    auto [w, h] = after(low);
    return {int(w), int(h)};
}

} // namespace kapturix::files
