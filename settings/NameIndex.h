// An index of registry names (ASCII case ignored) into a list that holds the names itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kapturix::settings {

/// ASCII case-insensitive equality, the registry's rule for key paths and value names.
bool sameRegistryName(std::string_view a, std::string_view b);

/// Finds the position of a name in a list (the keys of a file, the values of a key) in about
/// the same time however long the list is. The index stores no names: each slot holds a
/// position and the name's hash, and the list's own names settle a match, so adding an entry
/// allocates nothing but the slot array's growth. Open addressing with linear probing, at
/// most half full.
class NameIndex {
public:
    static constexpr size_t kMissing = SIZE_MAX;

    /// The hash the index uses, the same for names that differ in ASCII case only.
    static uint32_t hash(std::string_view name);

    bool empty() const { return count_ == 0; }
    void clear();
    /// Makes room for that many entries, so that adding them never grows the slots.
    void reserve(size_t entries);

    /// The position of `name`, or kMissing. `nameAt(position)` gives the list's name there.
    template <class NameAt> size_t find(std::string_view name, NameAt nameAt) const {
        if (slots_.empty())
            return kMissing;
        const uint32_t h = hash(name);
        for (size_t i = h & mask(); slots_[i].position != kFree; i = (i + 1) & mask())
            if (slots_[i].hash == h && sameRegistryName(nameAt(slots_[i].position), name))
                return slots_[i].position;
        return kMissing;
    }

    /// The position of `name` when it is there already; else `position`, which is added.
    template <class NameAt>
    size_t findOrAdd(std::string_view name, size_t position, NameAt nameAt) {
        return findOrAdd(name, hash(name), position, nameAt);
    }
    /// The same for a name whose hash() is known already.
    template <class NameAt>
    size_t findOrAdd(std::string_view name, uint32_t h, size_t position, NameAt nameAt) {
        if ((count_ + 1) * 2 > slots_.size())
            grow((count_ + 1) * 2);
        size_t i = h & mask();
        for (; slots_[i].position != kFree; i = (i + 1) & mask())
            if (slots_[i].hash == h && sameRegistryName(nameAt(slots_[i].position), name))
                return slots_[i].position;
        slots_[i] = {h, uint32_t(position)};
        ++count_;
        return position;
    }

    /// Starts fetching the slot where a name of that hash would be looked for first, so that
    /// a look-up soon after does not wait for memory.
    void prefetch(uint32_t h) const {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[h & mask()]);
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t position = kFree;
    };
    static constexpr uint32_t kFree = UINT32_MAX;

    size_t mask() const { return slots_.size() - 1; }
    /// Rebuilds the slots with room for at least `slots` of them, a power of two.
    void grow(size_t slots);

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

} // namespace kapturix::settings
