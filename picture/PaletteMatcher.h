// Fast exact nearest-colour search in a colour table, for converting many pixels at a time.
#pragma once

#include "picture/Palette.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kapturix {

namespace detail {

// Per-value parts of the halftone distances, so that a match is a handful of lookups.
struct HalftoneTables {
    HalftoneTables();
    std::uint8_t level[256];      // nearest cube level
    std::uint16_t cubeError[256]; // squared distance to that level
    std::uint16_t square[256];
    std::uint8_t greyOfSum[766]; // the extra grey (0..39) nearest to a colour of that sum
    std::uint8_t grey[40];
};
const HalftoneTables& halftoneTables();

// The cube's nearest point is the nearest level per channel (levels are 51 apart, so there
// are no ties); the nearest extra grey g follows from the channel sum s, and its distance is
// r² + g² + b² − 2 g s + 3 g².
inline std::uint8_t halftoneIndex(const HalftoneTables& t, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue) {
    const int cubeDistance = t.cubeError[red] + t.cubeError[green] + t.cubeError[blue];
    const int sum = red + green + blue;
    const int j = t.greyOfSum[sum];
    const int g = t.grey[j];
    const int greyDistance =
        t.square[red] + t.square[green] + t.square[blue] - 2 * g * sum + 3 * g * g;
    const int cube = 36 * t.level[red] + 6 * t.level[green] + t.level[blue];
    return std::uint8_t(greyDistance < cubeDistance ? 216 + j : cube);
}

} // namespace detail

/// The nearest entry of the halftone palette.
std::uint8_t halftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

/// Finds the nearest entry of one colour table, with the same answers as
/// Palette::nearestIndex(), but quickly: black/white by a threshold, the halftone palette by
/// its cube and grey ramp (a handful of loads from small tables), any other table through a
/// 64 × 64 × 64 grid of 4 × 4 × 4 colour cells, filled as cells are first used: a cell holds
/// its one answer when a single entry can be nearest inside it, else the exact answers of its
/// 64 colours. A match is one or two loads whatever the number of distinct colours. Not for
/// concurrent use; see matcherFor().
class PaletteMatcher {
public:
    explicit PaletteMatcher(const Palette& palette);

    const Palette& palette() const { return palette_; }
    std::uint8_t nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        switch (kind_) {
        case Kind::Empty:
            return 0;
        case Kind::BlackWhite:
            // Nearer to black exactly when r + g + b < 382.5.
            return red + green + blue < 383 ? 0 : 1;
        case Kind::Halftone:
            return detail::halftoneIndex(*halftone_, red, green, blue);
        case Kind::Grid:
            break;
        }
        return nearestInGrid(red, green, blue);
    }

private:
    enum class Kind { Empty, BlackWhite, Halftone, Grid };
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

    std::uint8_t nearestInGrid(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const std::size_t cell =
            (std::size_t(red >> 2) << 12) | (std::size_t(green >> 2) << 6) | std::size_t(blue >> 2);
        std::uint32_t entry = cells_[cell];
        if (entry == kUnknown) {
            entry = fillCell(cell);
        }
        if (entry < 256) {
            return std::uint8_t(entry);
        }
        return answers_[entry - 256 +
                        std::size_t(((red & 3) << 4) | ((green & 3) << 2) | (blue & 3))];
    }
    [[gnu::noinline]] std::uint32_t fillCell(std::size_t cell);
    std::uint32_t storeCell(std::size_t cell, const std::uint8_t* answers);

    Palette palette_;
    Kind kind_ = Kind::Grid;
    const detail::HalftoneTables* halftone_ = nullptr;
    // Per cell: kUnknown, the answer 0..255, or 256 + n for the 64 answers at answers_[n..].
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint8_t> answers_;
};

/// One PaletteMatcher's answers for the pixels of one picture, with the previous pixel's
/// colour remembered, so that a run of equal pixels costs a comparison. Not for concurrent use.
class CachedMatcher {
public:
    explicit CachedMatcher(PaletteMatcher& matcher) : matcher_(matcher) {}

    /// The nearest entry to the colour 0x00RRGGBB (blue in the low byte).
    std::uint8_t operator()(std::uint32_t bgr) {
        if (bgr != lastColor_) {
            lastColor_ = bgr;
            lastIndex_ = matcher_.nearest(std::uint8_t(bgr >> 16), std::uint8_t(bgr >> 8),
                                          std::uint8_t(bgr));
        }
        return lastIndex_;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF; // no 24-bit colour

    PaletteMatcher& matcher_;
    std::uint32_t lastColor_ = kNone;
    std::uint8_t lastIndex_ = 0;
};

/// A matcher for `palette`, kept per thread for the last few tables used, so that the cells it
/// has filled serve the next picture with the same table. Shared: one still in use outlives
/// its place in the list.
std::shared_ptr<PaletteMatcher> matcherFor(const Palette& palette);

} // namespace kapturix
