// Helpers of the JPEG tests: pictures to compress, the markers of a JPEG file, pixel errors.
#pragma once

#include "files/JPEGImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kapturix::files::test {

using Bytes = std::vector<uint8_t>;

/// A 24-bit picture like a piece of a desktop: a smooth gradient, flat coloured panels and
/// dark "text" strokes on white, so that both smooth areas and sharp edges are coded.
inline Picture desktopLike(int width, int height) {
    Picture p(width, height, PixelFormat::Bits24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.row(y);
        for (int x = 0; x < width; ++x) {
            uint8_t b, g, r;
            if (x < width / 3) {
                r = uint8_t(x * 255 / std::max(1, width / 3));
                g = uint8_t(y * 255 / std::max(1, height));
                b = 160;
            } else if (y % 24 < 12) {
                const bool stroke = (x % 7 == 0 || (x + y) % 11 == 0) && y % 24 > 2;
                r = g = b = stroke ? 30 : 250;
            } else {
                r = uint8_t(40 + (x / 32) * 23 % 200);
                g = uint8_t(90 + (y / 24) * 17 % 150);
                b = uint8_t(200 - (x / 32) * 11 % 180);
            }
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    return p;
}

/// One marker segment of a JPEG file: its code (the byte after 0xFF) and where its length
/// field starts; `length` counts the length field and the data after it.
struct Segment {
    int code = 0;
    size_t at = 0;
    size_t length = 0;
};

/// The segments from SOI up to the first SOS (included), in file order.
inline std::vector<Segment> headerSegments(const Bytes& file) {
    std::vector<Segment> segments;
    size_t at = 2; // after SOI
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        Segment s;
        s.code = file[at + 1];
        s.at = at + 2;
        s.length = size_t(file[at + 2]) << 8 | file[at + 3];
        segments.push_back(s);
        if (s.code == 0xDA)
            break;
        at = s.at + s.length;
    }
    return segments;
}

inline bool hasSegment(const Bytes& file, int code) {
    for (const Segment& s : headerSegments(file))
        if (s.code == code)
            return true;
    return false;
}

/// The bytes of every DQT segment's data, in file order.
inline Bytes quantizationTables(const Bytes& file) {
    Bytes tables;
    for (const Segment& s : headerSegments(file))
        if (s.code == 0xDB)
            tables.insert(tables.end(), file.begin() + ptrdiff_t(s.at + 2),
                          file.begin() + ptrdiff_t(s.at + s.length));
    return tables;
}

/// The largest and the mean difference of any channel between two pictures of one size.
struct PixelError {
    int largest = 0;
    double mean = 0;
};

inline PixelError compare(const Picture& a, const Picture& b) {
    PixelError e;
    if (a.width() != b.width() || a.height() != b.height()) {
        e.largest = 256;
        return e;
    }
    std::vector<uint8_t> rowA(size_t(a.width()) * 3), rowB(rowA.size());
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        a.readRow24(y, rowA.data());
        b.readRow24(y, rowB.data());
        for (size_t i = 0; i < rowA.size(); ++i) {
            const int d = std::abs(int(rowA[i]) - int(rowB[i]));
            e.largest = std::max(e.largest, d);
            sum += d;
        }
    }
    e.mean = a.isEmpty() ? 0 : sum / (double(a.width()) * a.height() * 3);
    return e;
}

inline Bytes savedAsJpeg(const Picture& picture) {
    VectorByteSink sink;
    SaveJPEGPicture(picture, sink);
    return sink.bytes();
}

} // namespace kapturix::files::test
