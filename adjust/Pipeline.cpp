// The rebuild of a picture under the picture options, all steps fused into one pass per row.
#include "adjust/Pipeline.h"

#include "picture/PaletteMatcher.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kapturix {
namespace {

std::uint8_t clampByte(long long v) {
    return std::uint8_t(std::clamp<long long>(v, 0, 255));
}

// n / d rounded to the nearest integer, halves to the even neighbour (d > 0).
long long roundHalfEven(long long n, long long d) {
    long long q = n / d;
    long long r = n % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) {
        q += 1;
    }
    return q;
}

std::uint32_t packed(Color c) {
    return std::uint32_t(colorBlue(c)) | (std::uint32_t(colorGreen(c)) << 8) |
           (std::uint32_t(colorRed(c)) << 16);
}

enum class Mode { Plain, Grey, Swap };

// The largest weighted channel sum of the grey scale: (36 + 50 + 16) × 255.
constexpr std::uint32_t kMaxGreySum = 102 * 255;

// The grey level of a weighted sum is sum / 100 (at most 255). The division is a
// multiplication by kGreyScale and a shift by kGreyShift, exact for every sum up to
// kMaxGreySum (kGreyScale / 2^kGreyShift exceeds 1 / 100 by less than 1 / 100 of a level
// there); the channel tables carry the factor, so a pixel's level is the shifted sum of its
// three lookups. A table of every sum would not stay in the first-level cache.
constexpr std::uint32_t kGreyScale = 5243;
constexpr int kGreyShift = 19;
// The largest level the shift gives, which the table of levels still holds (as white).
constexpr std::uint32_t kMaxGreyLevel = (kMaxGreySum * kGreyScale) >> kGreyShift;
constexpr bool greyLevelsExact() {
    for (std::uint32_t sum = 0; sum <= kMaxGreySum; ++sum) {
        if (((sum * kGreyScale) >> kGreyShift) != sum / 100) {
            return false;
        }
    }
    return true;
}
static_assert(greyLevelsExact(), "the grey level's division is exact for every sum");
static_assert(std::uint64_t(kMaxGreySum) * kGreyScale <= UINT32_MAX, "the scaled sum fits");

// Everything a pixel goes through after its colour is known: the per-channel tables (with
// the round trip through a direct-colour depth folded in), then grey scale and swap. The
// tables are laid out so that a pixel costs three lookups and their sum or union.
struct PixelSteps {
    // Each channel's table, shifted to the channel's place in the colour 0x00RRGGBB.
    std::array<std::uint32_t, 256> blue, green, red;
    // The grey weights times the channel tables: 16 × blue, 50 × green, 36 × red, each
    // times kGreyScale.
    std::array<std::uint32_t, 256> greyBlue, greyGreen, greyRed;
    // The colour of each grey level (white from 255 on), swap applied.
    std::array<std::uint32_t, kMaxGreyLevel + 1> greyByLevel;
    std::uint32_t c1;
    std::uint32_t c2;

    /// The colour 0x00RRGGBB (blue lowest) that the steps make of one.
    template <Mode M> std::uint32_t apply(std::uint32_t bgr) const {
        const std::uint32_t b = bgr & 0xFF;
        const std::uint32_t g = (bgr >> 8) & 0xFF;
        const std::uint32_t r = (bgr >> 16) & 0xFF;
        if (M == Mode::Grey) {
            return greyByLevel[(greyBlue[b] + greyGreen[g] + greyRed[r]) >> kGreyShift];
        }
        const std::uint32_t o = blue[b] | green[g] | red[r];
        if (M == Mode::Swap) {
            return o == c1 ? c2 : (o == c2 ? c1 : o);
        }
        return o;
    }
    template <Mode M> std::uint32_t apply(std::uint8_t b, std::uint8_t g, std::uint8_t r) const {
        return apply<M>(std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16));
    }
};

