// Feeding giflib's decoder from a byte vector, for comparisons with the peer codec.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kapturix::test {

/// The read position in a GIF file held in memory; giflib's UserData for DGifOpen.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

/// giflib's input function over a MemoryReader: copies up to `count` bytes.
inline int readFromMemory(GifFileType* gif, GifByteType* target, int count) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(size_t(count), reader->bytes->size() - reader->at);
    std::memcpy(target, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return int(n);
}

} // namespace kapturix::test
