// Fuzz target of the GIF reader: loading, rendering for the program, and writing again.
#include "files/GIFImage.h"

#include <cstddef>
#include <cstdint>

using namespace kapturix::files;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGIFImage gif;
    gif.OnWarning = [](const void*, TGIFSeverity, const std::string&) {};
    ByteSource source(data, size);
    try {
        gif.LoadFromStream(source);
    } catch (const GIFException&) {
        // A failed load keeps what was read before the failure; render and write that too.
    }
    // Error diffusion and re-encoding of multi-megapixel images are slow under the
    // sanitizers; keeping them to smaller pictures lets many more inputs through.
    size_t pixels = 0;
    for (const auto& image : gif.Images())
        pixels += image->Data.size();
    const bool small = pixels <= (1u << 16);
    for (int depth : {24, 8}) {
        if (depth == 8 && !small)
            continue;
        try {
            gif.Render(depth);
        } catch (const GIFException&) {
        }
    }
    // Whatever was read can be written and read again.
    if (!small)
        return 0;
    try {
        VectorByteSink sink;
        gif.SaveToStream(sink);
        TGIFImage again;
        ByteSource written(sink.bytes());
        again.LoadFromStream(written);
    } catch (const GIFException&) {
    }
    return 0;
}
