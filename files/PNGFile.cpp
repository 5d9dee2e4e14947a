// PNG files through libpng: pictures written without loss, PNG files of every kind read.
#include "files/PNGFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace kapturix::files {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Colour rows: the Paeth filter turns flat areas, gradients and photos alike into runs of
// small differences, which zlib's run-length strategy codes about as tightly as its full
// search over all filters does, in a fraction of the time (screens of text and wallpaper,
// and photos, came out 9 to 27 per cent smaller than level 2 with adaptive filters, in
// half its time or less). The level hardly matters to that strategy.
constexpr int kColourLevel = 1;
constexpr int kColourStrategy = Z_RLE;
constexpr int kColourFilters = PNG_FILTER_PAETH;
// Palette rows are stored unfiltered, as filters do not help indices; they are a quarter of
// the bytes of colour rows or less, so the usual level costs little.
constexpr int kPaletteLevel = 6;
constexpr int kPaletteFilters = PNG_FILTER_NONE;

// libpng reports an error by calling the error function, which must not return. A C++
// exception thrown from it would unwind through the library's C frames, so it jumps back to
// the setjmp in runTrapped() instead; the frames it skips are the library's and the lambdas
// below, which hold no object with a destructor. The message is kept for the exception.
struct Trap {
    std::string message;
};

[[noreturn]] void jumpOnError(png_structp png, png_const_charp message) {
    static_cast<Trap*>(png_get_error_ptr(png))->message = message ? message : "unknown";
    png_longjmp(png, 1);
}
// Warnings (unknown chunks, a bad colour profile, ...) do not stop the picture.
void ignoreWarning(png_structp, png_const_charp) {}

// Runs `step` with the library's errors caught; false when one ended it.
template <class Step> bool runTrapped(png_structp png, Step& step) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    step();
    return true;
}

template <class Step> void runOrThrow(png_structp png, const Trap& trap, Step step) {
    if (!runTrapped(png, step))
        throw EPNG("PNG error: " + trap.message);
}

// ---- writing ---------------------------------------------------------------------------------

struct SinkState {
    ByteSink* sink = nullptr;
    std::exception_ptr failure; // what the sink threw, passed on after the library is left
};

void writeToSink(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<SinkState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->sink->write(data, length);
    } catch (...) {
        state->failure = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "Stream write error");
}
void flushNothing(png_structp) {}

class Writer {
public:
    Writer() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trap, jumpOnError, ignoreWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw EPNG("PNG error: out of memory");
    }
    ~Writer() { png_destroy_write_struct(&png, &info); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
    Trap trap;
};

// The highest palette index a pixel of `picture` uses.
int highestIndexUsed(const Picture& picture) {
    const int bits = picture.bitsPerPixel();
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    unsigned highest = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            highest = std::max(highest, (row[x / perByte] >> shift) & mask);
        }
    }
    return int(highest);
}

// The colour table as written: the picture's own, lengthened with black so that every
// index used has an entry (an index past a table's end shows black), at least one entry.
std::vector<png_color> paletteToWrite(const Picture& picture) {
    const int capacity = 1 << picture.bitsPerPixel();
    int count = int(picture.palette().size());
    if (count < capacity)
        count = std::max({count, highestIndexUsed(picture) + 1, 1});
    std::vector<png_color> entries(std::size_t(count), png_color{0, 0, 0});
    for (std::size_t i = 0; i < picture.palette().size() && i < entries.size(); ++i) {
        const Color c = picture.palette()[i];
        entries[i] = png_color{colorRed(c), colorGreen(c), colorBlue(c)};
    }
    return entries;
}

int maskBits(std::uint32_t mask) {
    int bits = 0;
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits;
}

// How the rows of a direct-colour picture reach the library.
enum class DirectRows {
    Bgr,      // the picture's rows as they are: blue, green, red
    Bgrx,     // blue, green, red and an unused byte that the library strips
    Converted // each row converted to blue, green, red first
};

DirectRows directRowsOf(const Picture& picture) {
    if (picture.layout() == layoutOf24Bit())
        return DirectRows::Bgr;
    if (picture.layout() == layoutOf32Bit())
        return DirectRows::Bgrx;
    return DirectRows::Converted;
}

void writePalettePicture(Writer& w, const Picture& picture) {
    const std::vector<png_color> entries = paletteToWrite(picture);
    runOrThrow(w.png, w.trap, [&] {
        png_set_IHDR(w.png, w.info, png_uint_32(picture.width()), png_uint_32(picture.height()),
                     picture.bitsPerPixel(), PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(w.png, w.info, entries.data(), int(entries.size()));
        png_set_compression_level(w.png, kPaletteLevel);
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, kPaletteFilters);
        png_write_info(w.png, w.info);
        for (int y = 0; y < picture.height(); ++y)
            png_write_row(w.png, picture.row(y));
        png_write_end(w.png, w.info);
    });
}

