// The page layout of a printed picture: its size and place on the page and where the footer starts.
#pragma once

namespace kapturix {

/// What the printer and the display say about the page, in their own pixels.
struct PageMetrics {
    int printableWidth = 0;  ///< Pw: printable width of the page in printer pixels
    int printableHeight = 0; ///< Ph: printable height of the page in printer pixels
    int printerDpiX = 0;     ///< Dx: the printer's horizontal resolution (pixels per inch)
    int printerDpiY = 0;     ///< Dy: the printer's vertical resolution
    /// Sx: the display's horizontal resolution less 20 (see displayLayoutDpi()). Positive.
    int displayDpiX = 0;
    /// Sy: the display's vertical resolution less 20. Positive.
    int displayDpiY = 0;
    /// The height of one footer line in the footer font on this printer, in printer pixels;
    /// 0 when the lines are taken to fit the allowance of 48 per line.
    int footerLineHeight = 0;
};

/// The layout choices of the print page.
struct LayoutChoices {
    bool scaled = true;          ///< apply `scalePercent`
    int scalePercent = 100;      ///< s, 10 to 200
    bool fullPage = false;       ///< stretch over the whole picture area (wins over the rest)
    bool keepProportions = true; ///< keep the aspect ratio when the picture must shrink
    bool centred = true;         ///< centre in the picture area above the footer allowance
    int footerLines = 0;         ///< k: footer lines chosen, 0 to 3
};

/// The printed picture's rectangle in printer pixels, the picture area and the footer's start.
struct PageLayout {
    int x = 0;                 ///< X: left edge of the printed picture
    int y = 0;                 ///< Y: top edge of the printed picture
    int width = 0;             ///< W
    int height = 0;            ///< H
    int pictureAreaHeight = 0; ///< Ha: the printable height less the footer allowance
    int footerTop = 0;         ///< y of the first footer line's top: Ha + 8 × fy to the nearest

    bool operator==(const PageLayout& other) const;
    bool operator!=(const PageLayout& other) const { return !(*this == other); }
};

/// Printer pixels of footer allowance for each chosen footer line and for one line more.
inline constexpr int kFooterAllowancePerLine = 48;
/// Footer offset below the picture area, in display pixels (multiplied by fy).
inline constexpr int kFooterOffset = 8;
/// Subtracted from the display's resolution before it is compared with the printer's.
inline constexpr int kDisplayDpiAllowance = 20;

/// Sx or Sy: a display resolution less 20.
constexpr int displayLayoutDpi(int displayDpi) {
    return displayDpi - kDisplayDpiAllowance;
}

/// Rounds to the nearest whole number, a half going to the even neighbour; values beyond the
/// 32-bit range saturate and a value that is not a number gives 0.
int roundHalfEven(double value);

/// The picture area's height Ha for `k` footer lines: Ph − 48 × (k + 1) when k ≥ 1, else Ph;
/// lower still where the lines, starting at Ha + 8 × fy and following each other at the
/// footer line height, would not end within the printable height (on a printer of more than
/// about 300 pixels per inch the font is taller than its 48 pixels). Never below 0.
int pictureAreaHeight(const PageMetrics& page, int k);

/// Lays a picture of `pictureWidth` × `pictureHeight` (Iw × Ih) out on the page:
/// Ha := pictureAreaHeight(page, k); the size starts at Pw × Ha, becomes
/// fx × Iw (fx = Dx / Sx) when Dx > Sx and fy × Ih when Dy > Sy (to the nearest); the scale
/// divides by 100 before it multiplies by s; a picture wider than Pw is fitted to the width,
/// then one taller than Ha to the height (keeping its proportions, or squeezed in that
/// direction only); full page sets Pw × Ha. Centring moves the picture only in a direction
/// where it is smaller than Pw or Ha. The footer starts at Ha + 8 × fy to the nearest.
PageLayout layoutPage(const PageMetrics& page, int pictureWidth, int pictureHeight,
                      const LayoutChoices& choices);

} // namespace kapturix
