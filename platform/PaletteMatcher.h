// Fast exact nearest-colour search in a colour table, for converting many pixels at a time.
#pragma once

#include "platform/Palette.h"

#include <cstdint>
#include <vector>

namespace kapturix {

/// The nearest entry of the halftone palette.
std::uint8_t halftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

/// Finds the nearest entry of one colour table, with the same answers as
/// Palette::nearestIndex(), but quickly: black/white by a threshold, the halftone palette by
/// its cube and grey ramp, any other table through a 32 × 32 × 32 grid whose cells list the
/// only entries that can be nearest for a colour inside them (filled as cells are first used).
/// Not for concurrent use; see matcherFor().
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
            return halftoneIndex(red, green, blue);
        case Kind::Grid:
            break;
        }
        return nearestInGrid(red, green, blue);
    }

private:
    enum class Kind { Empty, BlackWhite, Halftone, Grid };
    std::uint8_t nearestInGrid(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    std::int32_t fillCell(int cell);

    Palette palette_;
    Kind kind_ = Kind::Grid;
    std::vector<std::int32_t> cells_; // -1 unknown, 0..255 the answer, 256 + n: candidates_[n..]
    std::vector<std::uint16_t> candidates_; // count, then that many indices
};

/// A matcher for `palette` kept per thread and reused while the table stays the same.
PaletteMatcher& matcherFor(const Palette& palette);

} // namespace kapturix
