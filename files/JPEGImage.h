// The JPEG picture: compressed bytes and a picture, coded through libjpeg with eight settings.
#pragma once

#include "files/ByteSource.h"
#include "picture/Picture.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kapturix::files {

/// The error of the JPEG picture: "JPEG error #N", N being libjpeg's message code (the
/// J_MESSAGE_CODE of jerror.h), for every error the library reports while reading or writing.
class EJPEG : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What decoding produces: 24 bits per pixel, or 8 bits with a palette of at most 236 colours
/// chosen by libjpeg's quantizer.
enum class TJPEGPixelFormat : std::uint8_t { jf24Bit, jf8Bit };
/// Best quality keeps libjpeg's default transform, quantizer and dithering; best speed takes
/// the fast integer transform, one-pass quantization and ordered dithering.
enum class TJPEGPerformance : std::uint8_t { jpBestQuality, jpBestSpeed };
/// Decoded size: full, 1/2, 1/4 or 1/8 of the data's width and height (libjpeg rounds up).
enum class TJPEGScale : std::uint8_t { jsFullSize, jsHalf, jsQuarter, jsEighth };

/// A JPEG picture: the complete bytes of one JPEG file, and a picture that is either the one
/// assigned for compression or the result of the last decoding.
///
/// Every library error is reported as EJPEG after the library's objects are released;
/// library warnings (such as data that ends early, whose missing part libjpeg fills with
/// grey) are ignored. A decoding either gives a whole picture or throws; it never leaves a
/// half-filled one behind. Decoded pictures larger than kMaxPictureBytes are refused with
/// PictureError before anything of their size is allocated.
class TJPEGImage {
public:
    /// Quality 90, colour, 24-bit output (8-bit when the display has 8 or fewer bits per
    /// pixel, as known when the first JPEG picture is made), best quality, no progressive
    /// display, no progressive encoding, full size, smoothing on.
    TJPEGImage();

    // ---- settings -----------------------------------------------------------------------
    // Changing a decoding setting drops a decoded picture (not an assigned one), so the next
    // use decodes again with the new setting.

    /// 1 to 100 (values outside are clamped); used when compressing.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);
    /// Compress as greyscale; decode to grey levels (8 bits, at most 236 levels).
    bool Grayscale() const { return grayscale_; }
    void SetGrayscale(bool grayscale);
    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TJPEGPixelFormat format);
    TJPEGPerformance Performance() const { return performance_; }
    void SetPerformance(TJPEGPerformance performance);
    /// Decode files of several scans in libjpeg's buffered-image mode, once per scan (with
    /// the best-speed choices); the final picture holds every scan.
    bool ProgressiveDisplay() const { return progressiveDisplay_; }
    void SetProgressiveDisplay(bool progressive);
    /// Compress with libjpeg's simple progressive script. Set from the data when bytes are
    /// loaded (true when they hold several scans).
    bool ProgressiveEncoding() const { return progressiveEncoding_; }
    void SetProgressiveEncoding(bool progressive) { progressiveEncoding_ = progressive; }
    TJPEGScale Scale() const { return scale_; }
    void SetScale(TJPEGScale scale);
    /// libjpeg's block smoothing of progressive files while their later scans are missing.
    bool Smoothing() const { return smoothing_; }
    void SetSmoothing(bool smoothing);

    // ---- content ------------------------------------------------------------------------

    /// True without compressed data and without a picture.
    bool Empty() const { return data_.empty() && (!havePicture_ || picture_.isEmpty()); }
    /// The size of the data when there is data (as its header says), else of the picture.
    int Width() const;
    int Height() const;
    /// True when the data's colour space is greyscale (or it was compressed as greyscale).
    bool DataIsGrayscale() const { return dataGrayscale_; }
    /// The complete bytes of the JPEG file; empty before compression or loading.
    const std::vector<std::uint8_t>& Data() const { return data_; }

    /// Keeps a copy of `picture` for compression and drops any compressed data.
    void Assign(const Picture& picture);

    /// Compresses the kept picture when there is no data yet. A picture of width or height 0
    /// gives no data. Throws EJPEG; the data then stays empty.
    void Compress();
    /// Compresses if needed and writes the data as it is (0 bytes for an empty picture).
    void SaveToStream(ByteSink& sink);
    /// SaveToStream into a file it creates; throws std::runtime_error when the file cannot be
    /// created or written.
    void SaveToFile(const std::string& name);

    /// Takes every remaining byte of `source` as the data and reads its header (the image
    /// size, greyscale, several scans); no pixels are decoded yet. Throws EJPEG when the
    /// header cannot be read (also for bytes that are not JPEG); the picture is then empty.
    void LoadFromStream(ByteSource& source);
    /// Reads a whole file, then as LoadFromStream. Throws std::runtime_error("Cannot open
    /// file <name>") or "Stream read error" when the file cannot be read.
    void LoadFromFile(const std::string& name);

    /// The picture: the assigned one, or the data decoded with the current settings (cached
    /// until a decoding setting or the data changes). Throws EJPEG or PictureError.
    const Picture& Bitmap();
    /// Gives `target` a copy of Bitmap().
    void AssignTo(Picture& target);
    /// Moves Bitmap() out; a later use decodes the data again (an assigned picture without
    /// data is gone).
    Picture ReleaseBitmap();

private:
    void DropDecodedPicture();

    std::vector<std::uint8_t> data_;
    Picture picture_;
    bool havePicture_ = false;      // picture_ is the assigned or the decoded picture
    bool pictureIsDecoded_ = false; // ... and it is the decoded one
    int dataWidth_ = 0;
    int dataHeight_ = 0;
    bool dataGrayscale_ = false;

    std::uint8_t quality_ = 90;
    bool grayscale_ = false;
    TJPEGPixelFormat pixelFormat_ = TJPEGPixelFormat::jf24Bit;
    TJPEGPerformance performance_ = TJPEGPerformance::jpBestQuality;
    bool progressiveDisplay_ = false;
    bool progressiveEncoding_ = false;
    TJPEGScale scale_ = TJPEGScale::jsFullSize;
    bool smoothing_ = true;
};

/// The program's JPEG save: `picture` compressed at quality 100 with every other setting at
/// its default (a baseline colour file) and written to `sink`; 0 bytes for an empty picture.
/// The picture itself is not changed. Throws EJPEG, or what the sink throws.
void SaveJPEGPicture(const Picture& picture, ByteSink& sink);

/// The program's JPEG load: the bytes of `source` decoded at best quality, to an 8-bit
/// picture when the display has 8 or fewer bits per pixel, else to a 24-bit one (a greyscale
/// file always gives 8 bits with grey levels). `displayBitsPerPixel` 0 takes the display
/// format's depth. Throws EJPEG or PictureError; nothing is returned half-decoded.
Picture LoadJPEGPicture(ByteSource source, int displayBitsPerPixel = 0);

} // namespace kapturix::files
