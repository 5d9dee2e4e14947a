// The GIF module's basics: its exception, texts and limits, warnings, colours, and the items
// and item lists that every GIF file is made of.
#pragma once

#include "files/ByteSource.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kapturix::files {

/// The one exception class of the GIF module; what() is one of the texts in `GIFText`.
class GIFException : public std::runtime_error {
public:
    explicit GIFException(const char* text) : std::runtime_error(text) {}
};

/// The fixed English texts of the GIF module's errors and warnings.
namespace GIFText {
inline constexpr const char* ObjectTypeNotSupported = "Object type not supported for operation";
inline constexpr const char* BitmapNotValid = "Bitmap image is not valid";
inline constexpr const char* DIBAllocationFailed = "Failed to allocate memory for GIF DIB";
inline constexpr const char* DIBCreationFailed = "Failed to create DIB from Bitmap";
inline constexpr const char* UnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* ImageWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* ImageHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* ImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* PrematureEnd = "Premature end of data";
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* UnknownExtensionType = "Unknown extension type";
inline constexpr const char* UnsupportedAppBlockSize =
    "Unsupported Application Extension block size";
inline constexpr const char* InvalidData = "Invalid GIF data";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* CircularTableEntry = "Circular decoder table entry";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* NoColorTable = "No global or local color table defined";
/// An LZW minimum code size above 11, which would need codes wider than 12 bits.
inline constexpr const char* UnsupportedCodeSize = "Unsupported LZW code size";
/// A chain of decoder table entries longer than the pixel stack (only in damaged data).
inline constexpr const char* DecoderStackOverflow = "Decoder stack overflow";
/// A pixel buffer beyond what the data can fill or the module allocates (see `GIFLimits`).
inline constexpr const char* ImageTooLarge = "Image too large";
} // namespace GIFText

/// How far the reader goes in allocating pixel buffers. LZW data fills at most about 2730
/// pixels per byte, so a picture whose buffers exceed what its bytes could fill is damaged
/// or hostile; refusing it before allocating keeps a 30-byte file from asking for 4 GiB.
namespace GIFLimits {
/// The most pixels of one image or logical screen.
inline constexpr uint64_t MaxPixels = uint64_t(1) << 28;
/// Pixels a load may allocate whatever its size (so truncated files still load).
inline constexpr uint64_t FreePixels = uint64_t(1) << 22;
/// Further pixels a load may allocate per byte of its input.
inline constexpr uint64_t PixelsPerByte = 4096;
} // namespace GIFLimits

enum class TGIFSeverity { Info, Warning, Error };

/// Receives the module's warnings: the object that issued it, its severity and its text.
using TGIFWarningEvent =
    std::function<void(const void* sender, TGIFSeverity severity, const std::string& text)>;

struct TGIFColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    bool operator==(const TGIFColor& o) const {
        return Red == o.Red && Green == o.Green && Blue == o.Blue;
    }
    bool operator!=(const TGIFColor& o) const { return !(*this == o); }
};

class TGIFImage;
class TGIFSubImage;

/// Base of every element of a GIF file.
class TGIFItem {
public:
    explicit TGIFItem(TGIFImage* image) : image_(image) {}
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    /// The lowest GIF version that can hold this item.
    virtual std::string Version() const { return "87a"; }
    virtual void Warning(TGIFSeverity severity, const std::string& text) const;
    virtual void SaveToStream(ByteSink& sink) const = 0;
    virtual void LoadFromStream(ByteSource& source) = 0;

    TGIFImage* Image() const { return image_; }

private:
    TGIFImage* image_;
};

/// The block that ends a file.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(ByteSink& sink) const override;
    /// Reads the byte after the last block: a byte that is not 0x3B gives a warning, none
    /// is accepted.
    void LoadFromStream(ByteSource& source) override;
};

/// An ordered list of items that it owns.
template <class Item> class TGIFList {
public:
    virtual ~TGIFList() = default;

    int Count() const { return int(items_.size()); }
    Item& operator[](int index) const { return *items_[index]; }
    Item* Add(std::unique_ptr<Item> item) {
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    virtual void Warning(TGIFSeverity severity, const std::string& text) const = 0;
    /// Each item's SaveToStream in list order.
    virtual void SaveToStream(ByteSink& sink) const {
        for (const auto& item : items_)
            item->SaveToStream(sink);
    }
    virtual void LoadFromStream(ByteSource& source) = 0;

private:
    std::vector<std::unique_ptr<Item>> items_;
};

} // namespace kapturix::files
