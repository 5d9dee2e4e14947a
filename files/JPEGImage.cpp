// JPEG compression and decompression through libjpeg, its errors turned into EJPEG.
#include "files/JPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <utility>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace kapturix::files {
namespace {

constexpr int kQuantizedColors = 236;
/// Rows handed to or taken from the library per call.
constexpr JDIMENSION kRowBatch = 16;
/// libjpeg's whole-image buffers (progressive and buffered-image decoding, two-pass
/// quantization) beyond this fail with the library's out-of-memory error. A picture at the
/// model's limit needs at most twice its own size there.
constexpr long kLibraryWorkingMemory = long(2 * kMaxPictureBytes + (std::size_t(64) << 20));

// libjpeg reports an error by calling error_exit, which must not return. A C++ exception
// thrown from it would unwind through the library's C frames, so it jumps back to the setjmp
// in runTrapped() instead. The frames it skips are the library's and the small step
// functions below, which hold no object with a destructor; whatever needs one (the data,
// the picture, the library objects' owners) lives in the frames above runTrapped().
struct ErrorTrap {
    jpeg_error_mgr manager; // first: the library's `err` points at the whole trap
    std::jmp_buf jump;
    // Where the library was when the data ran out (it then warns, and fills the rest in).
    bool dataEnded = false;
    int endScan = 0;
    JDIMENSION endRow = 0;
    JDIMENSION rows = 0;
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}
// Warnings and trace messages are not shown; the end of the data is noted.
void noteMessage(j_common_ptr info, int level) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    if (level >= 0 || trap->manager.msg_code != JWRN_JPEG_EOF || trap->dataEnded ||
        !info->is_decompressor)
        return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    trap->dataEnded = true;
    trap->endScan = decompress->input_scan_number;
    trap->endRow = decompress->input_iMCU_row;
    trap->rows = decompress->total_iMCU_rows;
}
void ignoreOutput(j_common_ptr) {}

void installTrap(ErrorTrap& trap) {
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpOnError;
    trap.manager.emit_message = noteMessage;
    trap.manager.output_message = ignoreOutput;
}

// Runs `step` with the library's errors caught; false when one ended it.
template <class Step> bool runTrapped(ErrorTrap& trap, Step& step) {
    if (setjmp(trap.jump) != 0)
        return false;
    step();
    return true;
}

[[noreturn]] void throwLibraryError(const ErrorTrap& trap) {
    throw EJPEG("JPEG error #" + std::to_string(trap.manager.msg_code));
}

