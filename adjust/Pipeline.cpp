// The rebuild of a picture under the picture options, all steps fused into one pass per row.
#include "adjust/Pipeline.h"

#include <algorithm>
#include <climits>
#include <cstring>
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

// The colours of a palette depth after a round trip through it: what the stretch into a
// picture of that depth leaves when it is read back.
class PaletteQuantizer {
public:
    PaletteQuantizer(PixelFormat depth, int width)
        : scratch_(width, 1, depth), active_(scratch_.hasPalette()) {}

    void apply(std::uint8_t* bgr) {
        if (active_) {
            scratch_.writeRow24(0, bgr);
            scratch_.readRow24(0, bgr);
        }
    }

private:
    Picture scratch_;
    bool active_;
};

std::uint32_t packed(Color c) {
    return std::uint32_t(colorBlue(c)) | (std::uint32_t(colorGreen(c)) << 8) |
           (std::uint32_t(colorRed(c)) << 16);
}

enum class Mode { Plain, Grey, Swap };

// Everything a pixel goes through after its colour is known: the per-channel tables (with
// the round trip through a direct-colour depth folded in), then grey scale and swap.
struct PixelSteps {
    ChannelTables tables;
    std::array<std::uint32_t, 256> greyOut; // grey level to the packed colour, swap applied
    std::uint32_t c1;
    std::uint32_t c2;

