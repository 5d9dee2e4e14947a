// The bytes of a picture: its own heap block, or memory lent by a platform service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kapturix {

/// The pixel bytes of one picture. Either a block of its own on the heap, or memory that a
/// platform service lends (the screen service's shared memory), kept alive by a shared
/// handle and given back to the lender when the storage lets it go. A copy is always a block
/// of the copier's own; a move hands the bytes over and leaves the source empty.
class PixelStorage {
public:
    PixelStorage() = default;
    /// A heap block of `bytes`, zero-filled when `zeroed`, else left as the allocator gives it
    /// (for callers that write every byte next). Throws std::bad_alloc when memory is short.
    PixelStorage(std::size_t bytes, bool zeroed);
    /// The `bytes` at `block`, which the caller guarantees to be at least that long; `block`
    /// (usually an aliasing handle of the lender's own) keeps them alive while they are used.
    PixelStorage(std::shared_ptr<std::uint8_t> block, std::size_t bytes);

    PixelStorage(const PixelStorage& o);
    PixelStorage& operator=(const PixelStorage& o);
    PixelStorage(PixelStorage&& o) noexcept;
    PixelStorage& operator=(PixelStorage&& o) noexcept;

    std::uint8_t* data() { return block_.get(); }
    const std::uint8_t* data() const { return block_.get(); }
    std::size_t size() const { return size_; }

    /// Same length and the same bytes.
    bool operator==(const PixelStorage& o) const;

private:
    std::shared_ptr<std::uint8_t> block_;
    std::size_t size_ = 0;
};

} // namespace kapturix
