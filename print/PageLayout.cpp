// The page layout of a printed picture: its size and place on the page and where the footer starts.
#include "print/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kapturix {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

int saturate(std::int64_t value) {
    if (value > kIntMax)
        return kIntMax;
    if (value < kIntMin)
        return kIntMin;
    return int(value);
}

// (length div 100) × s: the division comes first, so the remainder below 100 is lost.
int scaleLength(int length, int percent) {
    return saturate(std::int64_t(length / 100) * percent);
}

struct Size {
    int width;
    int height;
};

// The start values: the picture area, or the picture's own size in printer pixels in each
// direction where the printer resolves finer than the display.
Size startSize(const PageMetrics& page, int pictureAreaHeight, int pictureWidth,
               int pictureHeight) {
    Size size{page.printableWidth, pictureAreaHeight};
    if (page.printerDpiX > page.displayDpiX)
        size.width = roundHalfEven(double(page.printerDpiX) / page.displayDpiX * pictureWidth);
    if (page.printerDpiY > page.displayDpiY)
        size.height = roundHalfEven(double(page.printerDpiY) / page.displayDpiY * pictureHeight);
    return size;
}

// Shrinks a picture wider than the page to its width, then one taller than the picture area
// to its height: by one ratio for both directions with proportions, else in that direction
// alone.
Size fitToArea(Size size, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
               bool keepProportions) {
    if (size.width > areaWidth) {
        if (keepProportions) {
            const double ratio = double(areaWidth) / pictureWidth;
            size.width = roundHalfEven(ratio * pictureWidth);
            size.height = roundHalfEven(ratio * pictureHeight);
        } else {
            size.width = areaWidth;
        }
    }
    if (size.height > areaHeight) {
        if (keepProportions) {
            const double ratio = double(areaHeight) / pictureHeight;
            size.height = roundHalfEven(ratio * pictureHeight);
            size.width = roundHalfEven(ratio * pictureWidth);
        } else {
            size.height = areaHeight;
        }
    }
    return size;
}

// The offset that centres `length` in `room`; 0 when it does not fit with room to spare.
int centredOffset(int room, int length) {
    const std::int64_t spare = std::int64_t(room) - length;
    return spare > 0 ? int(spare / 2) : 0;
}

} // namespace

bool PageLayout::operator==(const PageLayout& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height &&
           pictureAreaHeight == other.pictureAreaHeight && footerTop == other.footerTop;
}

int roundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= double(kIntMax))
        return kIntMax;
    if (value <= double(kIntMin))
        return kIntMin;
    // nearbyint rounds in the current rounding mode, which is to the nearest, ties to even.
    return int(std::nearbyint(value));
}

namespace {

double footerScale(const PageMetrics& page) {
    return double(page.printerDpiY) / page.displayDpiY;
}

int footerTopBelow(int areaHeight, const PageMetrics& page) {
    return roundHalfEven(areaHeight + kFooterOffset * footerScale(page));
}

} // namespace

int pictureAreaHeight(const PageMetrics& page, int k) {
    if (k < 1)
        return page.printableHeight;
    int height = page.printableHeight - kFooterAllowancePerLine * (k + 1);
    const int64_t linesHeight = int64_t(k) * std::max(page.footerLineHeight, 0);
    const auto footerEnd = [&](int area) { return footerTopBelow(area, page) + linesHeight; };
    if (footerEnd(height) > page.printableHeight) {
        // The lines need more than their allowance: the area ends where they all still fit.
        // A half of the rounded offset may go either way, hence the step back.
        height = int(std::max<int64_t>(page.printableHeight - linesHeight -
                                           roundHalfEven(kFooterOffset * footerScale(page)),
                                       0));
        while (height > 0 && footerEnd(height) > page.printableHeight)
            --height;
    }
    return std::max(height, 0);
}

PageLayout layoutPage(const PageMetrics& page, int pictureWidth, int pictureHeight,
                      const LayoutChoices& choices) {
    PageLayout layout;
    layout.pictureAreaHeight = pictureAreaHeight(page, choices.footerLines);
    const int areaWidth = page.printableWidth;
    const int areaHeight = layout.pictureAreaHeight;

    Size size = startSize(page, areaHeight, pictureWidth, pictureHeight);
    if (choices.scaled)
        size = {scaleLength(size.width, choices.scalePercent),
                scaleLength(size.height, choices.scalePercent)};
    size = fitToArea(size, areaWidth, areaHeight, pictureWidth, pictureHeight,
                     choices.keepProportions);
    if (choices.fullPage)
        size = {areaWidth, areaHeight};
    layout.width = size.width;
    layout.height = size.height;

    // Full page fills the area from its corner; centring then has nothing to move.
    if (choices.centred) {
        layout.x = centredOffset(areaWidth, layout.width);
        layout.y = centredOffset(areaHeight, layout.height);
    }

    layout.footerTop = footerTopBelow(areaHeight, page);
    return layout;
}

} // namespace kapturix
