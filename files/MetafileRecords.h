// Record numbers, keys and little-endian field access shared by the metafile writer and
// players.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kapturix::files::metafile {

// Gives the metafile writer and the players a common set of record numbers for both formats, a
// byte builder for output and a bounded reader for input. RecordWriter appends fields in call
// order, so the sequence of put calls is the file layout. RecordView goes the other way: fields
// are read by byte offset in any order, and a read outside the view yields 0 and leaves a mark
// instead of touching memory beyond it. Integers are split into and joined from single bytes, so
// the machine's own byte order plays no part.
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// EMF record types.
enum EmfRecord : uint32_t {
    kEmrHeader = 1,
    kEmrPolyBezier = 2,
    kEmrPolygon = 3,
    kEmrPolyline = 4,
    kEmrPolyBezierTo = 5,
    kEmrPolylineTo = 6,
    kEmrPolyPolyline = 7,
    kEmrPolyPolygon = 8,
    kEmrSetWindowExtEx = 9,
    kEmrSetWindowOrgEx = 10,
    kEmrSetViewportExtEx = 11,
    kEmrSetViewportOrgEx = 12,
    kEmrEof = 14,
    kEmrSetMapMode = 17,
    kEmrSetBkMode = 18,
    kEmrSetPolyFillMode = 19,
    kEmrSetRop2 = 20,
    kEmrSetStretchBltMode = 21,
    kEmrSetTextAlign = 22,
    kEmrSetTextColor = 24,
    kEmrSetBkColor = 25,
    kEmrMoveToEx = 27,
    kEmrExcludeClipRect = 29,
    kEmrIntersectClipRect = 30,
    kEmrScaleViewportExtEx = 31,
    kEmrScaleWindowExtEx = 32,
    kEmrSaveDC = 33,
    kEmrRestoreDC = 34,
    kEmrSetWorldTransform = 35,
    kEmrModifyWorldTransform = 36,
    kEmrSelectObject = 37,
    kEmrCreatePen = 38,
    kEmrCreateBrushIndirect = 39,
    kEmrDeleteObject = 40,
    kEmrEllipse = 42,
    kEmrRectangle = 43,
    kEmrRoundRect = 44,
    kEmrArc = 45,
    kEmrChord = 46,
    kEmrPie = 47,
    kEmrCreatePalette = 49,
    kEmrLineTo = 54,
    kEmrArcTo = 55,
    kEmrSetArcDirection = 57,
    kEmrBeginPath = 59,
    kEmrEndPath = 60,
    kEmrCloseFigure = 61,
    kEmrFillPath = 62,
    kEmrStrokeAndFillPath = 63,
    kEmrStrokePath = 64,
    kEmrSelectClipPath = 67,
    kEmrAbortPath = 68,
    kEmrComment = 70,
    kEmrExtSelectClipRgn = 75,
    kEmrBitBlt = 76,
    kEmrStretchBlt = 77,
    kEmrSetDIBitsToDevice = 80,
    kEmrStretchDIBits = 81,
    kEmrExtCreateFontIndirectW = 82,
    kEmrExtTextOutA = 83,
    kEmrExtTextOutW = 84,
    kEmrPolyBezier16 = 85,
    kEmrPolygon16 = 86,
    kEmrPolyline16 = 87,
    kEmrPolyBezierTo16 = 88,
    kEmrPolylineTo16 = 89,
    kEmrPolyPolyline16 = 90,
    kEmrPolyPolygon16 = 91,
    kEmrCreateMonoBrush = 93,
    kEmrCreateDIBPatternBrushPt = 94,
    kEmrExtCreatePen = 95,
    kEmrCreateColorSpace = 99,
    kEmrSmallTextOut = 108,
    kEmrAlphaBlend = 114,
    kEmrCreateColorSpaceW = 122,
};

