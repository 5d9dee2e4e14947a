// Colour tables of 1-, 4- and 8-bit pictures, the three fixed ones and nearest-colour search.
#pragma once

#include "picture/PixelFormat.h"

#include <cstddef>
#include <vector>

namespace kapturix {

/// A colour table of at most 256 colours (high bytes cleared).
class Palette {
public:
    Palette() = default;
    /// Throws PictureError for more than 256 colours.
    explicit Palette(std::vector<Color> colors);

    /// Black (index 0) and white (index 1).
    static const Palette& blackWhite();
    /// The standard 16 colours: black, maroon, green, olive, navy, purple, teal, silver, grey,
    /// red, lime, yellow, blue, fuchsia, aqua, white.
    static const Palette& standard16();
    /// The fixed 256-colour halftone palette: indices 0 to 215 the colour cube with the
    /// levels 0, 51, 102, 153, 204, 255 (index = 36 × red level + 6 × green level + blue
    /// level, so 0 is black and 215 white), indices 216 to 255 forty further greys, eight
    /// between each two neighbouring cube greys, in ascending order.
    static const Palette& halftone();
    /// The default table of a palette format (1, 4 or 8 bits); empty for the others.
    static const Palette& defaultFor(PixelFormat format);

    std::size_t size() const { return colors_.size(); }
    bool empty() const { return colors_.empty(); }
    Color operator[](std::size_t i) const { return colors_[i]; }
    const std::vector<Color>& colors() const { return colors_; }

    /// The index of the colour nearest to `c` by squared red-green-blue distance, the lowest
    /// index among equally near ones; 0 for an empty table. Exact, searches every entry.
    int nearestIndex(Color c) const;

    bool operator==(const Palette& o) const { return colors_ == o.colors_; }
    bool operator!=(const Palette& o) const { return colors_ != o.colors_; }

private:
    std::vector<Color> colors_;
};

} // namespace kapturix
