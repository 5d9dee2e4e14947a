// Drawing on a picture: filling, outlines, stretch copies and mirroring.
#include "picture/Picture.h"

#include "picture/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kapturix {

using namespace pixel_rows;

namespace {

// The clipped span [begin, end) of a target range on an axis of `limit` pixels.
std::pair<int, int> clipSpan(int start, int length, int limit) {
    // The sum is made in long long, so start + length cannot overflow int. Start -3, length 5 and
    // limit 10 give [0, 2). A range wholly outside becomes an empty span, not a reversed one:
    // start 15, length 5 gives [15, 15).
    const long long begin = std::max<long long>(start, 0);
    const long long end = std::min<long long>(static_cast<long long>(start) + length, limit);
    return {int(begin), int(std::max(begin, end))};
}

// Nearest-neighbour source coordinate of target offset `i` out of `targetLength`, sampling
// at pixel centres.
int sourceCoordinate(long long i, long long targetLength, long long sourceLength) {
    // The centre of target pixel i lies at (i + 1/2) / targetLength; doubling both sides keeps
    // this in integers. Enlarging 2 pixels to 4 gives 0, 0, 1, 1, and shrinking 4 to 2 gives 1, 3.
    // For i below targetLength the result stays below sourceLength.
    return int(((2 * i + 1) * sourceLength) / (2 * targetLength));
}

} // namespace

void Picture::fill(Color c) {
    if (isEmpty()) {
        return;
    }
    const std::uint8_t bgr[3] = {colorBlue(c), colorGreen(c), colorRed(c)};
    const RowEncoder encoder(*this);
    if (bitsPerPixel_ >= 8) {
        // One pixel gives the bytes; repeat them over the first row.
        encoder.encode(bgr, 0, 1, row(0));
        const std::size_t bytes = std::size_t(bitsPerPixel_ / 8);
        // Each byte repeats the one a whole pixel earlier, so the loop must run upwards: at 24
        // bits, byte 3 takes byte 0 and byte 6 then takes byte 3.
        for (std::size_t i = bytes; i < stride_; ++i) {
            row(0)[i] = row(0)[i - bytes];
        }
    } else {
        // Several pixels share a byte here, so each one is encoded at its own x.
        for (int x = 0; x < width_; ++x) {
            encoder.encode(bgr, x, 1, row(0));
        }
    }
    for (int y = 1; y < height_; ++y) {
        std::memcpy(row(y), row(0), stride_);
    }
}

void Picture::drawOutline(const PictureRect& rect, Color c) {
    if (rect.width <= 0 || rect.height <= 0 || isEmpty()) {
        return;
    }
    // The colour is matched once, and every outline pixel then stores the same raw value.
    const std::uint32_t value = RowEncoder(*this).value(colorBlue(c), colorGreen(c), colorRed(c));
    const long long left = rect.left;
    const long long top = rect.top;
    // The right and bottom edges are inclusive. With a width or height of 1 two edges coincide,
    // and their pixels just get the same value twice.
    const long long right = left + rect.width - 1;
    const long long bottom = top + rect.height - 1;
    auto put = [&](long long x, long long y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            setRawPixel(int(x), int(y), value);
        }
    };
    // Limiting the loop to the picture keeps a huge rectangle cheap, but an edge itself may still
    // lie outside, which put() must catch: left -5 and width 8 give x from 0 to 2, and the left
    // edge is dropped.
    const long long xFrom = std::max<long long>(left, 0);
    const long long xTo = std::min<long long>(right, width_ - 1);
    for (long long x = xFrom; x <= xTo; ++x) {
        put(x, top);
        put(x, bottom);
    }
    const long long yFrom = std::max<long long>(top, 0);
    const long long yTo = std::min<long long>(bottom, height_ - 1);
    for (long long y = yFrom; y <= yTo; ++y) {
        put(left, y);
        put(right, y);
    }
}

void Picture::stretchDraw(const PictureRect& target, const Picture& source) {
    if (source.isEmpty() || target.width <= 0 || target.height <= 0) {
        return;
    }
    const auto [x0, x1] = clipSpan(target.left, target.width, width_);
    const auto [y0, y1] = clipSpan(target.top, target.height, height_);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const int count = x1 - x0;
    std::vector<int> columns(static_cast<std::size_t>(count));
    // Offsets count from the unclipped target edge, so clipping cuts the image off without
    // shifting or rescaling it. With left -2, width 4 and a 2-pixel source, the first visible
    // column has offset 2 and reads source column 1.
    for (int i = 0; i < count; ++i) {
        columns[std::size_t(i)] = sourceCoordinate(x0 - static_cast<long long>(target.left) + i,
                                                   target.width, source.width_);
    }
    const bool raw = sameEncoding(source);
    const RowDecoder decoder(source);
    const RowEncoder encoder(*this);
    std::vector<std::uint8_t> sourceLine(raw ? 0 : std::size_t(source.width_) * 3);
    std::vector<std::uint8_t> line(raw ? 0 : std::size_t(count) * 3);
    // No source row is -1, so the first one is always decoded. Since sy never decreases as y
    // grows, remembering a single row is enough to decode each needed row once when enlarging.
    int decodedRow = -1;
    for (int y = y0; y < y1; ++y) {
        const int sy =
            sourceCoordinate(y - static_cast<long long>(target.top), target.height, source.height_);
        if (raw) {
            const std::uint8_t* from = source.row(sy);
            std::uint8_t* to = row(y);
            if (bitsPerPixel_ >= 8) {
                const std::size_t bytes = std::size_t(bitsPerPixel_ / 8);
                for (int i = 0; i < count; ++i) {
                    std::memcpy(to + std::size_t(x0 + i) * bytes,
                                from + std::size_t(columns[std::size_t(i)]) * bytes, bytes);
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    writeIndex(to, x0 + i, bitsPerPixel_,
                               readIndex(from, columns[std::size_t(i)], bitsPerPixel_));
                }
            }
            continue;
        }
        if (sy != decodedRow) {
            decoder.decode(source.row(sy), 0, source.width_, sourceLine.data());
            decodedRow = sy;
        }
        for (int i = 0; i < count; ++i) {
            std::memcpy(&line[std::size_t(i) * 3],
                        &sourceLine[std::size_t(columns[std::size_t(i)]) * 3], 3);
        }
        encoder.encode(line.data(), x0, count, row(y));
    }
}

void Picture::mirrorHorizontally() {
    if (bitsPerPixel_ >= 8) {
        const std::size_t bytes = std::size_t(bitsPerPixel_ / 8);
        std::uint8_t tmp[4];
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* r = row(y);
            // The width test must come before a < b counts, because width 0 makes b wrap to the
            // largest size_t. The middle pixel of an odd width stays where it is.
            for (std::size_t a = 0, b = std::size_t(width_) - 1; width_ > 0 && a < b; ++a, --b) {
                std::memcpy(tmp, r + a * bytes, bytes);
                std::memcpy(r + a * bytes, r + b * bytes, bytes);
                std::memcpy(r + b * bytes, tmp, bytes);
            }
        }
        return;
    }
    // Swapped pixels can share a byte, so the row is read from a copy; otherwise the second half
    // would read pixels already overwritten.
    std::vector<std::uint8_t> copy(stride_);
    for (int y = 0; y < height_; ++y) {
        std::memcpy(copy.data(), row(y), stride_);
        for (int x = 0; x < width_; ++x) {
            writeIndex(row(y), x, bitsPerPixel_,
                       readIndex(copy.data(), width_ - 1 - x, bitsPerPixel_));
        }
    }
}

} // namespace kapturix
