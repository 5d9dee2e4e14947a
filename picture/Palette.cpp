// The fixed colour tables and exact nearest-colour search.
#include "picture/Palette.h"

#include "picture/PaletteMatcher.h"
#include "picture/Picture.h"

#include <array>
#include <limits>
#include <memory>

namespace kapturix {
namespace {

constexpr int kCubeStep = 51;
constexpr int kCubeColors = 216;

// The extra greys of the halftone palette: eight between each two cube greys.
std::array<std::uint8_t, 40> halftoneGreys() {
    std::array<std::uint8_t, 40> greys{};
    int n = 0;
    for (int k = 0; k < 5; ++k) {
        for (int j = 1; j <= 8; ++j) {
            greys[n++] = std::uint8_t(kCubeStep * k + (2 * kCubeStep * j + 9) / 18);
        }
    }
    return greys;
}

int distance2(Color a, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const int dr = int(colorRed(a)) - red;
    const int dg = int(colorGreen(a)) - green;
    const int db = int(colorBlue(a)) - blue;
    return dr * dr + dg * dg + db * db;
}

// For each sum r + g + b, the index (0..39) of the extra grey g with the smallest |3g - sum|,
// the lower one on a tie: that grey is the nearest of the extra greys to (r, g, b).
const std::array<std::uint8_t, 766>& greyForSum() {
    static const std::array<std::uint8_t, 766> table = [] {
        std::array<std::uint8_t, 766> t{};
        const auto greys = halftoneGreys();
        for (int sum = 0; sum < 766; ++sum) {
            int best = 0;
            for (int j = 1; j < 40; ++j) {
                if (std::abs(3 * greys[j] - sum) < std::abs(3 * greys[best] - sum)) {
                    best = j;
                }
            }
            t[sum] = std::uint8_t(best);
        }
        return t;
    }();
    return table;
}

} // namespace

Palette::Palette(std::vector<Color> colors) : colors_(std::move(colors)) {
    if (colors_.size() > 256) {
        throw PictureError("A palette holds at most 256 colours");
    }
    for (Color& c : colors_) {
        c &= 0xFFFFFF;
    }
}

const Palette& Palette::blackWhite() {
    static const Palette palette({kBlack, kWhite});
    return palette;
}

const Palette& Palette::standard16() {
    static const Palette palette({rgbColor(0, 0, 0), rgbColor(128, 0, 0), rgbColor(0, 128, 0),
                                  rgbColor(128, 128, 0), rgbColor(0, 0, 128), rgbColor(128, 0, 128),
                                  rgbColor(0, 128, 128), rgbColor(192, 192, 192),
                                  rgbColor(128, 128, 128), rgbColor(255, 0, 0), rgbColor(0, 255, 0),
                                  rgbColor(255, 255, 0), rgbColor(0, 0, 255), rgbColor(255, 0, 255),
                                  rgbColor(0, 255, 255), rgbColor(255, 255, 255)});
    return palette;
}

const Palette& Palette::halftone() {
    static const Palette palette = [] {
        std::vector<Color> colors;
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    colors.push_back(rgbColor(std::uint8_t(r * kCubeStep),
                                              std::uint8_t(g * kCubeStep),
                                              std::uint8_t(b * kCubeStep)));
                }
            }
        }
        for (std::uint8_t grey : halftoneGreys()) {
            colors.push_back(rgbColor(grey, grey, grey));
        }
        return Palette(std::move(colors));
    }();
    return palette;
}

const Palette& Palette::defaultFor(PixelFormat format) {
    static const Palette none;
    switch (format) {
    case PixelFormat::Bits1:
        return blackWhite();
    case PixelFormat::Bits4:
        return standard16();
    case PixelFormat::Bits8:
        return halftone();
    default:
        return none;
    }
}

