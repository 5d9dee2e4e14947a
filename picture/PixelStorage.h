// The bytes of a picture: its own heap block, or memory lent by a platform service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kapturix {

/// The pixel bytes of one picture. Either a block of its own on the heap, or memory that a
/// platform service lends (the screen service's shared memory), kept alive by a shared
/// handle and given back to the lender when the storage lets it go. A copy is always a block
/// of the copier's own; a move hands the bytes over and leaves the source empty. Storages
/// made by sharing() read the same bytes until one of them is written to: the first write
/// access (the non-const data()) gives the writer a block of its own first.
class PixelStorage {
public:
    PixelStorage() = default;
    /// A heap block of `bytes`, zero-filled when `zeroed`, else left as the allocator gives it
    /// (for callers that write every byte next). Throws std::bad_alloc when memory is short.
    PixelStorage(std::size_t bytes, bool zeroed);
    /// The `bytes` at `block`, which the caller guarantees to be at least that long; `block`
    /// (usually an aliasing handle of the lender's own) keeps them alive while they are used.
    PixelStorage(std::shared_ptr<std::uint8_t> block, std::size_t bytes);
    /// Storage over the bytes of `o`, without a copy until either is written to.
    static PixelStorage sharing(const PixelStorage& o);

    PixelStorage(const PixelStorage& o);
    PixelStorage& operator=(const PixelStorage& o);
    PixelStorage(PixelStorage&& o) noexcept;
    PixelStorage& operator=(PixelStorage&& o) noexcept;

    /// The bytes for writing: shared bytes are copied into a block of this storage's own
    /// first (which may throw std::bad_alloc).
    std::uint8_t* data() {
        if (isShared())
            detach();
        return bytes_;
    }
    const std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    /// True while another storage reads the same bytes.
    bool isShared() const { return holder_.use_count() > 1; }
    /// True for bytes a platform service lent, which it may want back (and write over) once
    /// no storage reads them any more.
    bool isLent() const { return holder_ && holder_->lent; }

    /// Same length and the same bytes.
    bool operator==(const PixelStorage& o) const;

private:
    /// What the storages sharing one set of bytes hold in common; its use count tells how
    /// many they are, whatever else (a lender) holds the block.
    struct Holder {
        std::shared_ptr<std::uint8_t> block;
        bool lent = false;
    };

    PixelStorage(std::shared_ptr<std::uint8_t> block, std::size_t bytes, bool lent);
    void detach();

    std::shared_ptr<Holder> holder_;
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace kapturix