PixelSteps pixelSteps(const RebuildOptions& options, const Picture& depthProbe) {
    PixelSteps steps;
    const ChannelTables adjusted = channelTables(options);
    // A direct-colour depth keeps each channel apart, so its round trip is one table per
    // channel, read off a picture of that depth.
    Picture probe = depthProbe;
    std::array<std::uint8_t, 256 * 3> trip;
    for (int v = 0; v < 256; ++v) {
        trip[std::size_t(v) * 3] = trip[std::size_t(v) * 3 + 1] = trip[std::size_t(v) * 3 + 2] =
            std::uint8_t(v);
    }
    if (!probe.hasPalette()) {
        probe.writeRow24(0, trip.data());
        probe.readRow24(0, trip.data());
    }
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint32_t b = adjusted.blue[trip[v * 3]];
        const std::uint32_t g = adjusted.green[trip[v * 3 + 1]];
        const std::uint32_t r = adjusted.red[trip[v * 3 + 2]];
        steps.blue[v] = b;
        steps.green[v] = g << 8;
        steps.red[v] = r << 16;
        steps.greyBlue[v] = 16 * b * kGreyScale;
        steps.greyGreen[v] = 50 * g * kGreyScale;
        steps.greyRed[v] = 36 * r * kGreyScale;
    }
    steps.c1 = packed(options.color1);
    steps.c2 = packed(options.color2);
    for (std::uint32_t sumLevel = 0; sumLevel <= kMaxGreyLevel; ++sumLevel) {
        const std::uint32_t level = std::min<std::uint32_t>(sumLevel, 255);
        const std::uint32_t grey = level | (level << 8) | (level << 16);
        steps.greyByLevel[sumLevel] = !options.colorSwap ? grey
                                      : grey == steps.c1 ? steps.c2
                                      : grey == steps.c2 ? steps.c1
                                                         : grey;
    }
    return steps;
}

void storeBgr(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
}

// A row of 24-bit colours through the steps into `out` (24-bit), reversed when mirroring.
template <Mode M, bool Mirror>
void adjustLine(const std::uint8_t* in, std::uint8_t* out, int width, const PixelSteps& steps) {
    for (int x = 0; x < width; ++x, in += 3) {
        storeBgr(out + std::size_t(Mirror ? width - 1 - x : x) * 3,
                 steps.apply<M>(in[0], in[1], in[2]));
    }
}

using LineAdjuster = void (*)(const std::uint8_t*, std::uint8_t*, int, const PixelSteps&);

Mode modeOf(const RebuildOptions& o) {
    return o.grayed ? Mode::Grey : (o.colorSwap ? Mode::Swap : Mode::Plain);
}

LineAdjuster pickLine(Mode m, bool mirror) {
    static const LineAdjuster table[3][2] = {
        {adjustLine<Mode::Plain, false>, adjustLine<Mode::Plain, true>},
        {adjustLine<Mode::Grey, false>, adjustLine<Mode::Grey, true>},
        {adjustLine<Mode::Swap, false>, adjustLine<Mode::Swap, true>},
    };
    return table[int(m)][mirror ? 1 : 0];
}

// How a build picture stores its pixels, for the writers of whole pixels; None for direct
// layouts that only the general row conversion handles.
enum class Store { Bgrx32, Bgr24, Rgb555, Rgb565, Index8, Index4, Index1, None };

Store storeOf(const Picture& build) {
    if (build.hasPalette()) {
        return build.bitsPerPixel() == 8   ? Store::Index8
               : build.bitsPerPixel() == 4 ? Store::Index4
                                           : Store::Index1;
    }
    const ChannelLayout& layout = build.layout();
    return layout == layoutOf32Bit()   ? Store::Bgrx32
           : layout == layoutOf24Bit() ? Store::Bgr24
           : layout == layoutOf15Bit() ? Store::Rgb555
           : layout == layoutOf16Bit() ? Store::Rgb565
                                       : Store::None;
}

// Bytes per pixel of a plain blue-green-red(-unused) picture, else 0.
int plainBgrBytes(const Picture& p) {
    if (p.hasPalette()) {
        return 0;
    }
    if (p.layout() == layoutOf24Bit()) {
        return 3;
    }
    return p.layout() == layoutOf32Bit() ? 4 : 0;
}

// Pixels are loaded and stored whole, as the little-endian values the picture model defines.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "whole-pixel access assumes little-endian");

