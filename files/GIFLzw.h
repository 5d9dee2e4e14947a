// The variable-length-code LZW of GIF image data: encoder dictionary, encoder and decoder.
#pragma once

#include "files/ByteSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kapturix::files {

/// The encoder's dictionary: 16384 open-addressed slots of (key << 12 | code), walked one slot
/// at a time from the key's home. A key is (prefix code << 8 | pixel) and never exceeds 20
/// bits, since codes stay below 4095; at most 4095 - 258 keys are stored between two clears.
class THashTable {
public:
    static constexpr int Size = 16384;

    THashTable() : slots_(Size) { Clear(); }
    /// Empties every slot.
    void Clear();
    /// The code stored for `key`, or -1; then `emptySlot` is where Store() puts it.
    int Lookup(uint32_t key, int& emptySlot) const {
        uint32_t slot = Home(key);
        for (;;) {
            const uint32_t entry = slots_[slot];
            if ((entry >> 12) == key)
                return int(entry & 0xFFF);
            if (entry == EmptyEntry) {
                emptySlot = int(slot);
                return -1;
            }
            slot = (slot + 1) & (Size - 1);
        }
    }
    /// Stores `code` for `key` in the slot that Lookup() found empty for it.
    void Store(int emptySlot, uint32_t key, int code) {
        slots_[size_t(emptySlot)] = (key << 12) | (uint32_t(code) & 0xFFF);
    }

private:
    static constexpr uint32_t EmptyEntry = 0xFFFFFFFF; // key 0xFFFFF, above every real key
    // Fibonacci hashing: the top 14 bits of the key times 2^32 / golden ratio.
    static uint32_t Home(uint32_t key) { return (key * 2654435769u) >> 18; }

    std::vector<uint32_t> slots_;
};

/// Writes one image's LZW data: the minimum code size byte, the data sub-blocks (254 bytes
/// each but the last) and the 0 terminator.
/// `pixels` holds width × height indexes; `bitsPerPixel` (0–8) chooses the code size.
/// Rows go in interlace order when `interlaced`. Pixel values are taken modulo the number of
/// root codes, so the stream stays decodable whatever the buffer holds.
void GIFEncode(ByteSink& sink, THashTable& table, const uint8_t* pixels, int width, int height,
               bool interlaced, int bitsPerPixel);

/// The order in which interlaced rows are stored: every 8th row from 0, every 8th from 4,
/// every 4th from 2, every 2nd from 1. Visits each of `height` rows once.
std::vector<int> GIFInterlaceRows(int height);

/// Reads one image's LZW data from `source` into `pixels` (width × height bytes, which the
/// caller has set to 0). Pixels that the data does not reach stay 0. `warn` receives the
/// decoder's warnings; errors are thrown as GIFException.
void GIFDecode(ByteSource& source, uint8_t* pixels, int width, int height, bool interlaced,
               const std::function<void(const char*)>& warn);

} // namespace kapturix::files
