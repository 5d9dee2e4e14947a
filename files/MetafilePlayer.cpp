// The device context shared by the metafile players (mapping, state, objects, bitmaps), and the
// public reading functions.
#include "files/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kapturix::files {
namespace metafile {
namespace {

// The world transform is checked with this before it is stored. A determinant test alone would not
// do: a NaN compares unequal to 0 and would pass as invertible.
bool finite(const MetafileTransform& t) {
    return std::isfinite(t.m11) && std::isfinite(t.m12) && std::isfinite(t.m21) &&
           std::isfinite(t.m22) && std::isfinite(t.dx) && std::isfinite(t.dy);
}

} // namespace

// The options are copied. budget_ takes its bounds from options_ in its member initialiser, so
// options_ has to stay declared before it.
DevicePlayer::DevicePlayer(MetafileCanvas& canvas, const MetafilePlayOptions& options)
    : canvas_(canvas), options_(options) {}

// ---- mapping ----------------------------------------------------------------------------

void DevicePlayer::setMapMode(int mode) {
    // An unknown mode leaves the previous one in force, and a locked viewport freezes the mode
    // together with the viewport.
    if (viewportLocked_ || mode < kMapText || mode > kMapAnisotropic)
        return;
    state_.mapMode = mode;
}

void DevicePlayer::setWindowOrg(double x, double y) {
    // Accepted in every map mode and with the viewport locked, since logicalToDevice() subtracts
    // the window origin whatever the mode.
    state_.windowOrg = {x, y};
}

void DevicePlayer::setWindowExt(double x, double y) {
    // The fixed mapping modes ignore extents; an extent of 0 is refused as a device context
    // does.
    if (x == 0 || y == 0)
        return;
    // With the viewport locked the extent is stored in any mode, because setMapMode() can no
    // longer change the mode then.
    if (!viewportLocked_ && state_.mapMode != kMapIsotropic && state_.mapMode != kMapAnisotropic)
        return;
    // logicalToDevice() divides by this extent, which is why a 0 must not get this far.
    state_.windowExt = {x, y};
}

void DevicePlayer::setViewportOrg(double x, double y) {
    if (!viewportLocked_)
        state_.viewportOrg = {x, y};
}

void DevicePlayer::setViewportExt(double x, double y) {
    if (viewportLocked_ || x == 0 || y == 0)
        return;
    // Unlike the window extent, no exception for the lock is needed here: a locked viewport has
    // already returned above.
    if (state_.mapMode != kMapIsotropic && state_.mapMode != kMapAnisotropic)
        return;
    state_.viewportExt = {x, y};
}

void DevicePlayer::scaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    // Going through setWindowExt() applies its checks to the result too: an extent of 100 scaled
    // by 3/2 becomes 150, while a numerator of 0 gives 0 and leaves both axes as they were.
    setWindowExt(state_.windowExt.x * xNum / xDen, state_.windowExt.y * yNum / yDen);
}

void DevicePlayer::scaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0)
        return;
    setViewportExt(state_.viewportExt.x * xNum / xDen, state_.viewportExt.y * yNum / yDen);
}