// The colour 0x00RRGGBB of pixel x of a blue-green-red row of 3 or 4 bytes per pixel, with
// the top byte left as it comes when `Masked` is false (for callers that look at the three
// channels alone). A 3-byte pixel before `last` is read with the next pixel's first byte.
template <int Bytes, bool Masked = true>
std::uint32_t loadBgr(const std::uint8_t* row, int x, int last) {
    std::uint32_t v;
    if (Bytes == 4 || x < last) {
        std::memcpy(&v, row + std::size_t(x) * Bytes, 4);
        return Masked ? v & 0xFFFFFF : v;
    }
    const std::uint8_t* p = row + std::size_t(x) * 3;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

// Stores colour `o` (0x00RRGGBB) as pixel x of a direct-colour row. A 3-byte pixel that is
// not the row's last is stored with a fourth byte that the next pixel overwrites.
template <Store S> void storeColor(std::uint8_t* row, int x, std::uint32_t o, bool last) {
    if (S == Store::Bgrx32 || (S == Store::Bgr24 && !last)) {
        std::memcpy(row + std::size_t(x) * (S == Store::Bgrx32 ? 4 : 3), &o, 4);
    } else if (S == Store::Bgr24) {
        std::memcpy(row + std::size_t(x) * 3, &o, 3);
    } else {
        // The top 5 or 6 bits of each channel.
        const std::uint16_t v =
            S == Store::Rgb555
                ? std::uint16_t(((o >> 9) & 0x7C00) | ((o >> 6) & 0x03E0) | ((o >> 3) & 0x1F))
                : std::uint16_t(((o >> 8) & 0xF800) | ((o >> 5) & 0x07E0) | ((o >> 3) & 0x1F));
        std::memcpy(row + std::size_t(x) * 2, &v, 2);
    }
}

// The inner pixels of a row: `count` colours of a 3- or 4-byte blue-green-red row through the
// steps into a direct-colour build row at `out`, read back to front when mirroring. Written
// front to back, so that each pixel's store can spill into the next one's place.
template <int SourceBytes, Store S, Mode M, bool Mirror>
void adjustInner(const std::uint8_t* in, std::uint8_t* out, int count, const PixelSteps& steps) {
    const int last = count - 1;
    for (int x = 0; x < last; ++x) {
        const std::uint32_t o =
            steps.apply<M>(loadBgr<SourceBytes, false>(in, Mirror ? last - x : x, last));
        storeColor<S>(out, x, o, false);
    }
    storeColor<S>(out, last, steps.apply<M>(loadBgr<SourceBytes>(in, Mirror ? 0 : last, last)),
                  true);
}

using InnerAdjuster = void (*)(const std::uint8_t*, std::uint8_t*, int, const PixelSteps&);

template <int B, Store S> InnerAdjuster pickInnerFor(Mode m, bool mirror) {
    static const InnerAdjuster table[3][2] = {
        {adjustInner<B, S, Mode::Plain, false>, adjustInner<B, S, Mode::Plain, true>},
        {adjustInner<B, S, Mode::Grey, false>, adjustInner<B, S, Mode::Grey, true>},
        {adjustInner<B, S, Mode::Swap, false>, adjustInner<B, S, Mode::Swap, true>},
    };
    return table[int(m)][mirror ? 1 : 0];
}

template <int B> InnerAdjuster pickInnerFrom(Store store, Mode m, bool mirror) {
    switch (store) {
    case Store::Bgrx32:
        return pickInnerFor<B, Store::Bgrx32>(m, mirror);
    case Store::Bgr24:
        return pickInnerFor<B, Store::Bgr24>(m, mirror);
    case Store::Rgb555:
        return pickInnerFor<B, Store::Rgb555>(m, mirror);
    default:
        return pickInnerFor<B, Store::Rgb565>(m, mirror);
    }
}

InnerAdjuster pickInner(int sourceBytes, Store store, Mode m, bool mirror) {
    return sourceBytes == 3 ? pickInnerFrom<3>(store, m, mirror)
                            : pickInnerFrom<4>(store, m, mirror);
}

// The inner pixels of a row for a palette depth: each colour's nearest entry (what the stretch
// into the build stores), then that entry's final index, into one byte per pixel.
template <int SourceBytes, bool Mirror>
void matchInner(const std::uint8_t* in, std::uint8_t* indices, int count, CachedMatcher& nearest,
                const std::array<std::uint8_t, 256>& finalIndex) {
    const int last = count - 1;
    for (int x = 0; x < count; ++x) {
        indices[x] = finalIndex[nearest(loadBgr<SourceBytes>(in, Mirror ? last - x : x, last))];
    }
}

using InnerMatcher = void (*)(const std::uint8_t*, std::uint8_t*, int, CachedMatcher&,
                              const std::array<std::uint8_t, 256>&);

InnerMatcher pickMatcher(int sourceBytes, bool mirror) {
    if (sourceBytes == 3) {
        return mirror ? matchInner<3, true> : matchInner<3, false>;
    }
    return mirror ? matchInner<4, true> : matchInner<4, false>;
}

// For a palette depth every later step depends on the entry alone: the steps on the entry's
// colour and the nearest entry to the result, one table for the whole picture.
template <Mode M>
std::array<std::uint8_t, 256> finalIndicesFor(const Palette& palette, PaletteMatcher& matcher,
                                              const PixelSteps& steps) {
    std::array<std::uint8_t, 256> final{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Color c = palette[i];
        const std::uint32_t o = steps.apply<M>(colorBlue(c), colorGreen(c), colorRed(c));
        final[i] = matcher.nearest(std::uint8_t(o >> 16), std::uint8_t(o >> 8), std::uint8_t(o));
    }
    return final;
}

std::array<std::uint8_t, 256> finalIndices(Mode m, const Palette& palette, PaletteMatcher& matcher,
                                           const PixelSteps& steps) {
    switch (m) {
    case Mode::Grey:
        return finalIndicesFor<Mode::Grey>(palette, matcher, steps);
    case Mode::Swap:
        return finalIndicesFor<Mode::Swap>(palette, matcher, steps);
    default:
        return finalIndicesFor<Mode::Plain>(palette, matcher, steps);
    }
}

// Packs one index per byte into a row of 4- or 1-bit pixels, high bits first, whole bytes at
// a time (the padding bits of the last byte stay 0).
void packIndices(const std::uint8_t* indices, int count, int bits, std::uint8_t* row) {
    const int perByte = 8 / bits;
    int x = 0;
    if (bits == 4) {
        for (; x + 2 <= count; x += 2) {
            row[x / 2] = std::uint8_t((indices[x] << 4) | indices[x + 1]);
        }
    }
    for (; x < count; x += perByte) {
        const int n = std::min(perByte, count - x);
        std::uint32_t byte = 0;
        for (int i = 0; i < n; ++i) {
            byte |= std::uint32_t(indices[x + i]) << (8 - bits * (i + 1));
        }
        row[x / perByte] = std::uint8_t(byte);
    }
}

void fillColor(std::uint8_t* bgr, int count, Color c) {
    for (int i = 0; i < count; ++i, bgr += 3) {
        bgr[0] = colorBlue(c);
        bgr[1] = colorGreen(c);
        bgr[2] = colorRed(c);
    }
}

// For a palette depth: the nearest entry of each colour and the final index of each entry.
// The matcher is the thread's one for the table, so that the cells it filled for the last
// rebuild serve this one. Not to be moved once made: the cache refers to the matcher.
struct PaletteMapping {
    PaletteMapping(const Palette& palette, Mode mode, const PixelSteps& steps)
        : matcher(matcherFor(palette)), nearest(*matcher),
          finalIndex(finalIndices(mode, palette, *matcher, steps)) {}
    PaletteMapping(const PaletteMapping&) = delete;
    PaletteMapping& operator=(const PaletteMapping&) = delete;

    std::shared_ptr<PaletteMatcher> matcher;
    CachedMatcher nearest;
    std::array<std::uint8_t, 256> finalIndex;
};

// The colours of the inner pixels of each build row, 3 or 4 bytes blue, green, red per pixel:
// the source's own rows where they are such rows of the inner width, else the source row
// decoded and stretched into a line of its own. Without a source the line stays black, as a
// new picture that nothing is stretched into.
class InnerColors {
public:
    InnerColors(const Picture& source, int innerWidth)
        : source_(source), innerWidth_(innerWidth),
          sourceRowsServe_(!source.isEmpty() && source.width() == innerWidth &&
                           plainBgrBytes(source) != 0),
          decoded_(sourceRowsServe_ ? 0 : std::size_t(innerWidth), 0),
          sourceLine_(sourceRowsServe_ || source.isEmpty() ? 0 : std::size_t(source.width()) * 3),
          columns_(source.width() == innerWidth ? 0 : std::size_t(innerWidth)) {
        for (int i = 0; i < int(columns_.size()); ++i) {
            columns_[std::size_t(i)] = int(((2LL * i + 1) * source.width()) / (2LL * innerWidth));
        }
    }

    int bytesPerPixel() const { return sourceRowsServe_ ? plainBgrBytes(source_) : 4; }

    /// The inner colours stretched from source row `sy`.
    const std::uint8_t* row(int sy) {
        if (sourceRowsServe_) {
            return source_.row(sy);
        }
        if (!source_.isEmpty() && sy != decodedRow_) {
            source_.readRow24(sy, sourceLine_.data());
            for (int i = 0; i < innerWidth_; ++i) {
                const std::size_t column = columns_.empty() ? std::size_t(i) : columns_[i];
                const std::uint8_t* p = &sourceLine_[column * 3];
                decoded_[std::size_t(i)] =
                    std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
            }
            decodedRow_ = sy;
        }
        return reinterpret_cast<const std::uint8_t*>(decoded_.data());
    }

private:
    const Picture& source_;
    int innerWidth_;
    bool sourceRowsServe_;
    std::vector<std::uint32_t> decoded_;
    std::vector<std::uint8_t> sourceLine_;
    std::vector<int> columns_;
    int decodedRow_ = -1;
};

int checkedSize(int inner, int frame, const char* what) {
    const long long size = static_cast<long long>(inner) + 2LL * frame;
    if (inner < 0 || size > INT_MAX) {
        throw PictureError(std::string("Invalid picture ") + what + " " + std::to_string(size));
    }
    return int(size);
}

} // namespace

