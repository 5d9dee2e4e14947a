// Heap blocks and lent memory behind a picture's pixels.
#include "platform/PixelStorage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kapturix {
namespace {

// calloc rather than new[] (): a large block comes fresh from the kernel, already zero, and
// calloc knows not to clear it a second time.
std::shared_ptr<std::uint8_t> heapBlock(std::size_t bytes, bool zeroed) {
    // An empty request gets a null handle here, since calloc and malloc may return null for 0
    // bytes, which would look like a shortage.
    if (bytes == 0) {
        return nullptr;
    }
    void* memory = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!memory) {
        throw std::bad_alloc();
    }
    // The deleter must be std::free to match calloc and malloc.
    return std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(memory), std::free);
}

} // namespace

PixelStorage::PixelStorage(std::size_t bytes, bool zeroed)
    : block_(heapBlock(bytes, zeroed)), size_(bytes) {}

PixelStorage::PixelStorage(std::shared_ptr<std::uint8_t> block, std::size_t bytes)
    : block_(bytes ? std::move(block) : nullptr), size_(bytes) {}

PixelStorage::PixelStorage(const PixelStorage& o) : PixelStorage(o.size_, false) {
    if (size_) {
        std::memcpy(block_.get(), o.block_.get(), size_);
    }
}

PixelStorage& PixelStorage::operator=(const PixelStorage& o) {
    // The copy is complete before it is moved in, so a failed allocation leaves this storage
    // unchanged.
    if (this != &o) {
        *this = PixelStorage(o);
    }
    return *this;
}

PixelStorage::PixelStorage(PixelStorage&& o) noexcept
    : block_(std::move(o.block_)), size_(std::exchange(o.size_, 0)) {}

PixelStorage& PixelStorage::operator=(PixelStorage&& o) noexcept {
    if (this != &o) {
        block_ = std::move(o.block_);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

bool PixelStorage::operator==(const PixelStorage& o) const {
    return size_ == o.size_ &&
           (size_ == 0 || std::memcmp(block_.get(), o.block_.get(), size_) == 0);
}

} // namespace kapturix
