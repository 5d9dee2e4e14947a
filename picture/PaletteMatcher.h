// Fast exact nearest-colour search in a colour table, for converting many pixels at a time.
#pragma once

#include "picture/Palette.h"

#include <cstddef>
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

/// The answers of one PaletteMatcher, remembered: the same exact answers, but a colour met
/// before costs a comparison (the previous pixel's colour, for runs of equal pixels) or one
/// lookup in a small direct-mapped table (the few colours of a screen capture). For the
/// pixels of one picture; not for concurrent use.
class CachedMatcher {
public:
    explicit CachedMatcher(PaletteMatcher& matcher)
        : matcher_(matcher), colors_(kSlots, kNone), indices_(kSlots, 0) {}

    /// The nearest entry to the colour 0x00RRGGBB (blue in the low byte).
    std::uint8_t operator()(std::uint32_t bgr) {
        if (bgr == lastColor_) {
            return lastIndex_;
        }
        const std::uint32_t slot = (bgr * 2654435761u) >> (32 - kSlotBits);
        if (colors_[slot] != bgr) {
            colors_[slot] = bgr;
            indices_[slot] = matcher_.nearest(std::uint8_t(bgr >> 16), std::uint8_t(bgr >> 8),
                                              std::uint8_t(bgr));
        }
        lastColor_ = bgr;
        lastIndex_ = indices_[slot];
        return lastIndex_;
    }

private:
    static constexpr int kSlotBits = 12;
    static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF; // no 24-bit colour

    PaletteMatcher& matcher_;
    std::vector<std::uint32_t> colors_;
    std::vector<std::uint8_t> indices_;
    std::uint32_t lastColor_ = kNone;
    std::uint8_t lastIndex_ = 0;
};

/// A matcher for `palette` kept per thread and reused while the table stays the same.
PaletteMatcher& matcherFor(const Palette& palette);

} // namespace kapturix
