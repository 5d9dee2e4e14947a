// Nearest-colour matching of the fixed and arbitrary palettes against an exhaustive search.
#include "picture/Palette.h"
#include "picture/PaletteMatcher.h"
#include "picture/Picture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kapturix {
namespace {

// The halftone index is 36 × red + 6 × green + blue with steps of 51, so 36 * 5 + 6 * 2 + 1 = 193
// must hold (255, 102, 51). The cube ends at index 215, which is white; the 40 entries after it
// are greys in rising order. None of those greys is a multiple of 51, as such a grey would repeat
// a cube entry and the count of 256 distinct colours would fail.
TEST(Palette, FixedTablesHaveTheirColours) {
    EXPECT_EQ(Palette::blackWhite().colors(), (std::vector<Color>{kBlack, kWhite}));
    ASSERT_EQ(Palette::standard16().size(), 16u);
    EXPECT_EQ(Palette::standard16()[1], rgbColor(128, 0, 0));
    EXPECT_EQ(Palette::standard16()[7], rgbColor(192, 192, 192));
    EXPECT_EQ(Palette::standard16()[15], kWhite);
    const Palette& halftone = Palette::halftone();
    ASSERT_EQ(halftone.size(), 256u);
    EXPECT_EQ(halftone[0], kBlack);
    EXPECT_EQ(halftone[215], kWhite);
    EXPECT_EQ(halftone[36 * 5 + 6 * 2 + 1], rgbColor(255, 102, 51));
    const std::set<Color> distinct(halftone.colors().begin(), halftone.colors().end());
    EXPECT_EQ(distinct.size(), 256u);
    for (std::size_t i = 216; i < 256; ++i) {
        const Color c = halftone[i];
        EXPECT_EQ(colorRed(c), colorGreen(c));
        EXPECT_EQ(colorRed(c), colorBlue(c));
        EXPECT_NE(colorRed(c) % 51, 0) << "the extra greys are not cube greys";
        if (i > 216) {
            EXPECT_LT(colorRed(halftone[i - 1]), colorRed(c));
        }
    }
}

// 257 entries is one more than an 8-bit pixel can address, so the constructor has to throw rather
// than cut the table short.
TEST(Palette, TooManyColoursAreRefused) {
    EXPECT_THROW(Palette(std::vector<Color>(257, kBlack)), PictureError);
}

// The order of the table is part of the answer. The colour (5, 0, 0) lies 5 away from both entry 0
// and entry 1, and index 0 wins; (16, 0, 0) lies 4 from entry 2 and 6 from entry 0. An empty
// palette answers 0 although it has no such entry, so callers can't take the result as proof that
// the entry exists.
TEST(Palette, NearestIndexTakesTheLowestOfEquallyNearEntries) {
    const Palette p({rgbColor(10, 0, 0), rgbColor(0, 0, 0), rgbColor(20, 0, 0), rgbColor(0, 0, 0)});
    EXPECT_EQ(p.nearestIndex(rgbColor(5, 0, 0)), 0); // tie between 0 and 1
    EXPECT_EQ(p.nearestIndex(rgbColor(1, 0, 0)), 1); // 1 before its duplicate 3
    EXPECT_EQ(p.nearestIndex(rgbColor(16, 0, 0)), 2);
    EXPECT_EQ(Palette().nearestIndex(kWhite), 0);
}

// Colours that probe the cells of the matching grids and the halfway points of the cube.
std::vector<Color> probeColours() {
    // The steps 3, 5 and 7 differ and start at 0, 1 and 2, so the channels fall on different
    // offsets within a cell of four values. The grid gives 86 × 51 × 37 = 162282 colours, few
    // enough for an exhaustive search with each palette.
    std::vector<Color> colours;
    for (int r = 0; r < 256; r += 3) {
        for (int g = 1; g < 256; g += 5) {
            for (int b = 2; b < 256; b += 7) {
                colours.push_back(rgbColor(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
            }
        }
    }
    // Adds the grey diagonal, a falling blue ramp and near-greys. In the near-greys the casts wrap
    // at the top: v = 255 gives (255, 0, 1), which is a valid colour and far from grey.
    for (int v = 0; v < 256; ++v) {
        colours.push_back(rgbColor(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)));
        colours.push_back(rgbColor(std::uint8_t(v), std::uint8_t(v), std::uint8_t(255 - v)));
        colours.push_back(rgbColor(std::uint8_t(v), std::uint8_t(v + 1), std::uint8_t(v + 2)));
    }
    return colours;
}

std::vector<Palette> palettesToMatch() {
    // The fixed seed makes each call return the same palettes, so a failure can be repeated and
    // the tests that call this see the same tables.
    std::mt19937 random(7);
    auto randomPalette = [&](std::size_t n) {
        std::vector<Color> colours(n);
        for (Color& c : colours) {
            c = random() & 0xFFFFFF;
        }
        return Palette(colours);
    };
    Palette withDuplicates = randomPalette(40);
    std::vector<Color> colours = withDuplicates.colors();
    // Puts a copy of entry 20 at index 5, which moves the original to 21. The table then has 41
    // entries, and a matcher that returns 21 for that colour instead of 5 breaks the lowest-index
    // rule.
    colours.insert(colours.begin() + 5, colours[20]);
    return {Palette::blackWhite(),
            Palette::standard16(),
            Palette::halftone(),
            randomPalette(3),
            randomPalette(256),
            Palette(colours),
            Palette({rgbColor(0, 0, 0), rgbColor(0, 0, 0), rgbColor(8, 8, 8)})};
}

// One matcher serves all the colours of a palette, so answers given after earlier lookups are
// checked as well as first ones. The slow nearestIndex() is the reference for both the colour and
// the choice among ties.
TEST(Palette, MatcherAgreesWithExhaustiveSearch) {
    const std::vector<Color> colours = probeColours();
    for (const Palette& palette : palettesToMatch()) {
        PaletteMatcher matcher(palette);
        int mismatches = 0;
        for (Color c : colours) {
            const int expected = palette.nearestIndex(c);
            const int got = matcher.nearest(colorRed(c), colorGreen(c), colorBlue(c));
            // The increment sits behind the comparison, so it counts every mismatch, but only the
            // first four are printed. The final check on the count still fails for any number of
            // them.
            if (got != expected && ++mismatches < 5) {
                ADD_FAILURE() << "palette of " << palette.size() << " colours, colour " << std::hex
                              << c << ": " << std::dec << got << " instead of " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Palette, CachedMatcherGivesTheExhaustiveAnswersWhateverItRemembers) {
    // Each colour twice in a row (the previous-pixel shortcut), then all of them again (the
    // table, where many colours share a slot and evict each other).
    const std::vector<Color> colours = probeColours();
    for (const Palette& palette : palettesToMatch()) {
        PaletteMatcher matcher(palette);
        CachedMatcher cached(matcher);
        int mismatches = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (Color c : colours) {
                // The cached matcher takes the pixel as one word with blue in the low byte and red
                // in bits 16 to 23: (1, 2, 3) becomes 0x010203. Swapped channels would still give
                // the right answer for greys, so the probe colours include many that are not grey.
                const std::uint32_t bgr = std::uint32_t(colorBlue(c)) |
                                          (std::uint32_t(colorGreen(c)) << 8) |
                                          (std::uint32_t(colorRed(c)) << 16);
                const int expected = palette.nearestIndex(c);
                // Only the first pass asks twice in a row. The second pass asks once, so that each
                // colour follows a different one and the answer can't come from the previous
                // pixel.
                for (int again = 0; again < (pass == 0 ? 2 : 1); ++again) {
                    const int got = cached(bgr);
                    if (got != expected && ++mismatches < 5) {
                        ADD_FAILURE()
                            << "palette of " << palette.size() << " colours, colour " << std::hex
                            << c << ": " << std::dec << got << " instead of " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Palette, MatcherIsExactInEveryColourOfTheCellsItFills) {
    // The matcher answers per cell of 4 × 4 × 4 colours: a single answer or the cell's 64.
    // Every colour of random cells (and of the cells around the tie points of the last
    // palette, where four entries are equally near) must match the exhaustive search.
    std::vector<Palette> palettes = palettesToMatch();
    // Here (4, 4, 4) is equally far from entries 0 and 2 with a squared distance of 12, so 0 must
    // win. Likewise (200, 100, 2) lies midway between entries 4 and 5, and 4 must win.
    palettes.push_back(Palette({rgbColor(6, 6, 6), rgbColor(4, 4, 8), rgbColor(2, 2, 2),
                                rgbColor(4, 4, 0), rgbColor(200, 100, 4), rgbColor(200, 100, 0)}));
    std::mt19937 random(11);
    for (const Palette& palette : palettes) {
        PaletteMatcher matcher(palette);
        std::vector<int> cells;
        for (int i = 0; i < 1500; ++i) {
            // A cell number has 18 bits, six for each channel: red in bits 12 to 17, green in 6 to
            // 11, blue in 0 to 5.
            cells.push_back(int(random() % (1u << 18)));
        }
        for (int r = 0; r < 4; ++r) {
            for (int g = 0; g < 4; ++g) {
                for (int b = 0; b < 4; ++b) {
                    cells.push_back((r << 12) | (g << 6) | b);
                    // Cells from red 200 and green 100 upwards, around the last two entries of the
                    // extra palette.
                    cells.push_back(((50 + r) << 12) | ((25 + g) << 6) | b);
                }
            }
        }
        int mismatches = 0;
        for (int cell : cells) {
            for (int k = 0; k < 64; ++k) {
                // The cell gives the upper six bits of a channel and k the lower two, so the
                // largest value is 63 * 4 + 3 = 255 and the cast loses nothing. Cell (50, 25, 0)
                // with k = 2 is the colour (200, 100, 2).
                const auto red = std::uint8_t(((cell >> 12) & 63) * 4 + (k >> 4));
                const auto green = std::uint8_t(((cell >> 6) & 63) * 4 + ((k >> 2) & 3));
                const auto blue = std::uint8_t((cell & 63) * 4 + (k & 3));
                const int expected = palette.nearestIndex(rgbColor(red, green, blue));
                const int got = matcher.nearest(red, green, blue);
                if (got != expected && ++mismatches < 5) {
                    ADD_FAILURE() << "palette of " << palette.size() << " colours, colour "
                                  << int(red) << "," << int(green) << "," << int(blue) << ": "
                                  << got << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Palette, MatchersForTheThreadKeepTheirAnswersWhileOthersAreMade) {
    // A matcher handed out stays valid and exact when later tables push it out of the list.
    const std::shared_ptr<PaletteMatcher> first = matcherFor(Palette::standard16());
    for (const Palette& palette : palettesToMatch()) {
        EXPECT_EQ(matcherFor(palette)->palette(), palette);
    }
    // Compares the palettes and not the pointers: after the other requests the matcher for this
    // table may be a new object, as long as it belongs to the right palette.
    EXPECT_EQ(matcherFor(Palette::standard16())->palette(), Palette::standard16());
    for (Color c : {rgbColor(130, 2, 3), rgbColor(100, 100, 100), rgbColor(250, 250, 5)}) {
        EXPECT_EQ(first->nearest(colorRed(c), colorGreen(c), colorBlue(c)),
                  Palette::standard16().nearestIndex(c));
    }
}

// Greys are where the cube and the extra entries compete. Grey 51 must be cube entry 36 + 6 + 1 =
// 43, while 128 lies nearer to an extra grey than to the cube's 102 or 153.
TEST(Palette, HalftoneMatchingIsExactForEveryGrey) {
    for (int v = 0; v < 256; ++v) {
        const Color grey = rgbColor(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v));
        EXPECT_EQ(halftoneIndex(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)),
                  Palette::halftone().nearestIndex(grey))
            << v;
    }
}

} // namespace
} // namespace kapturix
