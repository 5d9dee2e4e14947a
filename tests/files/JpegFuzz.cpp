// Fuzz target of the JPEG load path: header, decoding with the program's and other settings,
// and compressing what was decoded.
#include "files/JPEGImage.h"

#include <cstddef>
#include <cstdint>

using namespace kapturix;
using namespace kapturix::files;

namespace {

void decodeWith(TJPEGImage& jpeg, TJPEGPixelFormat format, bool grayscale, bool fast,
                bool progressiveDisplay, TJPEGScale scale) {
    jpeg.SetPixelFormat(format);
    jpeg.SetGrayscale(grayscale);
    jpeg.SetPerformance(fast ? TJPEGPerformance::jpBestSpeed : TJPEGPerformance::jpBestQuality);
    jpeg.SetProgressiveDisplay(progressiveDisplay);
    jpeg.SetScale(scale);
    try {
        jpeg.Bitmap();
    } catch (const EJPEG&) {
    } catch (const PictureError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteSource source(data, size);
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromStream(source);
    } catch (const EJPEG&) {
        return 0;
    }
    // Decoding time grows with the declared size, not with the input; a few megapixels let
    // many more inputs through in the bounded run.
    if (uint64_t(jpeg.Width()) * uint64_t(jpeg.Height()) > (uint64_t(1) << 22))
        return 0;
    decodeWith(jpeg, TJPEGPixelFormat::jf24Bit, false, false, false, TJPEGScale::jsFullSize);
    decodeWith(jpeg, TJPEGPixelFormat::jf8Bit, false, false, false, TJPEGScale::jsFullSize);
    decodeWith(jpeg, TJPEGPixelFormat::jf24Bit, true, true, true, TJPEGScale::jsHalf);
    // Whatever was decoded can be compressed and read again.
    try {
        const Picture picture = LoadJPEGPicture(ByteSource(data, size), 24);
        VectorByteSink sink;
        SaveJPEGPicture(picture, sink);
        LoadJPEGPicture(ByteSource(sink.bytes()), 24);
    } catch (const EJPEG&) {
    } catch (const PictureError&) {
    }
    return 0;
}