// Owns a compressor or decompressor: destroyed however the coding ends, also when it never
// got created (the library then finds no memory manager and does nothing).
class Compressor {
public:
    Compressor() {
        installTrap(trap_);
        info.err = &trap_.manager;
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    /// Runs `step`; a library error throws EJPEG.
    template <class Step> void run(Step step) {
        if (!runTrapped(trap_, step))
            throwLibraryError(trap_);
    }

    jpeg_compress_struct info{};

private:
    ErrorTrap trap_;
};

class Decompressor {
public:
    Decompressor() {
        installTrap(trap_);
        info.err = &trap_.manager;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    template <class Step> void run(Step step) {
        if (!runTrapped(trap_, step))
            throwLibraryError(trap_);
    }

    const ErrorTrap& trap() const { return trap_; }

    jpeg_decompress_struct info{};

private:
    ErrorTrap trap_;
};

// ---- compression ---------------------------------------------------------------------------

// A destination that passes the compressed bytes on to a ByteSink through a buffer. The
// sink may throw; that must not reach the library's frames, so the exception is kept and
// the library is stopped with its write error, after which the caller throws it again.
struct SinkDestination {
    jpeg_destination_mgr manager; // first: the library's `dest` points at the whole struct
    ByteSink* sink;
    std::uint8_t* buffer;
    std::size_t size;
    std::exception_ptr failure;
};

constexpr std::size_t kDestinationBuffer = std::size_t(256) << 10;

SinkDestination* destinationOf(j_compress_ptr info) {
    return reinterpret_cast<SinkDestination*>(info->dest);
}

bool passOn(SinkDestination* destination, std::size_t count) noexcept {
    try {
        destination->sink->write(destination->buffer, count);
        return true;
    } catch (...) {
        destination->failure = std::current_exception();
        return false;
    }
}

void startDestination(j_compress_ptr info) {
    SinkDestination* destination = destinationOf(info);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = destination->size;
}

// Called when the whole buffer is full.
boolean passOnFullBuffer(j_compress_ptr info) {
    SinkDestination* destination = destinationOf(info);
    if (!passOn(destination, destination->size))
        ERREXIT(info, JERR_FILE_WRITE);
    startDestination(info);
    return TRUE;
}

void finishDestination(j_compress_ptr info) {
    SinkDestination* destination = destinationOf(info);
    if (!passOn(destination, destination->size - destination->manager.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

// Hands every row of `rows` to the compressor, top row first.
void writeRows(j_compress_ptr info, const Picture& rows) {
    JSAMPROW batch[kRowBatch];
    while (info->next_scanline < info->image_height) {
        const JDIMENSION first = info->next_scanline;
        const JDIMENSION count = std::min(kRowBatch, info->image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            batch[i] = const_cast<JSAMPROW>(rows.row(int(first + i)));
        jpeg_write_scanlines(info, batch, count);
    }
}

struct CompressionSettings {
    int quality = 90;
    bool grayscale = false;
    bool progressive = false;
};

// The pixels as libjpeg takes them: the picture itself when its rows are blue, green, red
// (with or without a fourth byte), which libjpeg-turbo reads as JCS_EXT_BGR or JCS_EXT_BGRX;
// otherwise a 24-bit copy.
struct CompressionInput {
    const Picture* rows = nullptr;
    Picture converted;
    J_COLOR_SPACE space = JCS_EXT_BGR;
    int components = 3;
};

void chooseInput(const Picture& picture, CompressionInput& input) {
    input.rows = &picture;
    if (!picture.hasPalette() && picture.layout() == layoutOf24Bit())
        return;
    if (!picture.hasPalette() && picture.layout() == layoutOf32Bit()) {
        input.space = JCS_EXT_BGRX;
        input.components = 4;
        return;
    }
    input.converted = picture.converted(PixelFormat::Bits24);
    input.rows = &input.converted;
}

// Compresses `picture` into `sink`; nothing for an empty picture. Throws EJPEG, or what the
// sink throws.
void compressPicture(const Picture& picture, const CompressionSettings& settings, ByteSink& sink) {
    Compressor compressor;
    std::vector<std::uint8_t> buffer(kDestinationBuffer);
    SinkDestination destination{};
    destination.sink = &sink;
    destination.buffer = buffer.data();
    destination.size = buffer.size();
    destination.manager.init_destination = startDestination;
    destination.manager.empty_output_buffer = passOnFullBuffer;
    destination.manager.term_destination = finishDestination;
    compressor.run([&] {
        jpeg_create_compress(&compressor.info);
        compressor.info.dest = &destination.manager;
    });
    if (picture.isEmpty())
        return;

    CompressionInput input;
    chooseInput(picture, input);
    try {
        compressor.run([&] {
            j_compress_ptr info = &compressor.info;
            info->image_width = JDIMENSION(picture.width());
            info->image_height = JDIMENSION(picture.height());
            info->input_components = input.components;
            info->in_color_space = input.space;
            jpeg_set_defaults(info);
            jpeg_set_quality(info, settings.quality, TRUE);
            if (settings.grayscale)
                jpeg_set_colorspace(info, JCS_GRAYSCALE);
            if (settings.progressive)
                jpeg_simple_progression(info);
            jpeg_start_compress(info, TRUE);
            writeRows(info, *input.rows);
            jpeg_finish_compress(info);
        });
    } catch (const EJPEG&) {
        if (destination.failure)
            std::rethrow_exception(destination.failure);
        throw;
    }
}

// ---- decompression -------------------------------------------------------------------------

struct DecodingSettings {
    bool grayscale = false;
    bool eightBit = false;
    bool bestSpeed = false;
    bool progressiveDisplay = false;
    TJPEGScale scale = TJPEGScale::jsFullSize;
    bool smoothing = true;
};

// What the header made of the output, decided before decompression starts.
struct OutputPlan {
    bool quantized = false; // 8 bits with the library's colour map
    bool grey = false;      // the colour map holds grey levels
    bool cmyk = false;      // the library gives CMYK, turned into colours here
    bool inverted = false;  // Adobe CMYK: the stored values are 255 - ink
    bool buffered = false;  // buffered-image mode, one output pass per scan
};

// The size and kind of the data, as its header says.
struct HeaderFacts {
    int width = 0;
    int height = 0;
    bool grayscale = false;
    bool multiScan = false;
};

void openData(j_decompress_ptr info, const std::vector<std::uint8_t>& data) {
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(info, TRUE);
}

void chooseFastest(j_decompress_ptr info) {
    info->dct_method = JDCT_IFAST;
    info->two_pass_quantize = FALSE;
    info->dither_mode = JDITHER_ORDERED;
}

// Sets the decoding parameters after the header; libjpeg cannot give colours or grey from
// CMYK, so CMYK data is decoded as CMYK and converted here.
void planOutput(j_decompress_ptr info, const DecodingSettings& settings, OutputPlan& plan) {
    info->mem->max_memory_to_use = kLibraryWorkingMemory;
    info->scale_num = 1;
    info->scale_denom = 1u << int(settings.scale);
    info->do_block_smoothing = settings.smoothing ? TRUE : FALSE;
    plan.cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    plan.inverted = plan.cmyk && info->saw_Adobe_marker;
    if (settings.grayscale && !plan.cmyk)
        info->out_color_space = JCS_GRAYSCALE;
    plan.grey = settings.grayscale || info->out_color_space == JCS_GRAYSCALE;
    plan.quantized = settings.eightBit || plan.grey;
    if (plan.quantized) {
        info->quantize_colors = TRUE;
        info->desired_number_of_colors = kQuantizedColors;
    } else if (!plan.cmyk) {
        info->out_color_space = JCS_EXT_BGR;
    }
    if (settings.bestSpeed)
        chooseFastest(info);
    plan.buffered = settings.progressiveDisplay && jpeg_has_multiple_scans(info);
    if (plan.buffered) {
        info->buffered_image = TRUE;
        chooseFastest(info);
    }
    jpeg_calc_output_dimensions(info);
}

std::uint8_t scaledBy(unsigned value, unsigned factor) {
    return std::uint8_t((value * factor + 127) / 255);
}

// One CMYK value as blue, green, red.
void cmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, bool inverted) {
    // Adobe files store the light that is left (255 - ink); others store the ink.
    const unsigned flip = inverted ? 0 : 255;
    const unsigned k = cmyk[3] ^ flip;
    bgr[0] = scaledBy(cmyk[2] ^ flip, k);
    bgr[1] = scaledBy(cmyk[1] ^ flip, k);
    bgr[2] = scaledBy(cmyk[0] ^ flip, k);
}

Color greyOf(Color c) {
    const unsigned grey =
        (299u * colorRed(c) + 587u * colorGreen(c) + 114u * colorBlue(c) + 500u) / 1000u;
    return rgbColor(std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey));
}

// The library's colour map as a palette: grey levels, colours, or CMYK entries converted.
Palette paletteOf(const jpeg_decompress_struct& info, const OutputPlan& plan) {
    std::vector<Color> colors;
    const int count = std::clamp(info.actual_number_of_colors, 0, 256);
    for (int i = 0; i < count; ++i) {
        Color c;
        if (info.out_color_components == 4) {
            const std::uint8_t cmyk[4] = {info.colormap[0][i], info.colormap[1][i],
                                          info.colormap[2][i], info.colormap[3][i]};
            std::uint8_t bgr[3];
            cmykToBgr(cmyk, bgr, plan.inverted);
            c = rgbColor(bgr[2], bgr[1], bgr[0]);
        } else if (info.out_color_components >= 3) {
            c = rgbColor(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]);
        } else {
            const std::uint8_t level = info.colormap[0][i];
            c = rgbColor(level, level, level);
        }
        colors.push_back(plan.grey ? greyOf(c) : c);
    }
    return Palette(std::move(colors));
}

// Reads the rows of one output pass straight into `target`; CMYK rows go through `cmykRow`.
void readRows(j_decompress_ptr info, Picture& target, std::uint8_t* cmykRow, bool inverted) {
    JSAMPROW batch[kRowBatch];
    while (info->output_scanline < info->output_height) {
        const JDIMENSION first = info->output_scanline;
        JDIMENSION count = std::min(kRowBatch, info->output_height - first);
        if (cmykRow) {
            count = 1;
            batch[0] = cmykRow;
        } else {
            for (JDIMENSION i = 0; i < count; ++i)
                batch[i] = target.row(int(first + i));
        }
        if (jpeg_read_scanlines(info, batch, count) == 0)
            ERREXIT(info, JERR_INPUT_EOF); // cannot happen with data in memory
        if (cmykRow) {
            std::uint8_t* bgr = target.row(int(first));
            for (JDIMENSION x = 0; x < info->output_width; ++x)
                cmykToBgr(cmykRow + 4 * x, bgr + 3 * x, inverted);
        }
    }
}

// Every output pass and the end of decompression. In buffered-image mode the picture is
// decoded again after each scan; the last pass starts once all input is in.
void readPicture(j_decompress_ptr info, const OutputPlan& plan, Picture& target,
                 std::uint8_t* cmykRow) {
    if (!plan.buffered) {
        readRows(info, target, cmykRow, plan.inverted);
    } else {
        for (;;) {
            const bool last = jpeg_input_complete(info);
            jpeg_start_output(info, info->input_scan_number);
            readRows(info, target, cmykRow, plan.inverted);
            jpeg_finish_output(info);
            if (last)
                break;
        }
    }
    jpeg_finish_decompress(info);
}

void refuseOversized(const jpeg_decompress_struct& info, const OutputPlan& plan) {
    const int bits = plan.quantized ? 8 : 24;
    const std::uint64_t bytes =
        std::uint64_t(info.output_width) * std::uint64_t(info.output_height) * (bits / 8);
    if (bytes > kMaxPictureBytes)
        throw PictureError("Picture too large: " + std::to_string(info.output_width) + " x " +
                           std::to_string(info.output_height) + " pixels at " +
                           std::to_string(bits) + " bits per pixel");
}

// A declared frame is believed only as far as the data can fill it. Huffman-coded data
// spends at least one bit on every 8 x 8 block of every component (its DC code), so it
// cannot fill more than 512 pixels per byte; progressive and arithmetic coding of flat
// areas go somewhat further. A frame of more than kMaxPixelsPerDataByte per byte of the
// file is refused before anything is allocated: the library would fill nearly all of it
// with grey.
constexpr std::uint64_t kMaxPixelsPerDataByte = 4096;

void refuseUnfillable(const jpeg_decompress_struct& info, std::size_t dataBytes) {
    const std::uint64_t pixels = std::uint64_t(info.image_width) * info.image_height;
    if (pixels > kMaxPixelsPerDataByte * dataBytes)
        throw EJPEG("JPEG frame of " + std::to_string(info.image_width) + " x " +
                    std::to_string(info.image_height) + " pixels in " + std::to_string(dataBytes) +
                    " bytes");
}

// Data that ends early is filled in by the library. Such a file is refused when the data
// ended in its first scan before half of the picture's rows came in: most of what would be
// shown is made up. One cut later shows what came, the rest grey (sequential files) or at
// the quality of the scans that came (progressive ones).
void refuseMostlyMissing(const ErrorTrap& trap) {
    if (trap.dataEnded && trap.endScan <= 1 && std::uint64_t(trap.endRow) * 2 < trap.rows)
        throw EJPEG("JPEG data ends after " + std::to_string(trap.endRow) + " of " +
                    std::to_string(trap.rows) + " rows of blocks");
}

HeaderFacts readHeader(const std::vector<std::uint8_t>& data) {
    HeaderFacts facts;
    Decompressor decompressor;
    decompressor.run([&] {
        j_decompress_ptr info = &decompressor.info;
        openData(info, data);
        facts.width = int(info->image_width);
        facts.height = int(info->image_height);
        facts.grayscale = info->jpeg_color_space == JCS_GRAYSCALE;
        facts.multiScan = jpeg_has_multiple_scans(info) != FALSE;
    });
    return facts;
}

Picture decodePicture(const std::vector<std::uint8_t>& data, const DecodingSettings& settings) {
    Decompressor decompressor;
    j_decompress_ptr info = &decompressor.info;
    OutputPlan plan;
    decompressor.run([&] {
        openData(info, data);
        planOutput(info, settings, plan);
    });
    refuseOversized(*info, plan);
    refuseUnfillable(*info, data.size());
    decompressor.run([&] { jpeg_start_decompress(info); });
    refuseMostlyMissing(decompressor.trap());

    const int width = int(info->output_width);
    const int height = int(info->output_height);
    Picture picture = plan.quantized
                          ? Picture(width, height, PixelFormat::Bits8, paletteOf(*info, plan))
                          : Picture(width, height, PixelFormat::Bits24);
    std::vector<std::uint8_t> cmykRow;
    if (plan.cmyk && !plan.quantized)
        cmykRow.resize(std::size_t(width) * 4);
    std::uint8_t* cmyk = cmykRow.empty() ? nullptr : cmykRow.data();
    decompressor.run([&] { readPicture(info, plan, picture, cmyk); });
    refuseMostlyMissing(decompressor.trap());
    return picture;
}

TJPEGPixelFormat defaultPixelFormat() {
    static const TJPEGPixelFormat format =
        displayFormat().depth <= 8 ? TJPEGPixelFormat::jf8Bit : TJPEGPixelFormat::jf24Bit;
    return format;
}

} // namespace

// ---- TJPEGImage ----------------------------------------------------------------------------

TJPEGImage::TJPEGImage() : pixelFormat_(defaultPixelFormat()) {}

void TJPEGImage::SetCompressionQuality(int quality) {
    quality_ = std::uint8_t(std::clamp(quality, 1, 100));
}

void TJPEGImage::SetGrayscale(bool grayscale) {
    if (grayscale != grayscale_)
        DropDecodedPicture();
    grayscale_ = grayscale;
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat format) {
    if (format != pixelFormat_)
        DropDecodedPicture();
    pixelFormat_ = format;
}

void TJPEGImage::SetPerformance(TJPEGPerformance performance) {
    if (performance != performance_)
        DropDecodedPicture();
    performance_ = performance;
}

void TJPEGImage::SetProgressiveDisplay(bool progressive) {
    if (progressive != progressiveDisplay_)
        DropDecodedPicture();
    progressiveDisplay_ = progressive;
}

void TJPEGImage::SetScale(TJPEGScale scale) {
    if (scale != scale_)
        DropDecodedPicture();
    scale_ = scale;
}

void TJPEGImage::SetSmoothing(bool smoothing) {
    if (smoothing != smoothing_)
        DropDecodedPicture();
    smoothing_ = smoothing;
}

void TJPEGImage::DropDecodedPicture() {
    if (!pictureIsDecoded_)
        return;
    picture_ = Picture();
    havePicture_ = false;
    pictureIsDecoded_ = false;
}

int TJPEGImage::Width() const {
    return data_.empty() ? picture_.width() : dataWidth_;
}

int TJPEGImage::Height() const {
    return data_.empty() ? picture_.height() : dataHeight_;
}

void TJPEGImage::Assign(const Picture& picture) {
    picture_ = picture;
    havePicture_ = true;
    pictureIsDecoded_ = false;
    data_.clear();
    dataWidth_ = dataHeight_ = 0;
    dataGrayscale_ = false;
}

void TJPEGImage::Compress() {
    if (!data_.empty())
        return;
    CompressionSettings settings;
    settings.quality = quality_;
    settings.grayscale = grayscale_;
    settings.progressive = progressiveEncoding_;
    VectorByteSink sink;
    compressPicture(picture_, settings, sink);
    data_ = std::move(sink.bytes());
    if (data_.empty())
        return;
    dataWidth_ = picture_.width();
    dataHeight_ = picture_.height();
    dataGrayscale_ = grayscale_;
}

void TJPEGImage::SaveToStream(ByteSink& sink) {
    Compress();
    if (!data_.empty())
        sink.write(data_.data(), data_.size());
}

void TJPEGImage::SaveToFile(const std::string& name) {
    FileByteSink file(name);
    SaveToStream(file);
    file.close();
}

void TJPEGImage::LoadFromStream(ByteSource& source) {
    picture_ = Picture();
    havePicture_ = false;
    pictureIsDecoded_ = false;
    data_.assign(source.current(), source.current() + source.remaining());
    source.skip(source.remaining());
    HeaderFacts facts;
    try {
        facts = readHeader(data_);
    } catch (...) {
        data_.clear(); // no data stays behind whose header could not be read
        throw;
    }
    dataWidth_ = facts.width;
    dataHeight_ = facts.height;
    dataGrayscale_ = facts.grayscale;
    progressiveEncoding_ = facts.multiScan;
}

void TJPEGImage::LoadFromFile(const std::string& name) {
    const std::vector<std::uint8_t> bytes = readWholeFile(name);
    ByteSource source(bytes);
    LoadFromStream(source);
}

const Picture& TJPEGImage::Bitmap() {
    if (!havePicture_ && !data_.empty()) {
        DecodingSettings settings;
        settings.grayscale = grayscale_;
        settings.eightBit = pixelFormat_ == TJPEGPixelFormat::jf8Bit;
        settings.bestSpeed = performance_ == TJPEGPerformance::jpBestSpeed;
        settings.progressiveDisplay = progressiveDisplay_;
        settings.scale = scale_;
        settings.smoothing = smoothing_;
        picture_ = decodePicture(data_, settings);
        havePicture_ = true;
        pictureIsDecoded_ = true;
    }
    return picture_;
}

void TJPEGImage::AssignTo(Picture& target) {
    target = Bitmap();
}

Picture TJPEGImage::ReleaseBitmap() {
    Bitmap();
    Picture released = std::move(picture_);
    picture_ = Picture();
    havePicture_ = false;
    pictureIsDecoded_ = false;
    return released;
}

// ---- the program's sequences ---------------------------------------------------------------

void SaveJPEGPicture(const Picture& picture, ByteSink& sink) {
    // As a JPEG picture at quality 100 that is assigned the picture and saved, without the
    // copy of the picture that it keeps nor the compressed bytes held in between.
    CompressionSettings settings;
    settings.quality = 100;
    compressPicture(picture, settings, sink);
}

Picture LoadJPEGPicture(ByteSource source, int displayBitsPerPixel) {
    if (displayBitsPerPixel <= 0)
        displayBitsPerPixel = displayFormat().depth;
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(displayBitsPerPixel <= 8 ? TJPEGPixelFormat::jf8Bit
                                                 : TJPEGPixelFormat::jf24Bit);
    jpeg.SetPerformance(TJPEGPerformance::jpBestQuality);
    jpeg.LoadFromStream(source);
    return jpeg.ReleaseBitmap();
}

} // namespace kapturix::files