void writeDirectPicture(Writer& w, const Picture& picture) {
    const DirectRows kind = directRowsOf(picture);
    std::vector<std::uint8_t> converted(
        kind == DirectRows::Converted ? std::size_t(picture.width()) * 3 : std::size_t(0));
    png_color_8 significant{};
    const ChannelLayout& layout = picture.layout();
    significant.red = png_byte(std::min(8, maskBits(layout.redMask)));
    significant.green = png_byte(std::min(8, maskBits(layout.greenMask)));
    significant.blue = png_byte(std::min(8, maskBits(layout.blueMask)));
    const bool markSignificantBits = !layout.isLossless();
    runOrThrow(w.png, w.trap, [&] {
        png_set_IHDR(w.png, w.info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (markSignificantBits)
            png_set_sBIT(w.png, w.info, &significant);
        png_set_compression_level(w.png, kColourLevel);
        png_set_compression_strategy(w.png, kColourStrategy);
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, kColourFilters);
        png_write_info(w.png, w.info);
        png_set_bgr(w.png);
        if (kind == DirectRows::Bgrx)
            png_set_filler(w.png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < picture.height(); ++y) {
            if (kind == DirectRows::Converted) {
                picture.readRow24(y, converted.data());
                png_write_row(w.png, converted.data());
            } else {
                png_write_row(w.png, picture.row(y));
            }
        }
        png_write_end(w.png, w.info);
    });
}

// ---- reading ---------------------------------------------------------------------------------

void readFromSource(png_structp png, png_bytep data, size_t length) {
    auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (source->read(data, length) != length)
        png_error(png, "Read beyond the end of the file");
}

class Reader {
public:
    Reader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &trap, jumpOnError, ignoreWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw EPNG("PNG error: out of memory");
    }
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
    Trap trap;
};

std::uint8_t overWhite(std::uint8_t channel, std::uint8_t alpha) {
    return std::uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// What the file becomes, decided from its header before any pixel is read.
struct ReadPlan {
    enum Kind {
        Indexed, // palette or grey levels: the rows as stored go into a palette picture
        TwoBit,  // 2-bit palette or grey levels, widened to the nibbles of a 4-bit picture
        Colour,  // 8-bit blue, green, red rows straight into a 24-bit picture
        Alpha    // 8-bit blue, green, red, alpha rows, drawn over white
    } kind = Colour;
    PixelFormat format = PixelFormat::Bits24;
    Palette palette;
};

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool transparency = false;
    std::vector<Color> colours; // the palette entries over white
};

PixelFormat indexedFormat(int bitDepth) {
    return bitDepth == 1   ? PixelFormat::Bits1
           : bitDepth <= 4 ? PixelFormat::Bits4
                           : PixelFormat::Bits8;
}

ReadPlan planOf(const Header& h) {
    ReadPlan plan;
    const int depth = std::min(h.bitDepth, 8);
    if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
        plan.kind = depth == 2 ? ReadPlan::TwoBit : ReadPlan::Indexed;
        plan.format = indexedFormat(depth);
        std::vector<Color> colours = h.colours;
        const std::size_t capacity = depth == 1 ? 2 : depth <= 4 ? 16 : 256;
        colours.resize(std::min(colours.size(), capacity));
        plan.palette = Palette(std::move(colours));
        return plan;
    }
    if (h.colourType == PNG_COLOR_TYPE_GRAY && !h.transparency) {
        plan.kind = depth == 2 ? ReadPlan::TwoBit : ReadPlan::Indexed;
        plan.format = indexedFormat(depth);
        const int levels = 1 << depth;
        std::vector<Color> greys;
        for (int i = 0; i < levels; ++i) {
            const auto v = std::uint8_t(i * 255 / (levels - 1));
            greys.push_back(rgbColor(v, v, v));
        }
        plan.palette = Palette(std::move(greys));
        return plan;
    }
    const bool alpha = (h.colourType & PNG_COLOR_MASK_ALPHA) != 0 || h.transparency;
    plan.kind = alpha ? ReadPlan::Alpha : ReadPlan::Colour;
    return plan;
}

// Reads the header and the palette; sets the library's transformations for `plan`.
Header readHeader(Reader& r) {
    Header h;
    png_colorp entries = nullptr;
    int entryCount = 0;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    runOrThrow(r.png, r.trap, [&] {
        png_read_info(r.png, r.info);
        h.width = png_get_image_width(r.png, r.info);
        h.height = png_get_image_height(r.png, r.info);
        h.bitDepth = png_get_bit_depth(r.png, r.info);
        h.colourType = png_get_color_type(r.png, r.info);
        h.transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
        if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_get_PLTE(r.png, r.info, &entries, &entryCount);
            if (h.transparency)
                png_get_tRNS(r.png, r.info, &alphas, &alphaCount, nullptr);
        }
    });
    for (int i = 0; i < entryCount; ++i) {
        const std::uint8_t a = i < alphaCount ? alphas[i] : 255;
        h.colours.push_back(rgbColor(overWhite(entries[i].red, a), overWhite(entries[i].green, a),
                                     overWhite(entries[i].blue, a)));
    }
    return h;
}

