// The registry's name rule and the open-addressing index over it.
#include "settings/NameIndex.h"

#include <cstring>

namespace kapturix::settings {
namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

bool sameRegistryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

/// The eight bytes with the ASCII capitals among them in lower case, all at once: a byte's
/// top bit marks it as at least 'A' and not above 'Z' (and as ASCII at all).
uint64_t lowerAsciiWord(uint64_t word) {
    const uint64_t low7 = word & (0x7F * kEveryByte);
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
    const uint64_t capitals = atLeastA & ~aboveZ & ~word & (0x80 * kEveryByte);
    return word | capitals >> 2; // 0x80 >> 2 is the case bit 0x20
}

/// Spreads every bit of `h` over the low 32, which pick the slot.
uint32_t finalMix(uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return uint32_t(h);
}

} // namespace

uint32_t NameIndex::hash(std::string_view name) {
    // Eight lower-case bytes per step with one multiplication each, so that a long key path
    // costs a short chain; the final mix makes up for the light steps.
    constexpr uint64_t kStep = 0x9E3779B97F4A7C15ull;
    uint64_t h = name.size() * kStep;
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        h = ((h << 5 | h >> 59) ^ lowerAsciiWord(word)) * kStep;
    }
    if (at < name.size()) {
        uint64_t word = 0;
        std::memcpy(&word, name.data() + at, name.size() - at);
        h = ((h << 5 | h >> 59) ^ lowerAsciiWord(word)) * kStep;
    }
    return finalMix(h);
}

void NameIndex::clear() {
    slots_.clear();
    count_ = 0;
}

void NameIndex::reserve(size_t entries) {
    if (entries * 2 > slots_.size())
        grow(entries * 2);
}

void NameIndex::grow(size_t slots) {
    size_t size = 16;
    while (size < slots)
        size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.position == kFree)
            continue;
        size_t i = slot.hash & mask();
        while (slots_[i].position != kFree)
            i = (i + 1) & mask();
        slots_[i] = slot;
    }
}

} // namespace kapturix::settings
