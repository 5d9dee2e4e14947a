// A metafile drawing surface on QPainter, and loading a metafile as a picture.
#pragma once

#include "files/Metafile.h"
#include "files/MetafileCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include <string>
#include <vector>

namespace kapturix::files {

/// Plays metafile drawing onto a QPainter (on a QImage of Format_RGB32 or ARGB32, where the
/// raster operations work). Paths and text are antialiased, bitmaps are sampled by nearest
/// neighbour. Text needs a QGuiApplication for its fonts and is left out without one.
class QtMetafileCanvas : public files::MetafileCanvas {
public:
    /// `bounds` is the painted area in pixels, the base of excluded clipping.
    QtMetafileCanvas(QPainter& painter, const QRectF& bounds);

    void drawPath(const files::MetafilePath& path, const files::MetafileStyle& style, bool stroke,
                  bool fill) override;
    double drawText(const files::MetafileText& text, const files::MetafileStyle& style) override;
    void drawBitmap(const Picture& bitmap, const files::MetafileRect& source,
                    const files::MetafileRect& target, const files::MetafileStyle& style,
                    uint32_t rasterOp) override;
    void fillRect(const files::MetafileRect& target, const files::MetafileStyle& style,
                  uint32_t rasterOp) override;
    void intersectClip(const files::MetafilePath& path,
                       const files::MetafileTransform& transform) override;
    void excludeClip(const files::MetafilePath& path,
                     const files::MetafileTransform& transform) override;
    void resetClip() override;
    void save() override;
    void restore() override;

private:
    struct Clip {
        bool active = false;
        QPainterPath path; // canvas pixels
    };
    void applyClip();
    /// Sets the composition for a binary raster operation; false when nothing is to draw.
    bool applyRop2(int rop2);

    QPainter& painter_;
    QRectF bounds_;
    Clip clip_;
    std::vector<Clip> saved_;
};

/// Loads a metafile (EMF, placeable or plain WMF, told apart by content) as the program
/// loads pictures: its size in display pixels, made to fit 2,000,000 pixels by
/// files::fitLoadedMetafileSize(), a white picture of that size with the metafile drawn
/// stretched over all of it, in the display's format. Throws files::PictureFileError for what
/// cannot be read, and for a metafile of an empty size, which holds no picture. Text is drawn
/// only when a QGuiApplication exists.
Picture loadMetafilePicture(files::ByteSource data, const files::MetafilePlayOptions& options = {});
/// The same for a file; throws std::runtime_error when it cannot be read.
Picture loadMetafileFile(const std::string& fileName,
                         const files::MetafilePlayOptions& options = {});

} // namespace kapturix::files
