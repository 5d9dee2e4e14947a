// Heap blocks and lent memory behind a picture's pixels.
#include "picture/PixelStorage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kapturix {
namespace {

// calloc rather than new[] (): a large block comes fresh from the kernel, already zero, and
// calloc knows not to clear it a second time.
std::shared_ptr<std::uint8_t> heapBlock(std::size_t bytes, bool zeroed) {
    // malloc(0) may return null, which the check below would take for a lack of memory.
    if (bytes == 0) {
        return nullptr;
    }
    void* memory = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!memory) {
        throw std::bad_alloc();
    }
    // The block comes from malloc or calloc, so it must be released with free, not delete.
    return std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(memory), std::free);
}

} // namespace

PixelStorage::PixelStorage(std::size_t bytes, bool zeroed)
    : PixelStorage(heapBlock(bytes, zeroed), bytes, false) {}

PixelStorage::PixelStorage(std::shared_ptr<std::uint8_t> block, std::size_t bytes)
    : PixelStorage(std::move(block), bytes, true) {}

PixelStorage::PixelStorage(std::shared_ptr<std::uint8_t> block, std::size_t bytes, bool lent)
    : size_(bytes) {
    if (bytes && block) {
        // Taken before the block is moved into the holder, which leaves `block` null.
        bytes_ = block.get();
        holder_ = std::make_shared<Holder>(Holder{std::move(block), lent});
    }
}

// Only the holder's use count rises, which makes isShared() true for both storages; the next
// non-const data() on either one then detaches it.
PixelStorage PixelStorage::sharing(const PixelStorage& o) {
    PixelStorage shared;
    shared.holder_ = o.holder_;
    shared.bytes_ = o.bytes_;
    shared.size_ = o.size_;
    return shared;
}

// Left unzeroed because the copy overwrites all of it. The new block is not lent, even if the
// source's is.
PixelStorage::PixelStorage(const PixelStorage& o) : PixelStorage(o.size_, false) {
    if (size_) {
        std::memcpy(bytes_, o.bytes_, size_);
    }
}

PixelStorage& PixelStorage::operator=(const PixelStorage& o) {
    if (this != &o) {
        *this = PixelStorage(o);
    }
    return *this;
}

PixelStorage::PixelStorage(PixelStorage&& o) noexcept
    : holder_(std::move(o.holder_)), bytes_(std::exchange(o.bytes_, nullptr)),
      size_(std::exchange(o.size_, 0)) {}

PixelStorage& PixelStorage::operator=(PixelStorage&& o) noexcept {
    if (this != &o) {
        // Dropping the old holder releases its block if no other storage shares it.
        holder_ = std::move(o.holder_);
        bytes_ = std::exchange(o.bytes_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

// The copy is complete before the shared holder is let go, so a std::bad_alloc leaves this storage
// as it was.
void PixelStorage::detach() {
    *this = PixelStorage(static_cast<const PixelStorage&>(*this));
}

bool PixelStorage::operator==(const PixelStorage& o) const {
    // The size test keeps null pointers of empty storages away from memcmp.
    return size_ == o.size_ && (size_ == 0 || std::memcmp(bytes_, o.bytes_, size_) == 0);
}

} // namespace kapturix
