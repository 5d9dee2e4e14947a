// Enhanced metafiles (EMF) and placeable Windows metafiles (WMF): writing a picture as one
// bitmap record, and reading, measuring and playing metafiles of any program.
#pragma once

#include "files/ByteSource.h"
#include "files/Dib.h"
#include "files/MetafileCanvas.h"
#include "picture/Picture.h"

#include <cstdint>

namespace kapturix::files {

/// The device an enhanced metafile is recorded for: its size in pixels and in millimetres.
/// The default is a 96-dpi display (1920 × 1440 pixels on 508 × 381 mm, exactly 96 dpi).
struct ReferenceDevice {
    int widthPixels = 1920;
    int heightPixels = 1440;
    int widthMillimetres = 508;
    int heightMillimetres = 381;
};

/// Writes `picture` as an enhanced metafile: the header (bounds and frame from the picture's
/// size on `device`, 108 bytes with the device size in micrometres), one STRETCHDIBITS
/// record drawing the picture's bitmap (encodeDib, its own depth) at (0, 0) at its own size,
/// and the end record. An empty picture gives a valid metafile with an empty frame and no
/// bitmap record. Throws PictureFileError for a device without a positive size; the sink's
/// errors pass through.
void writeEnhancedMetafile(const Picture& picture, ByteSink& sink,
                           const ReferenceDevice& device = {});

/// Logical units per inch of the placeable Windows metafiles written here. At 96 one logical
/// unit is one pixel of a 96-dpi display, so the bounding box is the picture's size in
/// pixels, readers at 96 dpi get that size back exactly, and pictures up to 32767 pixels
/// wide fit the 16-bit coordinates.
constexpr int kWrittenWmfUnitsPerInch = 96;

/// Writes `picture` as a placeable Windows metafile: the placeable header (bounding box
/// 0, 0, width, height at kWrittenWmfUnitsPerInch), the metafile header, SETWINDOWORG (0, 0),
/// SETWINDOWEXT (width, height), one STRETCHDIB record with the picture's bitmap and the end
/// record. An empty picture gives the same without the bitmap record. Throws
/// PictureFileError when a side exceeds 32767 pixels or the bitmap cannot be recorded.
void writeWindowsMetafile(const Picture& picture, ByteSink& sink);

enum class MetafileKind {
    Enhanced,  ///< EMF: EMR_HEADER with " EMF" at offset 40
    Placeable, ///< WMF with the 22-byte placeable header
    Plain,     ///< WMF that starts with its META_HEADER
};

/// What a metafile says about itself.
struct MetafileInfo {
    MetafileKind kind = MetafileKind::Enhanced;
    /// The picture size in display pixels (see readMetafileInfo()).
    int width = 0;
    int height = 0;
    /// EMF only: the frame in pixels of the metafile's own reference device (which is the
    /// display for the metafiles written here, and often a printer for other programs').
    int deviceWidth = 0;
    int deviceHeight = 0;
};

/// The work one metafile may make its reader do, so that a small file cannot hold the
/// program for long: bitmap pixels decoded over all its records (a record of a few bytes may
/// declare 8192 x 8192 run-length pixels, and each costs its full size to decode), records
/// played, and objects created. Real drawings stay far below these: a page full of pictures
/// at print resolution is some tens of megapixels, and the drawings of vector programs have
/// some hundred thousand records.
constexpr uint64_t kMaxMetafileBitmapPixels = uint64_t(256) << 20;
constexpr uint64_t kMaxMetafileRecords = 5000000;
constexpr uint64_t kMaxMetafileObjects = 1000000;
/// Canvas pixels that the shapes, bitmaps and fills of one file may cover together (a
/// filled shape counts its bounding box on the canvas, a line about its length times its
/// width): 4000 times the largest picture a metafile loads at (2,000,000 pixels). Vector
/// programs draw a gradient as hundreds of shapes over its area: a 20,000-shape drawing with
/// one radial gradient over the page, as Inkscape writes it, covers about 770 pictures.
constexpr uint64_t kMaxMetafileDrawnPixels = uint64_t(8000000000);

/// Options of reading and playing.
struct MetafilePlayOptions {
    /// The display's resolution, for the picture sizes.
    int displayDpi = 96;
    /// Bitmaps in records with more pixels than this are skipped, not decoded.
    uint64_t maxBitmapPixels = uint64_t(1) << 26;
    /// The bounds of one file's work (see kMaxMetafileBitmapPixels); a file that goes past
    /// one is refused as damaged.
    uint64_t maxFileBitmapPixels = kMaxMetafileBitmapPixels;
    uint64_t maxRecords = kMaxMetafileRecords;
    uint64_t maxObjects = kMaxMetafileObjects;
    uint64_t maxDrawnPixels = kMaxMetafileDrawnPixels;
};

/// The largest width or height in pixels a metafile may declare.
constexpr int kMaxMetafileSide = 1 << 24;

/// The kind of metafile by content (never by name); throws PictureFileError("Not a
/// metafile") when it is none.
MetafileKind detectMetafile(ByteSource data);

/// The kind and picture size of a metafile. EMF: the frame (0.01 mm, inclusive) on the
/// display, frame / 2540 × options.displayDpi, rounded; the frame in the reference device's
/// pixels (device pixels / device millimetres, or micrometres when the header has that
/// extension) is given as deviceWidth and deviceHeight. Placeable WMF: the bounding box times
/// the display dpi divided by the units per inch. Plain WMF: the extent of its first
/// SETWINDOWEXT record taken as pixels (without a placeable header the units are unknown, and
/// pixels are what the default MM_TEXT mapping has) or, without such a record, the right and
/// bottom edge of what it draws. Throws PictureFileError for a broken header, a side above
/// kMaxMetafileSide, an inverted frame or no units per inch, and for a plain metafile that
/// is measured by its drawing as playMetafile() refuses it.
MetafileInfo readMetafileInfo(ByteSource data, const MetafilePlayOptions& options = {});

/// Plays the records of a metafile onto `canvas`, the metafile's picture stretched over
/// (0, 0, width, height) of the canvas. The common drawing, state, object, text, clipping
/// and bitmap records are played; any other record is skipped, and so are comments and
/// escapes, whose data is never looked into. A record whose size is too small or that runs
/// past the end of the data ends the playing: what was drawn before stays, unless the file
/// is cut short so far that it holds no picture (see kMetafileCutShortFraction). Object
/// indices out of range and records too short for their counts are skipped. Throws
/// PictureFileError for a broken header, a file cut short that far, and one that goes past
/// a bound of the options' work; errors of the canvas pass through.
void playMetafile(ByteSource data, MetafileCanvas& canvas, int width, int height,
                  const MetafilePlayOptions& options = {});

/// A metafile whose records end without the end record (a broken record or the end of the
/// data) is refused when no record came before that, or when the data holds less than this
/// part of the size its header declares; one cut short later shows what it drew.
constexpr double kMetafileCutShortFraction = 0.5;

/// A picture size.
struct PictureSize {
    int width = 0;
    int height = 0;
};

/// The size a loaded metafile's picture gets: while width × height > 2,000,000, both lose 10,
/// each raised back to 10 when it falls below. Gives the result of that loop for every input
/// (64-bit products), found by a search over the number of steps rather than by stepping.
PictureSize fitLoadedMetafileSize(int width, int height);

} // namespace kapturix::files
