// The page layout: the printed picture's size and place and the footer's start, case by case.
#include "print/PageLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kapturix {

// Pins the page layout to figures worked out by hand. The page builders and the chained choices
// make a case's input, expectLayouts compares whole layouts, and PrintTo, placed in the namespace
// where googletest looks for it, spells out a mismatch. Expected layouts list x, y, width, height,
// picture area height and footer top, in printer pixels. With no footer line the footer top lies
// below the page, as 6863 on a height of 6800.
void PrintTo(const PageLayout& l, std::ostream* out) {
    *out << "{x " << l.x << ", y " << l.y << ", w " << l.width << ", h " << l.height << ", Ha "
         << l.pictureAreaHeight << ", footer " << l.footerTop << "}";
}

namespace {

// A page of the worked example: 600 dpi, 4800 × 6800 printable, a display of 96 dpi.
PageMetrics page600() {
    // displayLayoutDpi takes 20 off the 96, so a picture pixel covers 600 / 76 = 7.89 printer
    // pixels in both directions.
    return {4800, 6800, 600, 600, displayLayoutDpi(96), displayLayoutDpi(96)};
}

PageMetrics page(int width, int height, int printerDpi, int displayDpi) {
    return {width,
            height,
            printerDpi,
            printerDpi,
            displayLayoutDpi(displayDpi),
            displayLayoutDpi(displayDpi)};
}

// Readable choices: Choices().scale(50).lines(2).
struct Choices : LayoutChoices {
    // Starts from 100 %, in proportion, centred and without a footer, so a case names only what
    // differs.
    Choices() {
        scaled = true;
        scalePercent = 100;
        fullPage = false;
        keepProportions = true;
        centred = true;
        footerLines = 0;
    }
    // Also switches scaling back on, so it undoes an earlier unscaled(). Like the other setters it
    // returns the object itself, which lets the calls chain.
    Choices& scale(int percent) {
        scaled = true;
        scalePercent = percent;
        return *this;
    }
    Choices& unscaled() {
        scaled = false;
        return *this;
    }
    Choices& wholePage() {
        fullPage = true;
        return *this;
    }
    Choices& distorting() {
        keepProportions = false;
        return *this;
    }
    Choices& uncentred() {
        centred = false;
        return *this;
    }
    Choices& lines(int k) {
        footerLines = k;
        return *this;
    }
};

struct LayoutCase {
    std::string name;
    PageMetrics page;
    int pictureWidth;
    int pictureHeight;
    // A Choices is cut down to this base type when a case is built; nothing is lost, as it adds
    // only methods.
    LayoutChoices choices;
    PageLayout expected;
};

void expectLayouts(const std::vector<LayoutCase>& cases) {
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layoutPage(c.page, c.pictureWidth, c.pictureHeight, c.choices), c.expected);
    }
}

TEST(PageLayout, WorkedExample) {
    // 800 × 600 starts at 6316 × 4737, and 100 % makes it 6300 × 4700. That is wider than 4800, so
    // the ratio 4800 / 800 = 6 gives a height of 3600 and y = (6656 − 3600) / 2 = 1528. At 50 % it
    // is 63 × 50 = 3150 by 47 × 50 = 2350, which fits and is centred in both directions.
    expectLayouts({
        {"100 %", page600(), 800, 600, Choices().lines(2), {0, 1528, 4800, 3600, 6656, 6719}},
        {"50 %",
         page600(),
         800,
         600,
         Choices().lines(2).scale(50),
         {825, 2153, 3150, 2350, 6656, 6719}},
    });
}

// The allowance is 48 per line and 48 once more as soon as there is a line. The picture stays 4800
// × 3600, so a further line lifts it by half of 48: 1552, 1528, 1504.
TEST(PageLayout, FooterAllowanceGrowsWithEachLine) {
    // 8 × fy = 63.16 printer pixels below the picture area.
    expectLayouts({
        {"no line: the whole printable height",
         page600(),
         800,
         600,
         Choices().lines(0),
         {0, 1600, 4800, 3600, 6800, 6863}},
        {"one line: 96 shorter",
         page600(),
         800,
         600,
         Choices().lines(1),
         {0, 1552, 4800, 3600, 6704, 6767}},
        {"two lines: 144 shorter",
         page600(),
         800,
         600,
         Choices().lines(2),
         {0, 1528, 4800, 3600, 6656, 6719}},
        {"three lines: 192 shorter",
         page600(),
         800,
         600,
         Choices().lines(3),
         {0, 1504, 4800, 3600, 6608, 6671}},
    });
}

