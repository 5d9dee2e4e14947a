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
    // Error diffusion of multi-megapixel images is slow under the sanitizers: keep it to
    // smaller ones so every input gets done within the time limit.
    const bool small = gif.Images().Count() > 0 && gif.Images()[0].Data.size() <= (1u << 20);
    for (int depth : {24, 8}) {
        if (depth == 8 && !small)
            continue;
        try {
            gif.Render(depth);
        } catch (const GIFException&) {
        }
    }
    // Whatever was read can be written and read again.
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
