// Metafiles written from pictures and read back, shared by the metafile tests.
#pragma once

#include "files/Metafile.h"

#include "tests/files/MetafileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kapturix::files::test {
namespace {

inline Picture colourful(int width, int height) {
    Picture p(width, height, PixelFormat::Bits24);
    // The factors differ for each channel and direction, so swapped axes, flipped rows or
    // exchanged channels show up in a comparison. Values wrap at 256: x = 7 gives 259, stored as
    // 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, rgbColor(uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11)));
    return p;
}

inline Bytes emfOf(const Picture& p, const ReferenceDevice& device = {}) {
    VectorByteSink sink;
    writeEnhancedMetafile(p, sink, device);
    return sink.bytes();
}

inline Bytes wmfOf(const Picture& p) {
    VectorByteSink sink;
    writeWindowsMetafile(p, sink);
    return sink.bytes();
}

inline MetafileInfo infoOf(const Bytes& file, int dpi = 96) {
    MetafilePlayOptions options;
    options.displayDpi = dpi;
    return readMetafileInfo(ByteSource(file), options);
}

inline void expectSamePixels(const Picture& a, const Picture& b) {
    // A failed assertion returns from this helper only, and the calling test goes on. Checking the
    // sizes first keeps the loops below from reading outside the second picture.
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

// The canvas rectangle the transform of a bitmap call puts the target on.
inline MetafileRect mappedTarget(const CanvasCall& c) {
    // Two opposite corners are mapped and subtracted, so a mirroring transform would show as a
    // negative width or height.
    MetafilePoint a = c.style.transform.map({c.target.x, c.target.y});
    MetafilePoint b =
        c.style.transform.map({c.target.x + c.target.width, c.target.y + c.target.height});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

} // namespace
} // namespace kapturix::files::test
