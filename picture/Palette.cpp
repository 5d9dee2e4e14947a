// The fixed colour tables and exact nearest-colour search.
#include "picture/Palette.h"

#include "picture/PaletteMatcher.h"
#include "picture/Picture.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace kapturix {
namespace {

constexpr int kCubeStep = 51;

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

namespace detail {

HalftoneTables::HalftoneTables() {
    const auto greys = halftoneGreys();
    const auto& nearestGrey = greyForSum();
    std::copy(nearestGrey.begin(), nearestGrey.end(), greyOfSum);
    for (int j = 0; j < 40; ++j) {
        grey[j] = greys[std::size_t(j)];
    }
    for (int v = 0; v < 256; ++v) {
        level[v] = std::uint8_t((v + 25) / kCubeStep);
        const int d = v - level[v] * kCubeStep;
        cubeError[v] = std::uint16_t(d * d);
        square[v] = std::uint16_t(v * v);
    }
}

const HalftoneTables& halftoneTables() {
    static const HalftoneTables tables;
    return tables;
}

} // namespace detail

std::uint8_t halftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    static const detail::HalftoneTables& t = detail::halftoneTables();
    return detail::halftoneIndex(t, red, green, blue);
}

PaletteMatcher::PaletteMatcher(const Palette& palette) : palette_(palette) {
    if (palette_.empty()) {
        kind_ = Kind::Empty;
    } else if (palette_ == Palette::blackWhite()) {
        kind_ = Kind::BlackWhite;
    } else if (palette_ == Palette::halftone()) {
        kind_ = Kind::Halftone;
        halftone_ = &detail::halftoneTables();
    } else {
        cells_.assign(std::size_t(1) << 18, kUnknown);
    }
}

// Keeps the entries whose nearest point of the cell is no farther than the smallest
// farthest-corner distance of any entry: only they can be nearest (or tie) somewhere in the
// cell. With one left it is the cell's answer; else each colour of the cell is searched among
// them in index order, so that ties still go to the lowest index.
std::uint32_t PaletteMatcher::fillCell(std::size_t cell) {
    const int lo[3] = {int((cell >> 12) & 63) * 4, int((cell >> 6) & 63) * 4, int(cell & 63) * 4};
    std::uint8_t answers[64];
    const std::size_t n = palette_.size();
    int nearDistance[256];
    int bound = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const int value[3] = {colorRed(palette_[i]), colorGreen(palette_[i]),
                              colorBlue(palette_[i])};
        int nearD = 0;
        int farD = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int low = lo[ch];
            const int high = lo[ch] + 3;
            const int v = value[ch];
            const int inside = v < low ? low - v : (v > high ? v - high : 0);
            const int outside = std::max(std::abs(v - low), std::abs(v - high));
            nearD += inside * inside;
            farD += outside * outside;
        }
        nearDistance[i] = nearD;
        bound = std::min(bound, farD);
    }
    int candidates[256][3];
    std::uint8_t candidateIndex[256];
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (nearDistance[i] <= bound) {
            candidates[count][0] = colorRed(palette_[i]);
            candidates[count][1] = colorGreen(palette_[i]);
            candidates[count][2] = colorBlue(palette_[i]);
            candidateIndex[count++] = std::uint8_t(i);
        }
    }
    if (count == 1) {
        return cells_[cell] = candidateIndex[0];
    }
    for (int k = 0; k < 64; ++k) {
        const int r = lo[0] + (k >> 4), g = lo[1] + ((k >> 2) & 3), b = lo[2] + (k & 3);
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int c = 0; c < count; ++c) {
            const int dr = candidates[c][0] - r, dg = candidates[c][1] - g,
                      db = candidates[c][2] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
        answers[k] = candidateIndex[best];
    }
    return storeCell(cell, answers);
}

// A cell whose 64 colours share one answer holds it; else its answers are kept.
std::uint32_t PaletteMatcher::storeCell(std::size_t cell, const std::uint8_t* answers) {
    if (std::all_of(answers, answers + 64, [&](std::uint8_t a) { return a == answers[0]; })) {
        return cells_[cell] = answers[0];
    }
    const std::uint32_t entry = std::uint32_t(256 + answers_.size());
    answers_.insert(answers_.end(), answers, answers + 64);
    return cells_[cell] = entry;
}

std::shared_ptr<PaletteMatcher> matcherFor(const Palette& palette) {
    // Most recently used first; a rebuild and a conversion may alternate between two tables.
    constexpr std::size_t kKept = 4;
    thread_local std::vector<std::shared_ptr<PaletteMatcher>> matchers;
    auto found = std::find_if(matchers.begin(), matchers.end(),
                              [&](const auto& m) { return m->palette() == palette; });
    if (found != matchers.end() && found == matchers.begin()) {
        return *found;
    }
    std::shared_ptr<PaletteMatcher> matcher;
    if (found != matchers.end()) {
        matcher = *found;
        matchers.erase(found);
    } else {
        matcher = std::make_shared<PaletteMatcher>(palette);
        if (matchers.size() >= kKept) {
            matchers.pop_back();
        }
    }
    matchers.insert(matchers.begin(), matcher);
    return matcher;
}

} // namespace kapturix
