// Builders of EMF and WMF bytes and a canvas that records what a metafile draws, for the
// metafile tests.
#pragma once

#include "files/Metafile.h"
#include "files/MetafileCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kapturix::files::test {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, so the result is little-endian on any host: 0x0300 becomes 00 03.
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low half goes first, which keeps the four bytes little-endian: 0x464D4520 comes out as 20 45
// 4D 46.
inline void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
// at() throws std::out_of_range past the end of the buffer, so a wrong offset stops the test
// instead of reading stray memory.
inline uint16_t get16(const Bytes& b, size_t at) {
    return uint16_t(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(get16(b, at)) | (uint32_t(get16(b, at + 2)) << 16);
}
// Overwrites four bytes that must already be there. Both finish methods use it to fill in a size
// that is known once the file is complete.
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

/// An enhanced metafile of records given as 32-bit parameter lists: the header (frame for
/// `width` × `height` pixels of a 96-dpi reference device), the records, the end record.
class EmfBuilder {
public:
    EmfBuilder(int width = 100, int height = 100) : width_(width), height_(height) {}

    EmfBuilder& record(uint32_t type, const std::vector<uint32_t>& params) {
        Bytes data;
        for (uint32_t p : params)
            put32(data, p);
        return raw(type, data);
    }
    /// A record with its data after type and size as given (padded to 4 bytes).
    EmfBuilder& raw(uint32_t type, Bytes data) {
        // The padding has to come before the size is computed: five data bytes grow to eight, and
        // the record then states 16 bytes.
        while (data.size() % 4)
            data.push_back(0);
        put32(records_, type);
        // The stated size includes the type and size fields themselves, hence the 8.
        put32(records_, uint32_t(8 + data.size()));
        records_.insert(records_.end(), data.begin(), data.end());
        ++count_;
        return *this;
    }
    /// Bytes appended as they are (for broken records).
    EmfBuilder& bytes(const Bytes& data) {
        // Neither pads nor raises count_, so the record count in the header leaves these bytes
        // out.
        records_.insert(records_.end(), data.begin(), data.end());
        return *this;
    }
    EmfBuilder& frame(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        // Replaces the frame that finish would derive from width and height. The values go into
        // the header unchanged, in hundredths of a millimetre.
        frame_ = {left, top, right, bottom};
        frameSet_ = true;
        return *this;
    }

    Bytes finish() const {
        Bytes out;
        put32(out, 1);
        put32(out, 88);
        // The bounds are inclusive, so 100 pixels run from 0 to 99.
        for (int32_t v : {0, 0, width_ - 1, height_ - 1})
            put32(out, uint32_t(v));
        // 96 dpi: 2540 / 96 hundredths of a millimetre per pixel.
        std::vector<int32_t> frame =
            frameSet_ ? frame_
                      : std::vector<int32_t>{0, 0, int32_t(width_ * 2540 / 96) - 1,
                                             int32_t(height_ * 2540 / 96) - 1};
        // The default for 100 pixels is 100 * 2540 / 96 = 2645 in whole numbers, less 1 for the
        // inclusive edge, so 2644.
        for (int32_t v : frame)
            put32(out, uint32_t(v));
        put32(out, 0x464D4520);
        put32(out, 0x00010000);
        put32(out, 0); // size, set below
        // The 2 stands for the header itself and the end record, which finish writes without going
        // through raw.
        put32(out, count_ + 2);
        put16(out, 64);
        put16(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        // The device in pixels, then in millimetres: 1920 pixels over 508 mm, which is 20 inches,
        // give the 96 dpi that the default frame counts on.
        for (int32_t v : {1920, 1440, 508, 381})
            put32(out, uint32_t(v));
        out.insert(out.end(), records_.begin(), records_.end());
        // The end record: type, size, no palette entries, their offset, and the size repeated as
        // the last field.
        for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
            put32(out, v);
        // The size field lies at 48, after 8 bytes of type and size, 32 of bounds and frame, and 8
        // of signature and version.
        set32(out, 48, uint32_t(out.size()));
        return out;
    }

private:
    int width_, height_;
    std::vector<int32_t> frame_;
    bool frameSet_ = false;
    Bytes records_;
    uint32_t count_ = 0;
};

/// A Windows metafile of records given as 16-bit parameter words, with a placeable header
/// (bounding box 0, 0, `width`, `height` at `unitsPerInch`) unless `placeable` is false.
class WmfBuilder {
public:
    WmfBuilder(int16_t width = 100, int16_t height = 100, uint16_t unitsPerInch = 96,
               bool placeable = true)
        : width_(width), height_(height), inch_(unitsPerInch), placeable_(placeable) {}

    WmfBuilder& record(uint16_t function, const std::vector<uint16_t>& words) {
        // The size counts 16-bit words: two for this field, one for the function, then the
        // parameters. Two parameters make 5.
        put32(records_, uint32_t(3 + words.size()));
        put16(records_, function);
        for (uint16_t w : words)
            put16(records_, w);
        return *this;
    }
    WmfBuilder& bytes(const Bytes& data) {
        records_.insert(records_.end(), data.begin(), data.end());
        return *this;
    }

    Bytes finish(bool withEnd = true) const {
        Bytes out;
        if (placeable_) {
            put32(out, 0x9AC6CDD7);
            put16(out, 0);
            for (int16_t v : {int16_t(0), int16_t(0), width_, height_})
                put16(out, uint16_t(v));
            put16(out, inch_);
            put32(out, 0);
            uint16_t sum = 0;
            // The checksum is the XOR of the ten words before it. Reading from offset 0 works
            // because the placeable header opens the file.
            for (int i = 0; i < 10; ++i)
                sum ^= get16(out, size_t(2 * i));
            put16(out, sum);
        }
        // 22 after a placeable header and 0 without one; the size field below is found relative to
        // it.
        const size_t header = out.size();
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, 0);
        put16(out, 16);
        put32(out, 0);
        put16(out, 0);
        out.insert(out.end(), records_.begin(), records_.end());
        if (withEnd) {
            put32(out, 3);
            put16(out, 0);
        }
        // Counted in 16-bit words from the standard header on, so the placeable header stays out
        // of it. The field sits behind three words, hence the 6.
        set32(out, header + 6, uint32_t((out.size() - header) / 2));
        return out;
    }

private:
    int16_t width_, height_;
    uint16_t inch_;
    bool placeable_;
    Bytes records_;
};

/// One call that reached the canvas.
struct CanvasCall {
    std::string what; // "path", "text", "bitmap", "fill", "clip", "exclude", "reset", ...
    MetafileStyle style;
    MetafilePath path;
    MetafileTransform transform; // of clips
    // Set by drawPath; for the other calls both stay false.
    bool stroke = false, fill = false;
    MetafileText text;
    Picture bitmap;
    MetafileRect source, target;
    uint32_t rop = 0;
};

/// Records every call.
class RecordingCanvas : public MetafileCanvas {
public:
    void drawPath(const MetafilePath& path, const MetafileStyle& style, bool stroke,
                  bool fill) override {
        CanvasCall c;
        c.what = "path";
        c.path = path;
        c.style = style;
        c.stroke = stroke;
        c.fill = fill;
        calls.push_back(c);
    }
    double drawText(const MetafileText& text, const MetafileStyle& style) override {
        CanvasCall c;
        c.what = "text";
        c.text = text;
        c.style = style;
        calls.push_back(c);
        // The same result for any text, so what the player makes of it does not depend on
        // installed fonts.
        return 10;
    }
    void drawBitmap(const Picture& bitmap, const MetafileRect& source, const MetafileRect& target,
                    const MetafileStyle& style, uint32_t rop) override {
        CanvasCall c;
        c.what = "bitmap";
        c.bitmap = bitmap;
        c.source = source;
        c.target = target;
        c.style = style;
        c.rop = rop;
        calls.push_back(c);
    }
    void fillRect(const MetafileRect& target, const MetafileStyle& style, uint32_t rop) override {
        CanvasCall c;
        c.what = "fill";
        c.target = target;
        c.style = style;
        c.rop = rop;
        calls.push_back(c);
    }
    void intersectClip(const MetafilePath& path, const MetafileTransform& t) override {
        CanvasCall c;
        c.what = "clip";
        c.path = path;
        c.transform = t;
        calls.push_back(c);
    }
    void excludeClip(const MetafilePath& path, const MetafileTransform& t) override {
        CanvasCall c;
        c.what = "exclude";
        c.path = path;
        c.transform = t;
        calls.push_back(c);
    }
    void resetClip() override { mark("reset"); }
    void save() override { mark("save"); }
    void restore() override { mark("restore"); }

    /// The calls of one kind.
    std::vector<CanvasCall> of(const std::string& what) const {
        std::vector<CanvasCall> out;
        for (const auto& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }

    std::vector<CanvasCall> calls;

private:
    // For calls without arguments: the entry keeps their place in the order, and its other fields
    // stay at their defaults.
    void mark(const char* what) {
        CanvasCall c;
        c.what = what;
        calls.push_back(c);
    }
};

/// A packed RLE8 bitmap of `side` × `side` pixels with a one-colour table whose data is only
/// the end of bitmap: a few bytes that decode to the whole declared size.
inline Bytes rleBitmapBomb(uint32_t side) {
    Bytes dib;
    for (uint32_t v : {40u, side, side, 0x00080001u, 1u, 2u, 0u, 0u, 1u, 0u, 0x00FF0000u})
        put32(dib, v);
    put16(dib, 0x0100); // end of bitmap
    put16(dib, 0);
    return dib;
}

/// An enhanced metafile of `count` STRETCHDIBITS records, each drawing an RLE bitmap bomb.
inline Bytes emfOfBitmapBombs(int count, uint32_t side = 8192) {
    const Bytes dib = rleBitmapBomb(side);
    const uint32_t infoSize = 44, bitsAt = 80 + infoSize;
    Bytes record;
    for (uint32_t v : {0u, 0u, 100u, 100u, 0u, 0u, 0u, 0u, side, side, 80u, infoSize, bitsAt,
                       uint32_t(dib.size() - infoSize), 0u, 0x00CC0020u, 100u, 100u})
        put32(record, v);
    record.insert(record.end(), dib.begin(), dib.end());
    EmfBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.raw(81, record);
    return builder.finish();
}

/// A placeable Windows metafile of `count` bitmap records (STRETCHDIB and DIBSTRETCHBLT in
/// turn), each drawing an RLE bitmap bomb.
inline Bytes wmfOfBitmapBombs(int count, uint32_t side = 8192) {
    Bytes dib = rleBitmapBomb(side);
    std::vector<uint16_t> dibWords;
    for (size_t i = 0; i + 1 < dib.size(); i += 2)
        dibWords.push_back(get16(dib, i));
    const uint16_t s = uint16_t(side);
    std::vector<uint16_t> stretchDib{0x0020, 0x00CC, 0, s, s, 0, 0, 100, 100, 0, 0};
    std::vector<uint16_t> dibStretchBlt{0x0020, 0x00CC, s, s, 0, 0, 100, 100, 0, 0};
    stretchDib.insert(stretchDib.end(), dibWords.begin(), dibWords.end());
    dibStretchBlt.insert(dibStretchBlt.end(), dibWords.begin(), dibWords.end());
    WmfBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.record(i % 2 ? 0x0B41 : 0x0F43, i % 2 ? dibStretchBlt : stretchDib);
    return builder.finish();
}

/// A placeable Windows metafile creating `count` pens, none of them deleted.
inline Bytes wmfOfPens(int count) {
    WmfBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.record(0x02FA, {0, uint16_t(1 + i % 7), 0, uint16_t(i), 0});
    return builder.record(0x041B, {50, 50, 10, 10}).finish();
}

// Uses a new canvas for each run, so calls of an earlier playback never mix in. The calls are
// returned in the order in which they arrived.
inline std::vector<CanvasCall> playRecorded(const Bytes& file, int width = 100, int height = 100,
                                            const MetafilePlayOptions& options = {}) {
    RecordingCanvas canvas;
    playMetafile(ByteSource(file), canvas, width, height, options);
    return canvas.calls;
}

} // namespace kapturix::files::test
