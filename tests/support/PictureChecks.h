// Assertions on pictures of the picture model, for tests of whatever makes pictures.
#pragma once

#include "picture/Picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kapturix::test {

/// Both pictures have the same size and show the same colour at every pixel, whatever their
/// encodings.
inline ::testing::AssertionResult sameColors(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << a.width() << " x " << a.height() << " against "
                                             << b.width() << " x " << b.height();
    std::vector<uint8_t> rowA(size_t(a.width()) * 3), rowB(rowA.size());
    for (int y = 0; y < a.height(); ++y) {
        a.readRow24(y, rowA.data());
        b.readRow24(y, rowB.data());
        if (rowA != rowB)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

/// The picture's colours as red, green, blue bytes, row after row, as ImageMagick's "rgb:"
/// output gives them.
inline std::string rgbBytes(const Picture& picture) {
    std::string out;
    std::vector<uint8_t> bgr(size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        picture.readRow24(y, bgr.data());
        for (size_t i = 0; i < bgr.size(); i += 3)
            out += {char(bgr[i + 2]), char(bgr[i + 1]), char(bgr[i])};
    }
    return out;
}

} // namespace kapturix::test