// The page builders give no footer line height, so the 48 per line decides the area unless a case
// comes through here. The metrics are a copy, and the caller's page stays as it was.
PageMetrics withLineHeight(PageMetrics metrics, int lineHeight) {
    metrics.footerLineHeight = lineHeight;
    return metrics;
}

// The area is the smaller of two figures: the page less the allowance, and the largest area that
// still leaves room for the offset and the lines. With two lines of 94 these are 6656 and 6549, so
// 6549 counts. When the lines alone overfill the page, the area is 0.
TEST(PageLayout, FooterLinesTallerThanTheirAllowanceShortenThePictureArea) {
    struct AreaCase {
        const char* name;
        PageMetrics page;
        int k;
        int expectedArea;
    };
    const AreaCase cases[] = {
        // 8 × fy = 31.6 → 32, and 32 + 3 × 40 fits the 192 of three lines: the figures stay.
        {"300 dpi, lines of 40", withLineHeight(page(2400, 3400, 300, 96), 40), 3, 3400 - 192},
        // The worked example with the real font: 63 + 2 × 94 needs more than 144.
        {"600 dpi, two lines of 94", withLineHeight(page600(), 94), 2, 6800 - 63 - 2 * 94},
        // The test queue's page: 9583 × 13699 at 1200 dpi, offset 126.3, lines of 186.
        {"1200 dpi, three lines of 186", withLineHeight(page(9583, 13699, 1200, 96), 186), 3,
         13699 - 126 - 3 * 186},
        // fy = 1.0625: the offset 8.5 rounds with the area, to 892 + 8 or to 893 + 9, so an
        // odd start goes one back.
        {"offset of a half, even", withLineHeight(page(1000, 1000, 340, 340), 100), 1, 892},
        {"offset of a half, odd", withLineHeight(page(1000, 1001, 340, 340), 100), 1, 892},
        {"lines taller than the page", withLineHeight(page(1000, 300, 600, 96), 200), 2, 0},
        {"no line needs no room", withLineHeight(page600(), 500), 0, 6800},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureAreaHeight(c.page, c.k), c.expectedArea);
        // The whole layout must report the same area as the helper on its own.
        EXPECT_EQ(layoutPage(c.page, 800, 600, Choices().lines(c.k)).pictureAreaHeight,
                  c.expectedArea);
    }
}

TEST(PageLayout, EveryFooterLineEndsWithinThePrintableHeight) {
    // The line heights go from none over ten points to ten points and 15 % more; at 600 dpi the
    // last two are 83 and 96.
    for (const int dpi : {150, 300, 360, 600, 720, 1200, 2400})
        for (const int displayDpi : {96, 120, 192})
            for (const int k : {1, 2, 3})
                for (const int lineHeight : {0, 20, dpi * 10 / 72, dpi * 10 * 115 / 7200 + 1}) {
                    SCOPED_TRACE(::testing::Message() << dpi << " dpi, display " << displayDpi
                                                      << ", " << k << " × " << lineHeight);
                    // The size in pixels grows with the resolution, so the page stays at 8 × 11
                    // inches.
                    const PageMetrics metrics =
                        withLineHeight(page(dpi * 8, dpi * 11, dpi, displayDpi), lineHeight);
                    const PageLayout layout = layoutPage(metrics, 800, 600, Choices().lines(k));
                    EXPECT_LE(layout.footerTop + k * lineHeight, metrics.printableHeight);
                    // Never lower than needed: one pixel more of area and the lines either
                    // overflow or the allowance of 48 per line already held them.
                    const int partArea = metrics.printableHeight - 48 * (k + 1);
                    if (layout.pictureAreaHeight < partArea) {
                        // Area and offset are rounded as one sum, because the half-even rule
                        // depends on the whole value: 892 + 8.5 gives 900, but 893 + 8.5 gives
                        // 902.
                        const int nextTop =
                            roundHalfEven(layout.pictureAreaHeight + 1 +
                                          8.0 * metrics.printerDpiY / metrics.displayDpiY);
                        EXPECT_GT(nextTop + k * lineHeight, metrics.printableHeight);
                    } else {
                        EXPECT_EQ(layout.pictureAreaHeight, partArea);
                    }
                }
}

