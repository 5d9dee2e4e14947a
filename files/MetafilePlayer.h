// The device context that the EMF and WMF players share: mapping, objects, current state,
// paths and the shapes the records draw, passed on to a MetafileCanvas.
#pragma once

#include "files/Metafile.h"
#include "files/MetafileCanvas.h"
#include "files/MetafileRecords.h"

#include <cstdint>
#include <set>
#include <vector>

namespace kapturix::files::metafile {

enum class ObjectKind : uint8_t { None, Pen, Brush, Font, Other };

/// A pen, brush or font of the object table, or another object (palette, region, colour
/// space) that only holds its slot.
struct GdiObject {
    ObjectKind kind = ObjectKind::None;
    MetafilePen pen;
    MetafileBrush brush;
    MetafileFont font;
};

enum MapMode : int {
    kMapText = 1,
    kMapLoMetric = 2,
    kMapHiMetric = 3,
    kMapLoEnglish = 4,
    kMapHiEnglish = 5,
    kMapTwips = 6,
    kMapIsotropic = 7,
    kMapAnisotropic = 8,
};

/// What SAVEDC keeps and RESTOREDC brings back.
struct DeviceState {
    int mapMode = kMapText;
    MetafilePoint windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
    MetafileTransform world;
    MetafileStyle style;
    uint32_t textAlign = 0;
    bool clockwiseArcs = false;
    MetafilePoint current;
};

enum class ArcKind { Arc, Chord, Pie, ArcTo };

/// Counts the work of playing one file against the options' bounds; the count that goes
/// past its bound throws PictureFileError.
class WorkBudget {
public:
    explicit WorkBudget(const MetafilePlayOptions& options)
        : maxRecords_(options.maxRecords), maxObjects_(options.maxObjects),
          maxBitmapPixels_(options.maxFileBitmapPixels), maxDrawnPixels_(options.maxDrawnPixels) {}
    void countRecord();
    void countObject();
    void countBitmapPixels(uint64_t pixels);
    void countDrawnPixels(double pixels);
    uint64_t records() const { return records_; }

private:
    uint64_t maxRecords_, maxObjects_, maxBitmapPixels_, maxDrawnPixels_;
    double drawnPixels_ = 0;
    uint64_t records_ = 0;
    uint64_t objects_ = 0;
    uint64_t bitmapPixels_ = 0;
};

/// The GDI state machine over a canvas. All coordinates taken are logical units.
class DevicePlayer {
public:
    DevicePlayer(MetafileCanvas& canvas, const MetafilePlayOptions& options);
    WorkBudget& budget() { return budget_; }

    const MetafilePlayOptions& options() const { return options_; }
    DeviceState& state() { return state_; }

    // ---- mapping ----
    /// Device pixels to canvas pixels (EMF: the frame onto the canvas rectangle).
    void setDeviceToCanvas(const MetafileTransform& t) { deviceToCanvas_ = t; }
    /// The canvas's size in pixels, which bounds what a drawing counts against the budget.
    void setCanvasSize(int width, int height) {
        canvasWidth_ = width;
        canvasHeight_ = height;
    }
    /// Device pixels per millimetre, for the metric and English mapping modes.
    void setPixelsPerMillimetre(double x, double y) {
        pixelsPerMmX_ = x;
        pixelsPerMmY_ = y;
    }
    /// Windows metafiles: the window always maps onto the given viewport, whatever the map
    /// mode and viewport records say.
    void lockViewport(bool locked) { viewportLocked_ = locked; }
    void setMapMode(int mode);
    void setWindowOrg(double x, double y);
    void setWindowExt(double x, double y);
    void setViewportOrg(double x, double y);
    void setViewportExt(double x, double y);
    void scaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void scaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void setWorldTransform(const MetafileTransform& t);
    /// Mode 1 identity, 2 left multiply, 3 right multiply, 4 set.
    void modifyWorldTransform(const MetafileTransform& t, uint32_t mode);
    MetafileTransform logicalToCanvas() const;
    MetafileTransform logicalToDevice() const;
    const MetafileTransform& deviceToCanvas() const { return deviceToCanvas_; }

    // ---- state ----
    void saveDC();
    /// Negative: that many levels back; positive: the absolute level.
    void restoreDC(int which);

    // ---- objects ----
    /// Puts `object` at `index` (replacing what was there); false when out of range.
    bool createObject(uint32_t index, const GdiObject& object);
    /// The lowest free slot (WMF); kNoSlot when the table is full.
    uint32_t lowestFreeSlot() const;
    void selectObject(uint32_t index);
    void deleteObject(uint32_t index);
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
    static constexpr uint32_t kMaxObjects = 65535;

