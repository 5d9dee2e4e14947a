// A metafile drawing surface on QPainter, and loading a metafile as a picture.
#include "files/QtMetafileCanvas.h"

#include "picture/PictureImage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kapturix::files {
namespace {

using namespace kapturix::files;

// Draws metafile output on a QPainter and turns whole metafiles into pictures that way. The loader
// reads the size, prepares a white image and lets playMetafile call the canvas, which converts
// paths, pens, brushes and fonts to their Qt counterparts. Each drawing call brackets its painter
// changes with the painter's save and restore, so transforms and modes do not leak into the next
// one. The clip is held apart in clip_, in canvas pixels; the canvas's own save and restore stack
// only that. Geometry that is not finite or lies far off the canvas is dropped before it is
// painted.
QColor qColor(Color c) {
    return QColor(colorRed(c), colorGreen(c), colorBlue(c));
}

// Both sides must read the elements alike: Qt computes x' = m11*x + m21*y + dx, so m12 carries x
// into y. The text angle and scales in drawText rest on the same reading.
QTransform qTransform(const MetafileTransform& t) {
    return QTransform(t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
}

QPainterPath qPath(const MetafilePath& path, bool winding) {
    QPainterPath q;
    // The fill rule belongs to the path in Qt, not to the painter. The clip methods pass false, so
    // overlapping figures cancel out there.
    q.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
    const auto& e = path.elements;
    for (size_t i = 0; i < e.size(); ++i) {
        const MetafilePoint& p = e[i].point;
        switch (e[i].kind) {
        case MetafilePath::Kind::MoveTo:
            q.moveTo(p.x, p.y);
            break;
        case MetafilePath::Kind::LineTo:
            q.lineTo(p.x, p.y);
            break;
        case MetafilePath::Kind::CurveTo:
            // A curve needs three CurveTo elements in a row: two control points and the end point.
            // An incomplete group adds nothing, and the next LineTo then starts from the point
            // before it.
            if (i + 2 < e.size() && e[i + 1].kind == MetafilePath::Kind::CurveTo &&
                e[i + 2].kind == MetafilePath::Kind::CurveTo) {
                q.cubicTo(p.x, p.y, e[i + 1].point.x, e[i + 1].point.y, e[i + 2].point.x,
                          e[i + 2].point.y);
                i += 2;
            }
            break;
        case MetafilePath::Kind::Close:
            q.closeSubpath();
            break;
        }
    }
    return q;
}

// Coordinates this far off the canvas belong to no sensible drawing; they are not handed to
// the rasteriser, whose fixed-point arithmetic and dashing they would overwhelm.
constexpr double kFarOff = 1e7;

// Both corners are tested, so a rectangle at 0 with a width of 2e7 is refused although its origin
// is near. NaN and infinity fail too.
bool reasonable(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height()) && std::fabs(r.x()) < kFarOff && std::fabs(r.y()) < kFarOff &&
           std::fabs(r.x() + r.width()) < kFarOff && std::fabs(r.y() + r.height()) < kFarOff;
}

// The part `src` of `bitmap` sampled at `width` × `height` pixels (nearest pixel). A bitmap
// far larger than the area it covers on the canvas is drawn from such a sample: converting
// all of its pixels first would cost far more than drawing them.
QImage sampledImage(const Picture& bitmap, const QRectF& src, int width, int height) {
    // Pixels are copied as three raw bytes, so this format has to match the byte order readRow24
    // delivers.
    QImage image(width, height, QImage::Format_BGR888);
    std::vector<std::uint8_t> row(3 * std::size_t(bitmap.width()));
    std::vector<int> columns(static_cast<std::size_t>(width));
    // The source columns are worked out once and reused for every row. Adding 0.5 aims at the
    // middle of each step: 100 source pixels sampled at 10 give columns 5, 15 up to 95. The clamp
    // keeps rounding at the edges inside the bitmap.
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] =
            std::clamp(int(src.x() + (x + 0.5) * src.width() / width), 0, bitmap.width() - 1);
    for (int y = 0; y < height; ++y) {
        const int from =
            std::clamp(int(src.y() + (y + 0.5) * src.height() / height), 0, bitmap.height() - 1);
        bitmap.readRow24(from, row.data());
        std::uint8_t* to = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(to + 3 * x, row.data() + 3 * std::size_t(columns[std::size_t(x)]), 3);
    }
    return image;
}

// The rectangle of the control points encloses the curve, so the test is cheap but may refuse a
// path for a far control point alone.
bool reasonable(const QPainterPath& path) {
    return reasonable(path.controlPointRect());
}