// WMF record functions; records are told apart by the low byte alone.
enum WmfRecord : uint16_t {
    // The player switches on the low byte, so the functions it handles need distinct low bytes:
    // 0x0103 is matched as 03 and 0x0B23 as 23.
    kMetaEof = 0x0000,
    kMetaSaveDC = 0x001E,
    kMetaCreatePalette = 0x00F7,
    kMetaSetBkMode = 0x0102,
    kMetaSetMapMode = 0x0103,
    kMetaSetRop2 = 0x0104,
    kMetaSetPolyFillMode = 0x0106,
    kMetaSetStretchBltMode = 0x0107,
    kMetaRestoreDC = 0x0127,
    kMetaSelectObject = 0x012D,
    kMetaSetTextAlign = 0x012E,
    kMetaDIBCreatePatternBrush = 0x0142,
    kMetaDeleteObject = 0x01F0,
    kMetaCreatePatternBrush = 0x01F9,
    kMetaSetBkColor = 0x0201,
    kMetaSetTextColor = 0x0209,
    kMetaSetWindowOrg = 0x020B,
    kMetaSetWindowExt = 0x020C,
    kMetaSetViewportOrg = 0x020D,
    kMetaSetViewportExt = 0x020E,
    kMetaLineTo = 0x0213,
    kMetaMoveTo = 0x0214,
    kMetaCreatePenIndirect = 0x02FA,
    kMetaCreateFontIndirect = 0x02FB,
    kMetaCreateBrushIndirect = 0x02FC,
    kMetaPolygon = 0x0324,
    kMetaPolyline = 0x0325,
    kMetaExcludeClipRect = 0x0415,
    kMetaIntersectClipRect = 0x0416,
    kMetaEllipse = 0x0418,
    kMetaRectangle = 0x041B,
    kMetaTextOut = 0x0521,
    kMetaPolyPolygon = 0x0538,
    kMetaRoundRect = 0x061C,
    kMetaPatBlt = 0x061D,
    kMetaEscape = 0x0626,
    kMetaCreateRegion = 0x06FF,
    kMetaArc = 0x0817,
    kMetaPie = 0x081A,
    kMetaChord = 0x0830,
    kMetaBitBlt = 0x0922,
    kMetaDIBBitBlt = 0x0940,
    kMetaExtTextOut = 0x0A32,
    kMetaStretchBlt = 0x0B23,
    kMetaDIBStretchBlt = 0x0B41,
    kMetaSetDIBToDev = 0x0D33,
    kMetaStretchDIB = 0x0F43,
};

/// Builds little-endian records in memory.
class RecordWriter {
public:
    void put16(uint16_t v) {
        bytes_.push_back(uint8_t(v));
        bytes_.push_back(uint8_t(v >> 8));
    }
    // The low word goes first, so 0x464D4520 is stored as the bytes 20 45 4D 46.
    void put32(uint32_t v) {
        put16(uint16_t(v));
        put16(uint16_t(v >> 16));
    }
    // Negative edges keep their two's complement bits: -1 becomes FF FF FF FF, which the inclusive
    // bounds of an empty picture need.
    void putRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        put32(uint32_t(left));
        put32(uint32_t(top));
        put32(uint32_t(right));
        put32(uint32_t(bottom));
    }
    // The buffer itself, not a copy: the Windows writer clears it through this reference to start
    // a new batch. A pointer taken from it can be left dangling by a later put.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

/// The XOR of the ten 16-bit words that start a placeable header.
inline uint16_t placeableChecksum(const uint8_t* header) {
    // The caller must supply 20 readable bytes. The checksum field itself follows at byte 20 and
    // is not part of the sum.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= uint16_t(header[2 * i] | (header[2 * i + 1] << 8));
    return sum;
}

/// Bounded little-endian reads inside one record: a field that does not lie wholly inside
/// reads as 0 and marks the view as short, so a player can skip the record.
class RecordView {
public:
    RecordView() = default;
    // Only the pointer is kept, so the buffer must outlive the view and each part taken from it.
    RecordView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }
    bool has(size_t offset, size_t count) const {
        // Testing the offset first keeps the subtraction from wrapping, where offset + count could
        // overflow. In a view of 10 bytes has(8, 2) and has(10, 0) hold, has(8, 3) does not.
        return offset <= size_ && count <= size_ - offset;
    }
    /// True when every read so far lay inside.
    bool ok() const { return ok_; }

    uint8_t u8(size_t offset) const { return has(offset, 1) ? data_[offset] : fail(); }
    uint16_t u16(size_t offset) const {
        return has(offset, 2) ? uint16_t(data_[offset] | (data_[offset + 1] << 8)) : fail();
    }
    int16_t s16(size_t offset) const { return int16_t(u16(offset)); }
    uint32_t u32(size_t offset) const {
        // A field that is only partly inside is not read in part: with three bytes left the result
        // is 0.
        if (!has(offset, 4))
            return fail();
        return uint32_t(data_[offset]) | (uint32_t(data_[offset + 1]) << 8) |
               (uint32_t(data_[offset + 2]) << 16) | (uint32_t(data_[offset + 3]) << 24);
    }
    int32_t s32(size_t offset) const { return int32_t(u32(offset)); }
    float f32(size_t offset) const {
        uint32_t bits = u32(offset);
        float value;
        // Copying the bits avoids the aliasing rules that a pointer cast would break. NaN and
        // infinity pass through unchanged, so callers must expect them.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    /// The part [offset, offset + count), or an empty view (and a mark) when it is not inside.
    RecordView sub(size_t offset, size_t count) const {
        // The mark is set on this view. A part that is returned starts with its own mark, so a
        // later failed read in the part does not show in the parent's ok().
        if (!has(offset, count)) {
            fail();
            return {};
        }
        return {data_ + offset, count};
    }

private:
    uint8_t fail() const {
        ok_ = false;
        return 0;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    // Mutable because the const read methods must record a failure. No method sets it back to
    // true.
    mutable bool ok_ = true;
};

} // namespace kapturix::files::metafile