TEST(PageLayout, ScalingDividesBeforeItMultiplies) {
    // 800 × 600 at fx = fy = 600 / 76 starts at 6316 × 4737.
    const PageMetrics large = page(20000, 20000, 600, 96);
    // 6316 / 100 leaves 63, and 63 × 200 is 12600, where multiplying first would give 12632. The
    // unscaled picture keeps 6316 × 4737, with y = (20000 − 4737) / 2 = 7631.5 cut to 7631.
    expectLayouts({
        {"200 %", large, 800, 600, Choices().scale(200), {3700, 5300, 12600, 9400, 20000, 20063}},
        {"10 %", large, 800, 600, Choices().scale(10), {9685, 9765, 630, 470, 20000, 20063}},
        {"unscaled keeps the start size",
         large,
         800,
         600,
         Choices().unscaled(),
         {6842, 7631, 6316, 4737, 20000, 20063}},
        // 10 × 10 picture pixels are 79 printer pixels: below 100 nothing is left at any scale.
        {"a start size below 100 vanishes",
         large,
         10,
         10,
         Choices().scale(200),
         {10000, 10000, 0, 0, 20000, 20063}},
    });
}

TEST(PageLayout, WithoutProportionsATooLargePictureIsSqueezedInThatDirectionOnly) {
    // Only the side that overflows is set to the page's: 7800 × 2300 becomes 4800 × 2300, centred
    // at y = (6800 − 2300) / 2 = 2250. 1000 × 1500 starts at 7895 × 11842, too large both ways, so
    // both sides are set.
    expectLayouts({
        // 1000 × 300 starts at 7895 × 2368, scaled to 7800 × 2300.
        {"too wide keeps its height",
         page600(),
         1000,
         300,
         Choices().distorting(),
         {0, 2250, 4800, 2300, 6800, 6863}},
        // 300 × 1000 starts at 2368 × 7895, scaled to 2300 × 7800.
        {"too tall keeps its width",
         page600(),
         300,
         1000,
         Choices().distorting(),
         {1250, 0, 2300, 6800, 6800, 6863}},
        {"too wide and too tall fills the area",
         page600(),
         1000,
         1500,
         Choices().distorting(),
         {0, 0, 4800, 6800, 6800, 6863}},
    });
}

TEST(PageLayout, WithProportionsATooLargePictureFitsBothDirections) {
    // The ratio is the page's side over the picture's own, not over the scaled size: 4800 / 1000 =
    // 4.8 turns 300 into 1440. In the last case the width becomes 1000 × 6800 / 1500 = 4533, and
    // half of the spare 267 is cut to 133.
    expectLayouts({
        {"too wide: the width's ratio 4.8",
         page600(),
         1000,
         300,
         Choices(),
         {0, 2680, 4800, 1440, 6800, 6863}},
        {"too tall: the height's ratio 6.8",
         page600(),
         300,
         1000,
         Choices(),
         {1380, 0, 2040, 6800, 6800, 6863}},
        // Fitted to the width (4800 × 7200), still too tall, then to the height (6800 / 1500).
        {"too wide and too tall: width first, then height",
         page600(),
         1000,
         1500,
         Choices(),
         {133, 0, 4533, 6800, 6800, 6863}},
    });
}

TEST(PageLayout, FullPageIgnoresScaleProportionsAndCentring) {
    // Even 10 × 10, whose start size is only 79 × 79, is stretched over the page. The footer still
    // takes its share: two lines leave 6656 of 6800.
    expectLayouts({
        {"50 %",
         page600(),
         800,
         600,
         Choices().lines(2).scale(50).wholePage(),
         {0, 0, 4800, 6656, 6656, 6719}},
        {"unscaled small picture",
         page600(),
         10,
         10,
         Choices().unscaled().wholePage(),
         {0, 0, 4800, 6800, 6800, 6863}},
        {"without proportions",
         page600(),
         1000,
         1500,
         Choices().distorting().wholePage(),
         {0, 0, 4800, 6800, 6800, 6863}},
    });
}

TEST(PageLayout, CentringOnlyMovesAPictureSmallerThanTheArea) {
    // Each direction is centred on its own, with the half pixel cut: (4801 − 3150) / 2 = 825.5
    // gives 825. In the squeezed case the start is the page itself, 1000 × 1000; 200 % doubles it
    // and the squeeze brings it back, which leaves no room to centre in.
    expectLayouts({
        {"as wide as the page stays at the left",
         page600(),
         800,
         600,
         Choices().lines(2),
         {0, 1528, 4800, 3600, 6656, 6719}},
        {"as tall as the picture area stays at the top",
         page600(),
         300,
         1000,
         Choices(),
         {1380, 0, 2040, 6800, 6800, 6863}},
        {"squeezed to the page in both directions",
         page(1000, 1000, 72, 96),
         800,
         600,
         Choices().scale(200).distorting(),
         {0, 0, 1000, 1000, 1000, 1008}},
        {"not centred",
         page600(),
         800,
         600,
         Choices().lines(2).scale(50).uncentred(),
         {0, 0, 3150, 2350, 6656, 6719}},
        {"odd spare room drops its half pixel",
         page(4801, 6801, 600, 96),
         800,
         600,
         Choices().scale(50),
         {825, 2225, 3150, 2350, 6801, 6864}},
    });
}