// `scale` is the canvas pixels per logical unit: a pen never gets thinner than one pixel.
QPen qPen(const MetafilePen& pen, double scale) {
    QPen q(qColor(pen.color));
    // A cosmetic pen ignores the painter's transform and stays one pixel wide. Width 3 at scale
    // 0.25 would be 0.75 pixels and becomes cosmetic; at scale 0.5 it is 1.5 pixels and keeps its
    // logical width. The negated comparison also sends a NaN this way.
    if (pen.width <= 0 || !(pen.width * scale >= 1)) {
        q.setCosmetic(true);
        q.setWidthF(1);
    } else {
        q.setWidthF(pen.width);
    }
    switch (pen.style) {
    case MetafilePenStyle::Dash:
        q.setStyle(Qt::DashLine);
        break;
    case MetafilePenStyle::Dot:
        q.setStyle(Qt::DotLine);
        break;
    case MetafilePenStyle::DashDot:
        q.setStyle(Qt::DashDotLine);
        break;
    case MetafilePenStyle::DashDotDot:
        q.setStyle(Qt::DashDotDotLine);
        break;
    case MetafilePenStyle::Null:
        q.setStyle(Qt::NoPen);
        break;
    default:
        q.setStyle(Qt::SolidLine);
        break;
    }
    switch (pen.cap) {
    case MetafileLineCap::Square:
        q.setCapStyle(Qt::SquareCap);
        break;
    case MetafileLineCap::Flat:
        q.setCapStyle(Qt::FlatCap);
        break;
    default:
        q.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (pen.join) {
    case MetafileLineJoin::Bevel:
        q.setJoinStyle(Qt::BevelJoin);
        break;
    case MetafileLineJoin::Miter:
        q.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        q.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return q;
}

QBrush qBrush(const MetafileBrush& brush) {
    if (brush.style == MetafileBrushStyle::Null)
        return Qt::NoBrush;
    if (brush.style == MetafileBrushStyle::Hatched) {
        // The order matters, since brush.hatch is the index. Values outside 0 to 5 are clamped, so
        // 9 gives the diagonal cross.
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                  Qt::FDiagPattern, Qt::BDiagPattern,
                                                  Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(qColor(brush.color), kHatches[std::clamp(brush.hatch, 0, 5)]);
    }
    return QBrush(qColor(brush.color));
}

// A font whose em is `emPixels` canvas pixels (or whose cell is, for positive heights).
QFont qFont(const MetafileFont& f, double scale, const QPaintDevice* device) {
    QFont font(f.faceName.empty() ? QStringLiteral("Arial") : QString::fromStdString(f.faceName));
    // Without a usable device resolution, 96 dots per inch is assumed for turning pixels into
    // points.
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    // A height of 0 counts as 12 logical units, and the sign is dropped here because it only
    // chooses between em and cell below.
    double em = f.height == 0 ? 12 : std::fabs(f.height);
    em *= scale;
    if (f.height > 0) {
        // A positive height is the cell: ascent plus descent.
        QFont probe = font;
        // The probe has an em of 100 device pixels, 75 points at 96 dpi. If its cell measures 115
        // pixels, a wanted cell of 23 gives an em of 23 * 100 / 115 = 20.
        probe.setPointSizeF(100 * 72 / dpi);
        QFontMetricsF m(probe, const_cast<QPaintDevice*>(device));
        const double cell = m.ascent() + m.descent();
        if (cell > 0)
            em *= 100 / cell;
    }
    // The lower bound keeps the size above zero, which Qt requires of a point size. An em of 20
    // pixels at 96 dpi becomes 15 points.
    font.setPointSizeF(std::clamp(em, 0.1, 10000.0) * 72 / dpi);
    // A weight of 0 or less leaves the font's default weight in place.
    if (f.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

} // namespace

QtMetafileCanvas::QtMetafileCanvas(QPainter& painter, const QRectF& bounds)
    : painter_(painter), bounds_(bounds) {
    // These hints are the base state; bitmaps and rectangle fills switch antialiasing off only
    // between their own save and restore.
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// The mode stays set on the painter, so the caller must have saved it first. Codes without a case,
// 1 and 16 among them, paint normally; drawPath handles those two by changing the colours.
bool QtMetafileCanvas::applyRop2(int rop2) {
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop2) {
    case 11: // leave the destination
        return false;
    case 6: // invert the destination
        mode = QPainter::RasterOp_NotDestination;
        break;
    case 7:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case 9:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case 15:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case 4:
        mode = QPainter::RasterOp_NotSource;
        break;
    default:
        break;
    }
    painter_.setCompositionMode(mode);
    return true;
}

void QtMetafileCanvas::drawPath(const MetafilePath& path, const MetafileStyle& style, bool stroke,
                                bool fill) {
    QPainterPath q = qPath(path, style.windingFill);
    // Only the check uses the mapped path. The path drawn stays in logical units, since the
    // painter's transform must scale the pen along with it.
    if (!reasonable(qTransform(style.transform).map(q)))
        return;
    painter_.save();
    // When nothing is to be drawn, the restore below still runs and balances the save.
    if (applyRop2(style.rop2)) {
        painter_.setTransform(qTransform(style.transform));
        painter_.setBackgroundMode(style.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
        painter_.setBackground(qColor(style.backgroundColor));
        // The root of the determinant is the mean scale of both axes: factors 2 and 8 give 4.
        QPen pen = qPen(style.pen, std::sqrt(std::fabs(style.transform.determinant())));
        QBrush brush = qBrush(style.brush);
        // The black and white raster operations paint in that colour.
        if (style.rop2 == 1 || style.rop2 == 16) {
            const QColor c = style.rop2 == 1 ? Qt::black : Qt::white;
            pen.setColor(c);
            if (brush.style() != Qt::NoBrush)
                brush = QBrush(c);
        }
        painter_.setPen(stroke ? pen : QPen(Qt::NoPen));
        painter_.setBrush(fill ? brush : QBrush(Qt::NoBrush));
        painter_.drawPath(q);
    }
    painter_.restore();
}

// Returns the text's advance in logical units, or 0 when it is left out. Glyphs are placed in
// canvas pixels with a rotation only; the scale of the style's transform goes into the font size
// and the advances instead.
double QtMetafileCanvas::drawText(const MetafileText& text, const MetafileStyle& style) {
    // Fonts exist only with a QGuiApplication; without one the text is left out.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const MetafileTransform& t = style.transform;
    // These are the lengths of the mapped unit vectors, so they hold under rotation too: m11 = 0
    // with m12 = 2 still gives 2.
    const double scaleX = std::hypot(t.m11, t.m12);
    const double scaleY = std::hypot(t.m21, t.m22);
    // The negated tests also catch NaN, and scaleX must not be 0 because the result is divided by
    // it.
    if (!(scaleX > 0) || !(scaleY > 0) || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return 0;
    const MetafilePoint at = t.map(text.reference);
    if (!reasonable(QRectF(at.x, at.y, 0, 0)))
        return 0;
    const QString string = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.text.data()),
                                              qsizetype(text.text.size()));
    const QFont font = qFont(style.font, scaleY, painter_.device());
    QFontMetricsF metrics(font, painter_.device());

    double width = 0;
    std::vector<double> positions;
    if (!text.advances.empty()) {
        // Each position is the sum of the advances before it, in pixels. Advances 10, 12 and 8 at
        // scale 2 give positions 0, 20 and 44 and a width of 60.
        for (double a : text.advances) {
            positions.push_back(width);
            width += a * scaleX;
        }
    } else {
        width = metrics.horizontalAdvance(string);
    }

    if (!std::isfinite(width) || std::fabs(width) > kFarOff)
        return 0;

    painter_.save();
    QPainterPath box;
    box.addRect(QRectF(text.box.x, text.box.y, text.box.width, text.box.height));
    // The box is mapped by hand and used before the text placement is set, so it follows the
    // style's transform and not the text's rotation. The clip narrows the current one and ends
    // with the restore.
    if ((text.opaqueBox || text.clipToBox) && reasonable(qTransform(t).map(box))) {
        const QTransform toCanvas = qTransform(t);
        if (text.opaqueBox)
            painter_.fillPath(toCanvas.map(box), qColor(style.backgroundColor));
        if (text.clipToBox)
            painter_.setClipPath(toCanvas.map(box), Qt::IntersectClip);
    }
    // The baseline follows the mapped x axis and the escapement, glyphs stay upright.
    double angle = std::atan2(t.m12, t.m11) * 180 / M_PI;
    // A mirrored axis with m11 = -1 would give 180 degrees and turn the text upside down. A true
    // half turn has a positive determinant and keeps its angle.
    if (t.determinant() < 0 && std::fabs(t.m12) < 1e-12 && t.m11 < 0)
        angle = 0; // a mirrored x axis keeps the text reading left to right
    // Escapement is in tenths of a degree, counterclockwise, while Qt turns clockwise for positive
    // angles with y pointing down. A value of 900 gives -90, so text runs upwards.
    angle -= style.font.escapement / 10.0;
    QTransform placement;
    placement.translate(at.x, at.y);
    placement.rotate(angle);
    painter_.setTransform(placement);

    // The offsets count from the reference point along the rotated axes: a width of 60 starts at
    // -60 when right aligned and at -30 when centred.
    double x = 0;
    switch (text.align & kTextAlignHorizontalMask) {
    case kTextAlignRight:
        x = -width;
        break;
    case kTextAlignCenter:
        x = -width / 2;
        break;
    default:
        break;
    }
    double baseline = 0;
    switch (text.align & kTextAlignVerticalMask) {
    case kTextAlignBaseline:
        break;
    case kTextAlignBottom:
        baseline = -metrics.descent();
        break;
    default:
        // For top alignment the reference is the upper edge of the cell, so the baseline lies one
        // ascent below it.
        baseline = metrics.ascent();
        break;
    }
    if (style.opaqueBackground)
        painter_.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.height()),
                          qColor(style.backgroundColor));
    painter_.setFont(font);
    painter_.setPen(qColor(style.textColor));
    if (positions.empty()) {
        painter_.drawText(QPointF(x, baseline), string);
    } else {
        // Each UTF-16 unit is drawn alone at its given position, which leaves the font's own
        // spacing out. The loop ends with the shorter of string and advances.
        for (int i = 0; i < string.size() && size_t(i) < positions.size(); ++i)
            painter_.drawText(QPointF(x + positions[size_t(i)], baseline), string.mid(i, 1));
    }
    painter_.restore();
    return width / scaleX;
}

void QtMetafileCanvas::drawBitmap(const Picture& bitmap, const MetafileRect& source,
                                  const MetafileRect& target, const MetafileStyle& style,
                                  uint32_t rasterOp) {
    // The source rectangle is clipped to the bitmap; an empty one draws nothing.
    const QRectF whole(0, 0, bitmap.width(), bitmap.height());
    QRectF src(source.x, source.y, source.width, source.height);
    if (src.width() <= 0 || src.height() <= 0 || target.width == 0 || target.height == 0)
        return;
    // The mapping comes from the unclipped source, so clipping below neither shifts nor stretches
    // the image. A negative target size gives a negative factor and mirrors the bitmap.
    const double sx = target.width / src.width(), sy = target.height / src.height();
    const QTransform sourceToLogical(sx, 0, 0, sy, target.x - src.x() * sx,
                                     target.y - src.y() * sy);
    src = src.intersected(whole);
    if (src.isEmpty())
        return;
    // Qt applies the left factor first: bitmap pixels to logical units, then to the canvas.
    const QTransform toCanvas = sourceToLogical * qTransform(style.transform);
    if (!reasonable(toCanvas.mapRect(src)))
        return;
    // Only the part that can reach the canvas is converted, and it is sampled down when it
    // has more than twice the pixels the canvas shows of it.
    bool invertible = false;
    const QTransform fromCanvas = toCanvas.inverted(&invertible);
    // The margin of one source pixel keeps pixels that are only partly visible at the edge.
    // Without an inverse the whole clipped source is kept.
    if (invertible)
        src = src.intersected(fromCanvas.mapRect(bounds_).adjusted(-1, -1, 1, 1) & whole);
    if (src.isEmpty())
        return;
    const QRectF onCanvas = toCanvas.mapRect(src);
    const int sampledWidth = std::max(1, int(std::ceil(onCanvas.width())) + 1);
    const int sampledHeight = std::max(1, int(std::ceil(onCanvas.height())) + 1);
    // A part 4000 pixels wide shown on 500 gives a sampled width of 501, and 4000 exceeds 1002, so
    // it is sampled. One axis is enough; the minimum below stops the other from being enlarged.
    const bool sampled = src.width() > 2.0 * sampledWidth || src.height() > 2.0 * sampledHeight;
    QImage image =
        sampled ? sampledImage(bitmap, src, std::min(sampledWidth, int(std::ceil(src.width()))),
                               std::min(sampledHeight, int(std::ceil(src.height()))))
                : toQImage(bitmap);
    // A sampled image holds just the chosen part, while the converted one holds the whole bitmap
    // and must be addressed by src.
    const QRectF imagePart = sampled ? QRectF(image.rect()) : src;
    painter_.save();
    switch (rasterOp) {
    case kRopSourcePaint:
        painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case kRopSourceAnd:
        painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case kRopSourceInvert:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case kRopNotSourceCopy:
        // The pixels are inverted beforehand, so the normal composition mode can copy them.
        image.invertPixels();
        break;
    default:
        break;
    }
    painter_.setTransform(toCanvas);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    // The target is src itself, in bitmap pixels, because the painter's transform already leads
    // from there to the canvas.
    painter_.drawImage(src, image, imagePart);
    painter_.restore();
}

void QtMetafileCanvas::fillRect(const MetafileRect& target, const MetafileStyle& style,
                                uint32_t rasterOp) {
    // Negative widths or heights are turned into the same area with positive ones.
    const QRectF area = QRectF(target.x, target.y, target.width, target.height).normalized();
    if (!reasonable(qTransform(style.transform).mapRect(area)))
        return;
    QBrush brush = qBrush(style.brush);
    painter_.save();
    painter_.setTransform(qTransform(style.transform));
    painter_.setRenderHint(QPainter::Antialiasing, false);
    switch (rasterOp) {
    case kRopDestination:
        // The early return needs its own restore to match the save above.
        painter_.restore();
        return;
    case kRopBlackness:
        brush = QBrush(Qt::black);
        break;
    case kRopWhiteness:
        brush = QBrush(Qt::white);
        break;
    case kRopDestinationInvert:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        // Inversion ignores the colour. The white brush only makes sure that a null brush does not
        // suppress the fill below.
        brush = QBrush(Qt::white);
        break;
    case kRopPatternInvert:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    default:
        break;
    }
    if (brush.style() != Qt::NoBrush)
        painter_.fillRect(area, brush);
    painter_.restore();
}

void QtMetafileCanvas::applyClip() {
    // Drawing sets its own transform each time; the clip is given in canvas pixels.
    painter_.resetTransform();
    // Setting a path replaces the painter's clip, so clip_ alone decides what is visible.
    if (clip_.active)
        painter_.setClipPath(clip_.path);
    else
        painter_.setClipping(false);
}

void QtMetafileCanvas::intersectClip(const MetafilePath& path, const MetafileTransform& transform) {
    // The path is mapped at once, so later changes of the transform do not move the clip.
    QPainterPath q = qTransform(transform).map(qPath(path, false));
    if (!reasonable(q))
        return;
    clip_.path = clip_.active ? clip_.path.intersected(q) : q;
    clip_.active = true;
    applyClip();
}

void QtMetafileCanvas::excludeClip(const MetafilePath& path, const MetafileTransform& transform) {
    QPainterPath q = qTransform(transform).map(qPath(path, false));
    if (!reasonable(q))
        return;
    // Subtraction needs an area to start from. With no clip active that is the whole canvas:
    // bounds of 0 to 100 less 0 to 50 leave 50 to 100.
    QPainterPath base;
    if (clip_.active)
        base = clip_.path;
    else
        base.addRect(bounds_);
    clip_.path = base.subtracted(q);
    clip_.active = true;
    applyClip();
}

void QtMetafileCanvas::resetClip() {
    // Only the current clip is dropped; saved ones stay on the stack.
    clip_ = {};
    applyClip();
}

void QtMetafileCanvas::save() {
    saved_.push_back(clip_);
}

void QtMetafileCanvas::restore() {
    // A restore without a matching save changes nothing.
    if (saved_.empty())
        return;
    clip_ = saved_.back();
    saved_.pop_back();
    applyClip();
}

Picture loadMetafilePicture(files::ByteSource data, const files::MetafilePlayOptions& options) {
    const files::MetafileInfo info = files::readMetafileInfo(data, options);
    const files::PictureSize size = files::fitLoadedMetafileSize(info.width, info.height);
    // A metafile without an extent (a window or frame of 0) has no picture to show.
    if (size.width <= 0 || size.height <= 0)
        throw files::PictureFileError("Metafile without a picture size");
    // The raster operations of the canvas need this format.
    QImage image(size.width, size.height, QImage::Format_RGB32);
    if (image.isNull())
        throw files::PictureFileError("Not enough memory for the metafile's picture");
    // A new QImage has undefined contents, so the background must be filled before playing.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read. The canvas refers to the
        // painter, so it is declared after it and destroyed first.
        QPainter painter(&image);
        QtMetafileCanvas canvas(painter, QRectF(0, 0, size.width, size.height));
        files::playMetafile(data, canvas, size.width, size.height, options);
    }
    return fromQImage(image);
}

Picture loadMetafileFile(const std::string& fileName, const files::MetafilePlayOptions& options) {
    const std::vector<uint8_t> bytes = files::readWholeFile(fileName);
    return loadMetafilePicture(files::ByteSource(bytes), options);
}

} // namespace kapturix::files