void DevicePlayer::setWorldTransform(const MetafileTransform& t) {
    // A transform that is not finite or flattens the plane is dropped and the previous one stays.
    // Products from modifyWorldTransform() come through here as well, so one that overflows is
    // dropped likewise.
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

// World transform first, then the page mapping: device = (logical - windowOrg) * scale +
// viewportOrg. With a window extent of 200, a viewport extent of 100, a window origin of 20 and a
// viewport origin of 10, the scale is 0.5 and logical 60 lands on (60 - 20) * 0.5 + 10 = 30.
MetafileTransform DevicePlayer::logicalToDevice() const {
    const DeviceState& s = state_;
    // Text mode keeps this scale of one device pixel per unit and uses only the origins.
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
        // A twip is 1/1440 inch.
        unitMm = 25.4 / 1440;
        break;
    default:
        break;
    }
    if (unitMm > 0) {
        // At the default 96 / 25.4 pixels per millimetre, a unit of 0.254 mm comes to 0.96 pixels.
        sx = pixelsPerMmX_ * unitMm;
        sy = -pixelsPerMmY_ * unitMm; // y grows upwards
    } else if (s.mapMode == kMapIsotropic || s.mapMode == kMapAnisotropic) {
        sx = s.viewportExt.x / s.windowExt.x;
        sy = s.viewportExt.y / s.windowExt.y;
        if (s.mapMode == kMapIsotropic) {
            // Both axes take the smaller magnitude, so the window fits the viewport undistorted,
            // and each keeps its own sign, so a flipped axis stays flipped: 2 and -0.5 become 0.5
            // and -0.5.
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
    // The transform goes into a copy made at the time of drawing, so a mapping change after a pen
    // or brush was selected still takes effect.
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
    // The state and the canvas are saved as a pair, and at the depth bound neither is, so both
    // stacks keep the same depth for restoreDC(). The object table and the path are not part of
    // DeviceState and are not brought back by a restore.
    saved_.push_back(state_);
    canvas_.save();
}

void DevicePlayer::restoreDC(int which) {
    if (saved_.empty() || which == 0)
        return;
    size_t levels;
    if (which < 0) {
        // Widened before negating, since the lowest int has no positive counterpart in int.
        levels = size_t(-int64_t(which));
    } else {
        // Level n is the state the n-th SAVEDC saved.
        if (size_t(which) > saved_.size())
            return;
        // With 5 states saved, level 2 gives 5 - 2 + 1 = 4 pops: states 5, 4, 3 and 2 come off and
        // state 1 remains.
        levels = saved_.size() - size_t(which) + 1;
    }
    // Asking for more levels than were saved changes nothing, rather than restoring as far as
    // possible.
    if (levels > saved_.size())
        return;
    // Popped one by one so that the canvas gets one restore() for each save(); the state popped
    // last is the one that stays.
    for (size_t i = 0; i < levels; ++i) {
        state_ = saved_.back();
        saved_.pop_back();
        canvas_.restore();
    }
}

// ---- objects ----------------------------------------------------------------------------

void WorkBudget::countRecord() {
    // Incremented before the comparison: record number maxRecords_ still passes and the next one
    // throws.
    if (++records_ > maxRecords_)
        throw PictureFileError("Metafile with more than " + std::to_string(maxRecords_) +
                               " records");
}

void WorkBudget::countObject() {
    // Counts creations, not live objects: deleteObject() gives nothing back, so a file that
    // creates and deletes in a loop still reaches the bound.
    if (++objects_ > maxObjects_)
        throw PictureFileError("Metafile creating more than " + std::to_string(maxObjects_) +
                               " objects");
}

void WorkBudget::countBitmapPixels(uint64_t pixels) {
    // A sum over the whole file, on top of the limit per bitmap that decodeRecordBitmap() checks
    // first.
    bitmapPixels_ += pixels;
    if (bitmapPixels_ > maxBitmapPixels_)
        throw PictureFileError("Metafile bitmaps with more than " +
                               std::to_string(maxBitmapPixels_) + " pixels");
}

void WorkBudget::countDrawnPixels(double pixels) {
    drawnPixels_ += pixels;
    // Written as a negated <= so that a NaN, for which every ordered comparison is false, throws
    // too.
    if (!(drawnPixels_ <= double(maxDrawnPixels_)))
        throw PictureFileError("Metafile drawing more than " + std::to_string(maxDrawnPixels_) +
                               " pixels");
}

bool DevicePlayer::createObject(uint32_t index, const GdiObject& object) {
    if (index >= kMaxObjects)
        return false;
    // Charged after the range check, so a refused index costs nothing, and before the table grows.
    budget_.countObject();
    // Slots skipped by a jump in the index are recorded as free: with 2 slots and index 5, these
    // are 2, 3 and 4. They are larger than any slot in the set, so the end() hint makes each
    // insertion cheap.
    for (uint32_t i = uint32_t(objects_.size()); i < index; ++i)
        freeSlots_.insert(freeSlots_.end(), i);
    if (index >= objects_.size())
        objects_.resize(size_t(index) + 1);
    objects_[index] = object;
    // freeSlots_ must mirror the empty slots exactly, or lowestFreeSlot() would hand out one in
    // use. Storing an object of kind None therefore counts as emptying the slot.
    if (object.kind == ObjectKind::None)
        freeSlots_.insert(index);
    else
        freeSlots_.erase(index);
    return true;
}

uint32_t DevicePlayer::lowestFreeSlot() const {
    // The set is ordered, so its first element is the lowest slot. Without gaps the next slot is
    // the one just past the table, until the table holds kMaxObjects.
    if (!freeSlots_.empty())
        return *freeSlots_.begin();
    return objects_.size() < kMaxObjects ? uint32_t(objects_.size()) : kNoSlot;
}

// Builds the predefined object for a number; for one not listed, such as 9 or 15, `known` comes
// back false and the result is to be ignored.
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
        // Only the face is chosen, fixed-width for 10, 11 and 16 and proportional for the rest;
        // the other font fields keep their defaults.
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
    // The top bit marks a stock object and the low bits hold its number: 0x80000005 selects stock
    // object 5, the null brush. Without the bit the index refers to the object table.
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
    // The object is copied into the current style. Empty slots and objects of kind Other change
    // nothing.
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
        // The table does not shrink; the slot is only emptied for reuse. Deleting it twice is
        // harmless to the set, which holds a slot once.
        objects_[index] = {};
        freeSlots_.insert(index);
    }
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
    // The 12-byte header has 16-bit dimensions, the longer ones 32-bit, so the fields sit at
    // different offsets.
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
    // Heights may be negative for top-down rows. In 64 bits even the lowest 32-bit value has an
    // absolute value, and the product of two such sides, 2^62, still fits.
    const uint64_t pixels = uint64_t(std::llabs(width)) * uint64_t(std::llabs(height));
    if (pixels == 0 || pixels > options.maxBitmapPixels)
        return false;
    // Colour tables of palette indices refer to a palette that is not played; such bitmaps
    // would show wrong colours.
    if (paletteIndices && bitCount <= 8)
        return false;
    // Must stay outside the try block: going past the budget throws PictureFileError, which the
    // handler below would turn into one skipped record instead of ending the playing.
    player.budget().countBitmapPixels(pixels);
    try {
        if (bits.size() == 0)
            out = decodePackedDib(ByteSource(info.data(), info.size()));
        else
            out = decodeDib(ByteSource(info.data(), info.size()),
                            ByteSource(bits.data(), bits.size()));
    } catch (const PictureFileError&) {
        // A bitmap that fails to decode costs only its own record; its pixels stay counted.
        return false;
    } catch (const PictureError&) {
        return false;
    }
    return !out.isEmpty();
}