// The two directions are judged separately. At 72 by 600 dpi the width starts at the page's 576,
// while the height is 60 × 600 / 76 = 474, centred at (792 − 474) / 2 = 159. In the first case 100
// % still cuts 576 × 792 to whole hundreds, 500 × 700.
TEST(PageLayout, PrinterNotFinerThanTheDisplayStartsAtThePageSize) {
    // 72 dpi is not above 96 − 20, and 76 is not either: the area is the start in both
    // directions; 8 × 72 / 76 = 7.58 and 8 × 76 / 76 = 8.
    expectLayouts({
        {"72 dpi", page(576, 792, 72, 96), 800, 600, Choices(), {38, 46, 500, 700, 792, 800}},
        {"exactly the display's resolution less 20",
         page(576, 792, 76, 96),
         800,
         600,
         Choices().unscaled(),
         {0, 0, 576, 792, 792, 800}},
        {"finer in one direction only",
         {576, 792, 72, 600, 76, 76},
         80,
         60,
         Choices().unscaled(),
         {0, 159, 576, 474, 792, 855}},
    });
}

TEST(PageLayout, RoundsHalvesToTheEvenNeighbour) {
    // fx = fy = 300 / 200 = 1.5: 5 → 7.5 → 8 and 7 → 10.5 → 10.
    const PageMetrics exactHalves = page(1000, 1000, 300, 220);
    // fy = 340 / 320 = 1.0625, so the footer offset 8 × fy is 8.5.
    const PageMetrics halfOffset{1000, 1000, 340, 340, 320, 320};
    // With an odd area the same offset goes up: 1001 + 8.5 = 1009.5 gives 1010, while rounding 8.5
    // alone would end at 1009.
    const PageMetrics halfOffsetOddArea{1000, 1001, 340, 340, 320, 320};
    // Fitting 40 picture pixels to a width of 100: the ratio 2.5 makes 3 → 8 and 5 → 12.
    const PageMetrics narrow = page(100, 1000, 72, 96);
    // The two fit cases start at the page size, 100 × 1000; 200 % makes that too wide, which
    // brings in the fit whose rounding they test.
    expectLayouts({
        {"start size",
         exactHalves,
         5,
         7,
         Choices().unscaled().uncentred(),
         {0, 0, 8, 10, 1000, 1012}},
        {"footer 1008.5",
         halfOffset,
         5,
         7,
         Choices().unscaled().uncentred(),
         {0, 0, 5, 7, 1000, 1008}},
        {"footer 1009.5 (rounded as a whole)",
         halfOffsetOddArea,
         5,
         7,
         Choices().unscaled().uncentred(),
         {0, 0, 5, 7, 1001, 1010}},
        {"fit 7.5", narrow, 40, 3, Choices().scale(200).uncentred(), {0, 0, 100, 8, 1000, 1008}},
        {"fit 12.5", narrow, 40, 5, Choices().scale(200).uncentred(), {0, 0, 100, 12, 1000, 1008}},
    });
}

TEST(PageLayout, EmptyPictureGivesAnEmptyRectangle) {
    // The second case starts at the page size and is doubled, so it is fitted with a picture width
    // of 0 and must cope with that divisor. In the first the empty rectangle is centred, at 4800 /
    // 2 and 6800 / 2.
    expectLayouts({
        {"finer printer", page600(), 0, 0, Choices(), {2400, 3400, 0, 0, 6800, 6863}},
        {"fitted",
         page(1000, 1000, 72, 96),
         0,
         0,
         Choices().scale(200).uncentred(),
         {0, 0, 0, 0, 1000, 1008}},
    });
}

TEST(PageLayout, RoundHalfEven) {
    struct Case {
        double value;
        int expected;
    };
    // Values outside int's range end at its limits and NaN gives 0, since converting such a double
    // directly is undefined in C++. 2.5000001 is past the half and goes up, unlike 2.5. The lowest
    // int is written as a difference because 2147483648 does not fit an int.
    for (const Case& c : std::vector<Case>{{0.5, 0},
                                           {1.5, 2},
                                           {2.5, 2},
                                           {2.5000001, 3},
                                           {-0.5, 0},
                                           {-1.5, -2},
                                           {6315.789, 6316},
                                           {1e12, 2147483647},
                                           {-1e12, -2147483647 - 1},
                                           {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundHalfEven(c.value), c.expected);
    }
}

} // namespace
} // namespace kapturix