int Palette::nearestIndex(Color c) const {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const int d = distance2(colors_[i], colorRed(c), colorGreen(c), colorBlue(c));
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

namespace {

// Per-value parts of the halftone distances, so that a match is a handful of lookups.
struct HalftoneTables {
    std::uint8_t level[256];      // nearest cube level
    std::uint16_t cubeError[256]; // squared distance to that level
    std::uint16_t square[256];
    std::uint8_t grey[40];

    HalftoneTables() {
        const auto greys = halftoneGreys();
        std::copy(greys.begin(), greys.end(), grey);
        for (int v = 0; v < 256; ++v) {
            level[v] = std::uint8_t((v + 25) / kCubeStep);
            const int d = v - level[v] * kCubeStep;
            cubeError[v] = std::uint16_t(d * d);
            square[v] = std::uint16_t(v * v);
        }
    }
};

const HalftoneTables& halftoneTables() {
    static const HalftoneTables tables;
    return tables;
}

} // namespace

std::uint8_t halftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The cube's nearest point is the nearest level per channel (levels are 51 apart, so
    // there are no ties); the nearest extra grey g follows from the channel sum s, and its
    // distance is r² + g² + b² − 2 g s + 3 g².
    static const HalftoneTables& t = halftoneTables();
    static const std::array<std::uint8_t, 766>& greyIndex = greyForSum();
    const int cubeDistance = t.cubeError[red] + t.cubeError[green] + t.cubeError[blue];
    const int sum = red + green + blue;
    const int j = greyIndex[std::size_t(sum)];
    const int g = t.grey[j];
    const int greyDistance =
        t.square[red] + t.square[green] + t.square[blue] - 2 * g * sum + 3 * g * g;
    if (greyDistance < cubeDistance) {
        return std::uint8_t(kCubeColors + j);
    }
    return std::uint8_t(36 * t.level[red] + 6 * t.level[green] + t.level[blue]);
}

PaletteMatcher::PaletteMatcher(const Palette& palette) : palette_(palette) {
    if (palette_.empty()) {
        kind_ = Kind::Empty;
    } else if (palette_ == Palette::blackWhite()) {
        kind_ = Kind::BlackWhite;
    } else if (palette_ == Palette::halftone()) {
        kind_ = Kind::Halftone;
    } else {
        cells_.assign(32 * 32 * 32, -1);
    }
}

std::uint8_t PaletteMatcher::nearestInGrid(std::uint8_t red, std::uint8_t green,
                                           std::uint8_t blue) {
    const int cell = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
    std::int32_t entry = cells_[cell];
    if (entry < 0) {
        entry = fillCell(cell);
    }
    if (entry < 256) {
        return std::uint8_t(entry);
    }
    const std::uint16_t* list = candidates_.data() + (entry - 256);
    const int count = list[0];
    int best = list[1];
    int bestDistance = distance2(palette_[best], red, green, blue);
    for (int i = 2; i <= count; ++i) {
        const int d = distance2(palette_[list[i]], red, green, blue);
        if (d < bestDistance) {
            bestDistance = d;
            best = list[i];
        }
    }
    return std::uint8_t(best);
}

// Keeps the entries whose nearest point of the cell is no farther than the smallest
// farthest-corner distance of any entry: only they can be nearest somewhere in the cell.
// Candidates stay in index order so that ties still go to the lowest index.
std::int32_t PaletteMatcher::fillCell(int cell) {
    const int lo[3] = {((cell >> 10) & 31) * 8, ((cell >> 5) & 31) * 8, (cell & 31) * 8};
    const std::size_t n = palette_.size();
    std::vector<int> nearDistance(n);
    int bound = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const int value[3] = {colorRed(palette_[i]), colorGreen(palette_[i]),
                              colorBlue(palette_[i])};
        int nearD = 0;
        int farD = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int low = lo[ch];
            const int high = lo[ch] + 7;
            const int v = value[ch];
            const int inside = v < low ? low - v : (v > high ? v - high : 0);
            const int outside = std::max(std::abs(v - low), std::abs(v - high));
            nearD += inside * inside;
            farD += outside * outside;
        }
        nearDistance[i] = nearD;
        bound = std::min(bound, farD);
    }
    std::vector<std::uint16_t> list;
    for (std::size_t i = 0; i < n; ++i) {
        if (nearDistance[i] <= bound) {
            list.push_back(std::uint16_t(i));
        }
    }
    std::int32_t entry;
    if (list.size() == 1) {
        entry = list[0];
    } else {
        entry = std::int32_t(256 + candidates_.size());
        candidates_.push_back(std::uint16_t(list.size()));
        candidates_.insert(candidates_.end(), list.begin(), list.end());
    }
    cells_[cell] = entry;
    return entry;
}

PaletteMatcher& matcherFor(const Palette& palette) {
    thread_local std::unique_ptr<PaletteMatcher> matcher;
    if (!matcher || matcher->palette() != palette) {
        matcher = std::make_unique<PaletteMatcher>(palette);
    }
    return *matcher;
}

} // namespace kapturix