void setTransformations(Reader& r, const ReadPlan& plan) {
    runOrThrow(r.png, r.trap, [&] {
        if (plan.kind == ReadPlan::Colour || plan.kind == ReadPlan::Alpha) {
            png_set_expand(r.png); // grey below 8 bits to 8, transparency to alpha
            png_set_gray_to_rgb(r.png);
            png_set_bgr(r.png);
        }
        png_set_scale_16(r.png);
        png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);
    });
}

std::size_t expectedRowBytes(const ReadPlan& plan, png_uint_32 width, int bitDepth) {
    switch (plan.kind) {
    case ReadPlan::Indexed:
        return (std::size_t(width) * std::size_t(std::min(bitDepth, 8)) + 7) / 8;
    case ReadPlan::TwoBit:
        return (std::size_t(width) * 2 + 7) / 8;
    case ReadPlan::Colour:
        return std::size_t(width) * 3;
    case ReadPlan::Alpha:
        return std::size_t(width) * 4;
    }
    return 0;
}

// Rows of 2-bit values become rows of 4-bit values, high bits first in both.
void widenTwoBitRows(const std::vector<std::uint8_t>& rows, std::size_t rowBytes,
                     Picture& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = rows.data() + std::size_t(y) * rowBytes;
        std::uint8_t* out = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            const unsigned v = (in[x / 4] >> (6 - 2 * (x % 4))) & 3u;
            if (x % 2 == 0)
                out[x / 2] = std::uint8_t(v << 4);
            else
                out[x / 2] |= std::uint8_t(v);
        }
    }
}

void drawOverWhite(const std::vector<std::uint8_t>& rows, std::size_t rowBytes, Picture& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = rows.data() + std::size_t(y) * rowBytes;
        std::uint8_t* out = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, in += 4, out += 3) {
            out[0] = overWhite(in[0], in[3]);
            out[1] = overWhite(in[1], in[3]);
            out[2] = overWhite(in[2], in[3]);
        }
    }
}

} // namespace

bool hasPngSignature(const ByteSource& source) {
    return source.remaining() >= sizeof kSignature &&
           std::memcmp(source.current(), kSignature, sizeof kSignature) == 0;
}

void writePngFile(const Picture& picture, ByteSink& sink) {
    if (picture.isEmpty())
        throw EPNG("PNG error: Image width or height is zero");
    Writer w;
    SinkState state;
    state.sink = &sink;
    png_set_write_fn(w.png, &state, writeToSink, flushNothing);
    try {
        if (picture.hasPalette())
            writePalettePicture(w, picture);
        else
            writeDirectPicture(w, picture);
    } catch (const EPNG&) {
        if (state.failure)
            std::rethrow_exception(state.failure);
        throw;
    }
}

Picture readPngFile(ByteSource source) {
    if (!hasPngSignature(source))
        throw EPNG("PNG error: Not a PNG file");
    Reader r;
    png_set_read_fn(r.png, &source, readFromSource);
    const Header h = readHeader(r);
    const ReadPlan plan = planOf(h);
    setTransformations(r, plan);
    const std::size_t rowBytes = png_get_rowbytes(r.png, r.info);
    if (rowBytes != expectedRowBytes(plan, h.width, h.bitDepth))
        throw EPNG("PNG error: Unexpected row layout");

    // Throws PictureError for a picture beyond the model's limit, before any pixel buffer.
    Picture picture =
        plan.kind == ReadPlan::Indexed || plan.kind == ReadPlan::TwoBit
            ? Picture::uninitialised(int(h.width), int(h.height), plan.format)
            : Picture::uninitialised(int(h.width), int(h.height), PixelFormat::Bits24);
    if (picture.hasPalette())
        picture.setPalette(plan.palette);
    const bool direct = plan.kind == ReadPlan::Indexed || plan.kind == ReadPlan::Colour;
    std::vector<std::uint8_t> staged(direct ? 0 : rowBytes * h.height);
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y)
        rows[y] = direct ? picture.row(int(y)) : staged.data() + rowBytes * y;
    runOrThrow(r.png, r.trap, [&] { png_read_image(r.png, rows.data()); });

    if (plan.kind == ReadPlan::TwoBit)
        widenTwoBitRows(staged, rowBytes, picture);
    else if (plan.kind == ReadPlan::Alpha)
        drawOverWhite(staged, rowBytes, picture);
    picture.clearUnusedBits();
    return picture;
}

} // namespace kapturix::files