    // ---- drawing ----
    void moveTo(MetafilePoint p);
    void lineTo(MetafilePoint p);
    void polyline(const std::vector<MetafilePoint>& points, bool fromCurrent);
    void polyBezier(const std::vector<MetafilePoint>& points, bool fromCurrent);
    void polygon(const std::vector<MetafilePoint>& points);
    void polyPolygon(const std::vector<std::vector<MetafilePoint>>& polygons);
    void polyPolyline(const std::vector<std::vector<MetafilePoint>>& lines);
    void rectangle(double left, double top, double right, double bottom);
    void roundRect(double left, double top, double right, double bottom, double cornerWidth,
                   double cornerHeight);
    void ellipse(double left, double top, double right, double bottom);
    void arc(ArcKind kind, double left, double top, double right, double bottom,
             MetafilePoint start, MetafilePoint end);
    void text(MetafileText text);
    void bitmap(const Picture& picture, const MetafileRect& source, const MetafileRect& target,
                uint32_t rasterOp);
    void patternBlt(const MetafileRect& target, uint32_t rasterOp);

    // ---- paths ----
    void beginPath();
    void endPath() { pathOpen_ = false; }
    void abortPath();
    void closeFigure();
    void paintPath(bool stroke, bool fill);
    /// Combines the clip with the path by a region mode: 1 and, 4 difference, 5 copy; or (2)
    /// and xor (3) leave the clip as it is.
    void selectClipPath(uint32_t mode);

    // ---- clipping ----
    void intersectClipRect(double left, double top, double right, double bottom);
    void excludeClipRect(double left, double top, double right, double bottom);
    /// Rectangles in device pixels with a region mode as selectClipPath()'s (5 copy with
    /// none: no clipping).
    void selectClipRects(const std::vector<MetafileRect>& rects, uint32_t mode);

private:
    MetafileStyle currentStyle() const;
    void combineClip(const MetafilePath& area, const MetafileTransform& transform, uint32_t mode);
    /// Draws a shape given in logical units, or adds it to the open path.
    void emit(const MetafilePath& logical, bool stroke, bool fill);
    void appendToPath(const MetafilePath& logical);
    void appendArc(MetafilePath& path, double cx, double cy, double rx, double ry, double from,
                   double sweep, bool connect) const;
    static GdiObject stockObject(uint32_t which, bool& known);
    /// Counts the canvas pixels a drawing covers against the budget (see
    /// kMaxMetafileDrawnPixels); `penWidth` in canvas pixels.
    void countDrawing(const MetafilePath& path, const MetafileTransform& toCanvas, bool stroke,
                      bool fill, double penWidth);
    void countDrawing(const MetafileRect& target, const MetafileTransform& toCanvas);

    MetafileCanvas& canvas_;
    MetafilePlayOptions options_;
    WorkBudget budget_{options_};
    MetafileTransform deviceToCanvas_;
    double pixelsPerMmX_ = 96 / 25.4;
    double pixelsPerMmY_ = 96 / 25.4;
    bool viewportLocked_ = false;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    DeviceState state_;
    std::vector<DeviceState> saved_;
    std::vector<GdiObject> objects_;
    // The empty slots below objects_.size(), so that finding the lowest one does not scan.
    std::set<uint32_t> freeSlots_;
    // The path in canvas pixels (points are mapped when added, as a device context does).
    MetafilePath path_;
    bool pathOpen_ = false;
    bool figureOpen_ = false;
};

/// The EMF and WMF players (record loops).
void playEnhanced(RecordView file, DevicePlayer& player, int width, int height);
void playWindows(RecordView file, DevicePlayer& player, int width, int height);
MetafileInfo enhancedInfo(RecordView file, const MetafilePlayOptions& options);
MetafileInfo windowsInfo(RecordView file, const MetafilePlayOptions& options);

/// Decodes the bitmap of a record into `out`; false for one over the options' pixel limit or
/// one that cannot be decoded (the record is then skipped). `bits` empty: `info` is a packed
/// bitmap. `paletteIndices` is the DIB_PAL_COLORS usage, whose tables hold indices into a
/// palette instead of colours. The declared pixels count against the player's budget before
/// anything is decoded.
bool decodeRecordBitmap(RecordView info, RecordView bits, DevicePlayer& player, bool paletteIndices,
                        Picture& out);
/// Refuses a file whose records ended without the end record after `recordsPlayed` records,
/// when it is cut short as far as kMetafileCutShortFraction says; `declaredBytes` is the
/// size its header gives (0: none).
void checkCutShort(const RecordView& file, uint64_t recordsPlayed, uint64_t declaredBytes);
/// True when the bitmap's rows are stored bottom-up (source rectangles of the StretchDIBits
/// family count from the bottom then).
bool isBottomUp(RecordView info);
/// The colour a pattern brush falls back to: the average of the pattern's pixels.
Color averageColor(const Picture& picture);
/// Windows-1252 bytes up to `count` or a 0 byte, as UTF-16.
std::u16string fromAnsi(RecordView bytes, size_t offset, size_t count);
/// UTF-16 code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string toUtf8(const std::u16string& text);

} // namespace kapturix::files::metafile