void checkCutShort(const RecordView& file, uint64_t recordsPlayed, uint64_t declaredBytes) {
    if (recordsPlayed == 0)
        throw PictureFileError("Metafile without records after its header");
    // With a declared size of 0 the right side is 0 and nothing is refused. Computed in double
    // because the fraction would be lost in integers.
    if (double(file.size()) < double(declaredBytes) * kMetafileCutShortFraction)
        throw PictureFileError("Metafile of " + std::to_string(file.size()) + " bytes declaring " +
                               std::to_string(declaredBytes));
}

bool isBottomUp(RecordView info) {
    if (info.u32(0) == 12)
        return true;
    // A negative height marks rows stored top-down.
    return info.s32(8) > 0;
}

Color averageColor(const Picture& picture) {
    // Also keeps the division by the pixel count below from dividing by 0.
    if (picture.isEmpty())
        return kBlack;
    uint64_t red = 0, green = 0, blue = 0;
    std::vector<uint8_t> row(size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        picture.readRow24(y, row.data());
        for (size_t i = 0; i < row.size(); i += 3) {
            // readRow24() delivers blue, green, red.
            blue += row[i];
            green += row[i + 1];
            red += row[i + 2];
        }
    }
    const uint64_t n = uint64_t(picture.width()) * uint64_t(picture.height());
    // Integer division rounds down: red values of 255 and 0 average to 127.
    return rgbColor(uint8_t(red / n), uint8_t(green / n), uint8_t(blue / n));
}