std::uint8_t adjustBrightness(std::uint8_t v, int p) {
    if (p > 0) {
        return clampByte(static_cast<long long>(v) + p);
    }
    if (p < 0) {
        return clampByte(static_cast<long long>(v) - (-static_cast<long long>(p) - 1));
    }
    return v;
}

std::uint8_t adjustContrast(std::uint8_t v, int p) {
    const long long d = static_cast<long long>(v) - 127;
    if (p > 0) {
        // f × d with f = (127 + p) / 127
        return clampByte(roundHalfEven((127LL + p) * d, 127) + 127);
    }
    if (p < 0) {
        // d / f with f = (127 + |p|) / 127
        return clampByte(roundHalfEven(d * 127, 127LL - p) + 127);
    }
    return v;
}

std::uint8_t greyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const unsigned level = (36u * red + 50u * green + 16u * blue) / 100u;
    return std::uint8_t(std::min(level, 255u));
}

ChannelTables channelTables(const RebuildOptions& options) {
    ChannelTables tables;
    const bool keep[3] = {options.blue, options.green, options.red};
    std::array<std::uint8_t, 256>* channel[3] = {&tables.blue, &tables.green, &tables.red};
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            std::uint8_t x = keep[c] ? std::uint8_t(v) : 0;
            if (options.brightnessEnabled) {
                x = adjustBrightness(x, options.brightness);
            }
            if (options.contrastEnabled) {
                x = adjustContrast(x, options.contrast);
            }
            if (options.inverted) {
                x = std::uint8_t(255 - x);
            }
            (*channel[c])[std::size_t(v)] = x;
        }
    }
    return tables;
}