    template <Mode M> std::uint32_t apply(std::uint8_t b, std::uint8_t g, std::uint8_t r) const {
        const std::uint32_t tb = tables.blue[b];
        const std::uint32_t tg = tables.green[g];
        const std::uint32_t tr = tables.red[r];
        if (M == Mode::Grey) {
            // (36 r + 50 g + 16 b) / 100 as a multiplication, exact below 43699.
            const std::uint32_t level =
                std::min<std::uint32_t>(((36 * tr + 50 * tg + 16 * tb) * 5243u) >> 19, 255u);
            return greyOut[level];
        }
        const std::uint32_t o = tb | (tg << 8) | (tr << 16);
        if (M == Mode::Swap) {
            return o == c1 ? c2 : (o == c2 ? c1 : o);
        }
        return o;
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
        steps.tables.blue[v] = adjusted.blue[trip[v * 3]];
        steps.tables.green[v] = adjusted.green[trip[v * 3 + 1]];
        steps.tables.red[v] = adjusted.red[trip[v * 3 + 2]];
    }
    steps.c1 = packed(options.color1);
    steps.c2 = packed(options.color2);
    for (std::uint32_t level = 0; level < 256; ++level) {
        const std::uint32_t grey = level | (level << 8) | (level << 16);
        steps.greyOut[level] = !options.colorSwap ? grey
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

// The inner pixels of a row straight from a 24/32-bit blue-green-red source row into a
// 24/32-bit blue-green-red build row, where the build's channels are 8 bits and exact.
template <int SourceBytes, int BuildBytes, Mode M, bool Mirror>
void adjustDirect(const std::uint8_t* in, std::uint8_t* buildRow, int frame, int inner, int width,
                  const PixelSteps& steps) {
    for (int x = 0; x < inner; ++x, in += SourceBytes) {
        const std::uint32_t v = steps.apply<M>(in[0], in[1], in[2]);
        const int column = Mirror ? width - 1 - (frame + x) : frame + x;
        std::uint8_t* p = buildRow + std::size_t(column) * BuildBytes;
        storeBgr(p, v);
        if (BuildBytes == 4) {
            p[3] = 0;
        }
    }
}

using LineAdjuster = void (*)(const std::uint8_t*, std::uint8_t*, int, const PixelSteps&);
using DirectAdjuster = void (*)(const std::uint8_t*, std::uint8_t*, int, int, int,
                                const PixelSteps&);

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

template <int S, int B> DirectAdjuster pickDirectFor(Mode m, bool mirror) {
    static const DirectAdjuster table[3][2] = {
        {adjustDirect<S, B, Mode::Plain, false>, adjustDirect<S, B, Mode::Plain, true>},
        {adjustDirect<S, B, Mode::Grey, false>, adjustDirect<S, B, Mode::Grey, true>},
        {adjustDirect<S, B, Mode::Swap, false>, adjustDirect<S, B, Mode::Swap, true>},
    };
    return table[int(m)][mirror ? 1 : 0];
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

DirectAdjuster pickDirect(int sourceBytes, int buildBytes, Mode m, bool mirror) {
    if (sourceBytes == 3) {
        return buildBytes == 3 ? pickDirectFor<3, 3>(m, mirror) : pickDirectFor<3, 4>(m, mirror);
    }
    return buildBytes == 3 ? pickDirectFor<4, 3>(m, mirror) : pickDirectFor<4, 4>(m, mirror);
}

void fillColor(std::uint8_t* bgr, int count, Color c) {
    for (int i = 0; i < count; ++i, bgr += 3) {
        bgr[0] = colorBlue(c);
        bgr[1] = colorGreen(c);
        bgr[2] = colorRed(c);
    }
}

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

// Every pixel of the build picture goes through the same chain, so each row is composed
// (frame, stretched source, the round trip through the colour depth), adjusted and written
// once; this gives the same pixels as running the steps one after another over the whole
// picture, with one pass instead of ten. Pictures of 8-bit channels skip the 24-bit line.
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
        throw PictureError("Picture too large for memory: " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels need " + std::to_string(bytes >> 20) +
                           " MB, a picture may take " + std::to_string(kMaxPictureBytes >> 20) +
                           " MB");
    }
    const Picture depthProbe(256, 1, parameters.colorDepth);
    // Row buffers first: once the build picture is touched nothing may fail.
    std::vector<std::uint8_t> line(std::size_t(width) * 3);
    std::vector<std::uint8_t> out(std::size_t(width) * 3);
    const bool sameWidth = source.width() == innerWidth;
    std::vector<std::uint8_t> sourceLine(sameWidth ? 0 : std::size_t(source.width()) * 3);
    PaletteQuantizer quantize(parameters.colorDepth, width);
    const PixelSteps steps = pixelSteps(options, depthProbe);
    const Mode mode = modeOf(options);
    const LineAdjuster adjust = pickLine(mode, options.mirrored);
    std::vector<int> columns(sameWidth ? 0 : std::size_t(innerWidth));
    for (int i = 0; i < int(columns.size()); ++i) {
        columns[std::size_t(i)] = int(((2LL * i + 1) * source.width()) / (2LL * innerWidth));
    }
    // One row of frame, as stored: frame rows are copies of it, inner rows start and end
    // with its pixels. Black and white, the only frame colours, pass every depth unchanged.
    const Color frameColor = options.inverted ? kWhite : kBlack;
    Picture frameRow(width, 1, parameters.colorDepth);
    fillColor(line.data(), width, frameColor);
    adjust(line.data(), out.data(), width, steps);
    frameRow.writeRow24(0, out.data());
    build.recreate(width, height, parameters.colorDepth);

    const bool hasSource = !source.isEmpty();
    const int sourceBytes = plainBgrBytes(source);
    const int buildBytes = plainBgrBytes(build);
    const bool direct = hasSource && sameWidth && sourceBytes != 0 && buildBytes != 0;
    const DirectAdjuster adjustInner =
        direct ? pickDirect(sourceBytes, buildBytes, mode, options.mirrored) : nullptr;
    std::uint8_t* inner = line.data() + std::size_t(frame) * 3;
    int decodedRow = -1;

    for (int y = 0; y < height; ++y) {
        if (y < frame || y >= frame + innerHeight) {
            std::memcpy(build.row(y), frameRow.row(0), build.stride());
            continue;
        }
        const int sy = int(((2LL * (y - frame) + 1) * source.height()) / (2LL * innerHeight));
        if (direct) {
            // The frame columns are the same on both sides, so mirroring leaves them.
            std::uint8_t* row = build.row(y);
            const std::size_t frameBytes = std::size_t(frame) * std::size_t(buildBytes);
            std::memcpy(row, frameRow.row(0), frameBytes);
            std::memcpy(row + build.stride() - frameBytes, frameRow.row(0), frameBytes);
            adjustInner(source.row(sy), row, frame, innerWidth, width, steps);
            continue;
        }
        if (!hasSource) {
            // Nothing is stretched into a new picture, whose pixels are all black.
            fillColor(inner, innerWidth, kBlack);
        } else if (sameWidth) {
            source.readRow24(sy, inner);
        } else {
            if (sy != decodedRow) {
                source.readRow24(sy, sourceLine.data());
                decodedRow = sy;
            }
            for (int i = 0; i < innerWidth; ++i) {
                std::memcpy(inner + std::size_t(i) * 3,
                            &sourceLine[std::size_t(columns[std::size_t(i)]) * 3], 3);
            }
        }
        quantize.apply(line.data());
        adjust(line.data(), out.data(), width, steps);
        build.writeRow24(y, out.data());
    }
}

Picture buildPicture(const Picture& source, const BuildParameters& parameters,
                     const RebuildOptions& options) {
    Picture build;
    buildPictureInto(build, source, parameters, options);
    return build;
}

} // namespace kapturix