std::u16string fromAnsi(RecordView bytes, size_t offset, size_t count) {
    // The bytes 0x80 to 0x9F of Windows-1252; the rest is Latin-1.
    static const char16_t k80[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::u16string text;
    // Checked byte by byte, so a count reaching past the record gives a shorter text instead of a
    // read beyond its end.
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
        // A high surrogate counts as a pair only when a low one follows; at the end of the text it
        // is unpaired.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is then
            // skipped, or it would be written again as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes 0xC3 0xA9.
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
    // Having bytes 40 to 43 implies having the record type at 0 as well, so one length check
    // covers both reads.
    if (file.has(40, 4) && file.u32(0) == metafile::kEmrHeader &&
        file.u32(40) == metafile::kEmfSignature)
        return MetafileKind::Enhanced;
    if (file.has(0, 4) && file.u32(0) == metafile::kPlaceableKey)
        return MetafileKind::Placeable;
    // A plain Windows metafile: type 1 or 2, header of 9 words, version 1.0 or 3.0.
    if (file.has(0, 18) && (file.u16(0) == 1 || file.u16(0) == 2) && file.u16(2) == 9 &&
        (file.u16(4) == 0x0300 || file.u16(4) == 0x0100))
        return MetafileKind::Plain;
    // readMetafileInfo() and playMetafile() let this through to their callers.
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
    // Returns before the data is looked at, so with an empty canvas even data that is no metafile
    // raises no error.
    if (width <= 0 || height <= 0)
        return;
    // Set before any record plays, since it bounds what each drawing counts against the budget.
    player.setCanvasSize(width, height);
    if (detectMetafile(data) == MetafileKind::Enhanced)
        metafile::playEnhanced(file, player, width, height);
    else
        metafile::playWindows(file, player, width, height);
}

// Takes 10 pixels off both sides per step until the area is at most kLimit, so the aspect ratio
// shifts a little. 2000 x 1500 needs 32 steps: 31 leave 1690 x 1190 = 2,011,100, and 32 leave 1680
// x 1180 = 1,982,400.
PictureSize fitLoadedMetafileSize(int width, int height) {
    constexpr int64_t kLimit = 2000000;
    // Widened before multiplying, as the product of two int sides can overflow int. A size within
    // the limit comes back as it is, without the floor of 10.
    if (int64_t(width) * height <= kLimit)
        return {width, height};
    // After k ≥ 1 steps a side is max(10, side − 10k): falling, then 10 for good, so the
    // product falls with k and reaches 100 at the latest when both sides are down to 10.
    auto after = [&](int64_t k) {
        // The floor also lifts a side that started below 10: 5 x 1,000,000 ends as 10 x 200,000.
        int64_t w = std::max<int64_t>(10, width - 10 * k);
        int64_t h = std::max<int64_t>(10, height - 10 * k);
        return std::pair<int64_t, int64_t>{w, h};
    };
    int64_t low = 1;
    // Enough steps to bring the longer side down to 10, so this end of the search is known to fit:
    // for 2000 it is 201.
    int64_t high = std::max<int64_t>({int64_t(width), int64_t(height), 10}) / 10 + 1;
    // `high` always fits and every count below `low` does not, so the two meet at the smallest
    // number of steps that fits.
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