bool buildKeepsSource(const Picture& source, const BuildParameters& parameters,
                      const RebuildOptions& options) {
    if (formatCode(parameters.colorDepth) > 7 || source.format() != parameters.colorDepth ||
        source.hasPalette() || (options.framed && options.frameSize > 0) ||
        parameters.width != source.width() || parameters.height != source.height() ||
        modeOf(options) != Mode::Plain || options.mirrored ||
        !Picture(0, 0, parameters.colorDepth).sameEncoding(source)) {
        return false;
    }
    const ChannelTables tables = channelTables(options);
    for (int v = 0; v < 256; ++v) {
        const std::size_t i = std::size_t(v);
        if (tables.blue[i] != v || tables.green[i] != v || tables.red[i] != v) {
            return false;
        }
    }
    return true;
}

// Every pixel of the build picture goes through the same chain, so each row is composed
// (frame, stretched source, the round trip through the colour depth), adjusted and written
// once; this gives the same pixels as running the steps one after another over the whole
// picture, with one pass instead of ten. Rows of 24/32-bit blue-green-red sources are read as
// they are, others are decoded row by row; pixels are written whole in the build's format.
void buildPictureInto(Picture& build, const Picture& source, const BuildParameters& parameters,
                      const RebuildOptions& options) {
    if (formatCode(parameters.colorDepth) > 7) {
        throw PictureError("Invalid colour depth " +
                           std::to_string(formatCode(parameters.colorDepth)));
    }
    const int frame = options.framed ? std::max(options.frameSize, 0) : 0;
    const int width = checkedSize(parameters.width, frame, "width");
    const int height = checkedSize(parameters.height, frame, "height");
    const int innerWidth = parameters.width;
    const int innerHeight = parameters.height;
    if (width == 0 || height == 0) {
        build.recreate(width, height, parameters.colorDepth);
        return;
    }
    // The colours pass through 24 bits per pixel, so that size bounds the picture too.
    if (const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3;
        bytes > kMaxPictureBytes) {
        throw PictureError("Bild zu gross für den Speicher: " + std::to_string(width) + " x " +
                           std::to_string(height) + " Pixel brauchen " +
                           std::to_string(bytes >> 20) + " MB, ein Bild darf " +
                           std::to_string(kMaxPictureBytes >> 20) + " MB belegen");
    }
    if (buildKeepsSource(source, parameters, options) && source.unusedBitsClear()) {
        build = source.sharedCopy(); // nothing to build: the source's bytes, read, not copied
        return;
    }
    const Picture depthProbe(256, 1, parameters.colorDepth);
    const Store store = storeOf(depthProbe);
    const bool palette = depthProbe.hasPalette();
    // Row buffers first: once the build picture is touched nothing may fail.
    std::vector<std::uint8_t> line(std::size_t(width) * 3);
    std::vector<std::uint8_t> out(std::size_t(width) * 3);
    InnerColors innerColors(source, innerWidth);
    const int colorBytes = innerColors.bytesPerPixel();
    const PixelSteps steps = pixelSteps(options, depthProbe);
    const Mode mode = modeOf(options);
    const LineAdjuster adjust = pickLine(mode, options.mirrored);
    // One row of frame, as stored: frame rows are copies of it, inner rows start and end
    // with its pixels. Black and white, the only frame colours, pass every depth unchanged.
    const Color frameColor = options.inverted ? kWhite : kBlack;
    Picture frameRow(width, 1, parameters.colorDepth);
    fillColor(line.data(), width, frameColor);
    adjust(line.data(), out.data(), width, steps);
    frameRow.writeRow24(0, out.data());

    std::unique_ptr<PaletteMapping> mapping;
    std::vector<std::uint8_t> indices;
    if (palette) {
        mapping = std::make_unique<PaletteMapping>(depthProbe.palette(), mode, steps);
        indices.assign(std::size_t(width), std::uint8_t(frameRow.rawPixel(0, 0)));
    }
    const InnerAdjuster adjustInner = palette || store == Store::None
                                          ? nullptr
                                          : pickInner(colorBytes, store, mode, options.mirrored);
    const InnerMatcher matchInner = palette ? pickMatcher(colorBytes, options.mirrored) : nullptr;
    build.recreate(width, height, parameters.colorDepth);
    const std::size_t frameBytes = std::size_t(frame) * std::size_t(build.bitsPerPixel() / 8);

    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = build.row(y);
        if (y < frame || y >= frame + innerHeight || innerWidth == 0) {
            std::memcpy(row, frameRow.row(0), build.stride());
            continue;
        }
        const int sy = int(((2LL * (y - frame) + 1) * source.height()) / (2LL * innerHeight));
        const std::uint8_t* colors = innerColors.row(sy);
        if (store == Store::None) {
            std::uint8_t* inner = line.data() + std::size_t(frame) * 3;
            for (int i = 0; i < innerWidth; ++i) {
                std::memcpy(inner + std::size_t(i) * 3, colors + std::size_t(i) * colorBytes, 3);
            }
            adjust(line.data(), out.data(), width, steps);
            build.writeRow24(y, out.data());
        } else if (store == Store::Index4 || store == Store::Index1) {
            matchInner(colors, indices.data() + frame, innerWidth, mapping->nearest,
                       mapping->finalIndex);
            packIndices(indices.data(), width, build.bitsPerPixel(), row);
        } else {
            // The frame columns are the same on both sides, so mirroring leaves them.
            std::memcpy(row, frameRow.row(0), frameBytes);
            std::memcpy(row + build.stride() - frameBytes, frameRow.row(0), frameBytes);
            if (palette) {
                matchInner(colors, row + frameBytes, innerWidth, mapping->nearest,
                           mapping->finalIndex);
            } else {
                adjustInner(colors, row + frameBytes, innerWidth, steps);
            }
        }
    }
}

Picture buildPicture(const Picture& source, const BuildParameters& parameters,
                     const RebuildOptions& options) {
    Picture build;
    buildPictureInto(build, source, parameters, options);
    return build;
}

} // namespace kapturix
