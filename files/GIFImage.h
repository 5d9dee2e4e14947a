// The GIF picture classes: the data model that the GIF writer and reader share.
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

/// Bits per pixel of a colour table of `count` entries: 0 when empty, else the smallest n
/// in 1..8 with 2^n >= count (8 above 256).
int GIFBitsPerPixel(int count);

/// A colour table of at most 256 RGB entries.
class TGIFColorMap {
public:
    virtual ~TGIFColorMap() = default;

    int Count() const { return count_; }
    /// Room reserved so far: 16 for up to 16 entries, else a multiple of 32, at most 256.
    int Capacity() const { return capacity_; }
    bool Sorted = false;

    const TGIFColor& operator[](int index) const { return colors_[index]; }
    TGIFColor& operator[](int index) { return colors_[index]; }
    const TGIFColor* Data() const { return colors_.data(); }

    /// Appends a colour; a 257th raises "Color table overflow". Returns its index.
    int Add(const TGIFColor& color);
    /// Index of the first entry equal to `color`, or -1.
    int IndexOf(const TGIFColor& color) const;
    /// Sets the entry count (at most 256); new entries are black.
    void SetCount(int count);
    void Clear();
    void Assign(const TGIFColorMap& other);
    int BitsPerPixel() const { return GIFBitsPerPixel(count_); }

    /// Writes count entries, then black ones up to 2^BitsPerPixel; nothing when empty.
    void SaveToStream(ByteSink& sink) const;
    /// Reads `count` entries; a short read raises "Premature end of data".
    void LoadFromStream(ByteSource& source, int count);

    /// Forwards a warning to the owning picture.
    virtual void Warning(TGIFSeverity severity, const std::string& text) const = 0;
    /// Drops what was derived from the colours (palette handles; none are kept here).
    virtual void Changed() {}

private:
    void Reserve(int count);

    std::array<TGIFColor, 256> colors_{};
    int count_ = 0;
    int capacity_ = 0;
};

class TGIFHeader;

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* owner) : owner_(owner) {}
    void Warning(TGIFSeverity severity, const std::string& text) const override;

private:
    TGIFHeader* owner_;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* owner) : owner_(owner) {}
    void Warning(TGIFSeverity severity, const std::string& text) const override;

private:
    TGIFSubImage* owner_;
};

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

/// The logical screen descriptor and the global colour table.
class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image) : TGIFItem(image), ColorMap(this) {}

    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;
    TGIFGlobalColorMap ColorMap;

    /// "89a" when the global table is sorted or the aspect ratio is set.
    std::string Version() const override;
    /// Recomputes the packed fields from the global and every local colour table.
    void Prepare();
    /// Writes the logical screen descriptor and the global table (after "GIF" and version).
    void SaveToStream(ByteSink& sink) const override;
    /// Reads signature, version, descriptor and global table.
    void LoadFromStream(ByteSource& source) override;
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

// ---- Extensions ---------------------------------------------------------------------------

class TGIFExtension;

/// What stands for a class of extension: its label, how to make one, and its refinement hook
/// (given the stream at the extension's first data byte, the class that should read it).
struct TGIFExtensionClass {
    uint8_t Label;
    const char* Name;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* owner);
    const TGIFExtensionClass* (*Refine)(const TGIFExtensionClass* self, ByteSource& source);
};

/// Base of all extensions; belongs to one image.
class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* subImage);

    std::string Version() const override { return "89a"; }
    virtual uint8_t Label() const = 0;
    virtual const TGIFExtensionClass& Class() const = 0;
    /// A copy owned by `subImage`.
    virtual std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const = 0;
    void SaveToStream(ByteSink& sink) const override;
    /// Reads introducer, label and the extension's own data.
    void LoadFromStream(ByteSource& source) override;

    TGIFSubImage* SubImage() const { return subImage_; }

protected:
    virtual void SaveData(ByteSink& sink) const = 0;
    virtual void LoadData(ByteSource& source) = 0;

private:
    TGIFSubImage* subImage_;
};

/// Label 0xF9: disposal, delay and transparent colour of the image it belongs to.
class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
    ~TGIFGraphicControlExtension() override;

    uint8_t BlockSize = 4;
    uint8_t PackedFields = 0;
    uint16_t Delay = 0;
    uint8_t TransparentColorIndex = 0;
    uint8_t Terminator = 0;

    bool Transparent() const { return PackedFields & 0x01; }
    uint8_t Label() const override { return 0xF9; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
};

/// Label 0x01: text drawn on a grid.
class TGIFTextExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    uint8_t BlockSize = 12;
    uint16_t Left = 0, Top = 0, GridWidth = 0, GridHeight = 0;
    uint8_t CellWidth = 0, CellHeight = 0, ForegroundColorIndex = 0, BackgroundColorIndex = 0;
    std::vector<std::string> Text;

    uint8_t Label() const override { return 0x01; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
};

/// Label 0xFE: a comment.
class TGIFCommentExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    std::vector<std::string> Text;

    uint8_t Label() const override { return 0xFE; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
};

/// An 11-byte application identifier: 8 bytes name, 3 bytes authentication code.
using TGIFApplicationIdentifier = std::array<uint8_t, 11>;

/// Label 0xFF: data of an application. This class itself reads an extension whose first
/// block is longer than 11 bytes: its data sub-blocks are skipped to keep the stream in step.
class TGIFApplicationExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    TGIFApplicationIdentifier Identifier{};

    uint8_t Label() const override { return 0xFF; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
    /// The sub-blocks after the identifier, up to and including the 0 terminator.
    virtual void WriteApplicationData(ByteSink& sink) const;
    virtual void ReadApplicationData(ByteSource& source);
};

/// The looping extension ("NETSCAPE2.0", also read for "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);

    uint16_t Loops = 0;

    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void WriteApplicationData(ByteSink& sink) const override;
    void ReadApplicationData(ByteSource& source) override;
};

/// One data sub-block: 1 to 255 bytes.
struct TGIFBlock {
    std::vector<uint8_t> Data;
};

/// An application extension of no registered application; keeps its data blocks.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFApplicationExtension::TGIFApplicationExtension;

    std::vector<TGIFBlock> Blocks;

    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void WriteApplicationData(ByteSink& sink) const override;
    void ReadApplicationData(ByteSource& source) override;
};

/// Registry from extension label to class, searched from the latest registration back.
class TExtensionList {
public:
    /// The registry, made on first use with the text, graphic control, comment and
    /// application classes.
    static TExtensionList& Instance();
    void Register(const TGIFExtensionClass& cls) { classes_.push_back(&cls); }
    const TGIFExtensionClass* Find(uint8_t label) const;

private:
    std::vector<const TGIFExtensionClass*> classes_;
};

/// Registry from application identifier to class, searched from the last entry back.
class TAppExtensionList {
public:
    /// The registry, made on first use with "NETSCAPE2.0" and "ANIMEXTS1.0" for looping.
    static TAppExtensionList& Instance();
    void Register(const TGIFApplicationIdentifier& id, const TGIFExtensionClass& cls) {
        entries_.push_back({id, &cls});
    }
    const TGIFExtensionClass* Find(const TGIFApplicationIdentifier& id) const;

private:
    struct Entry {
        TGIFApplicationIdentifier id;
        const TGIFExtensionClass* cls;
    };
    std::vector<Entry> entries_;
};

/// The extensions written ahead of an image's descriptor.
class TGIFExtensionList : public TGIFList<TGIFExtension> {
public:
    explicit TGIFExtensionList(TGIFSubImage* owner) : owner_(owner) {}
    void Warning(TGIFSeverity severity, const std::string& text) const override;
    /// Reads the extensions in front of an image, up to its descriptor.
    void LoadFromStream(ByteSource& source) override;

private:
    TGIFSubImage* owner_;
};

// ---- Images -------------------------------------------------------------------------------

/// A picture handed to the writer. Indexed pictures (1, 4 or 8 bits per pixel) give packed
/// rows, most significant bits first, and their colour table; a device-dependent picture
/// (`BitsPerPixel` 0) gives one colour per pixel.
struct TGIFSourceBitmap {
    int Width = 0;
    int Height = 0;
    /// 1, 4 or 8; 0 for device-dependent colours in `Colors`.
    int BitsPerPixel = 8;
    /// Row 0 is the top row; `Stride` bytes from one row to the next (may be negative).
    const uint8_t* Bits = nullptr;
    ptrdiff_t Stride = 0;
    /// The colour table as held; entries missing from it count as black.
    std::vector<TGIFColor> ColorTable;
    /// Used-colour count of the table; 0 means 2^BitsPerPixel.
    int UsedColors = 0;
    /// Device-dependent pixels, Width per row, top row first.
    const TGIFColor* Colors = nullptr;
};

/// What a GIF picture renders into for the program: 8 bits per pixel with a palette, or
/// 24 bits (blue, green, red per pixel) when a logical screen surrounds the first image on a
/// deep screen. Rows are top to bottom without gaps.
struct TGIFRendering {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 8;
    std::vector<uint8_t> Pixels;
    std::vector<TGIFColor> Palette;
    /// One byte per pixel, 1 where the pixel is transparent; empty without transparency.
    std::vector<uint8_t> Mask;
};

/// Where TGIFImage::RenderTo() writes a rendering, so that the caller's own picture can take
/// it without a copy in between.
class TGIFRenderTarget {
public:
    virtual ~TGIFRenderTarget() = default;
    /// Called once: makes room for `width` × `height` pixels of `bitsPerPixel` (8, with
    /// `palette`, or 24: blue, green, red) and returns where they go, rows top to bottom
    /// without gaps. Null is allowed only for an empty size. May throw.
    virtual uint8_t* Allocate(int width, int height, int bitsPerPixel,
                              const std::vector<TGIFColor>& palette) = 0;
};

/// One image: descriptor, local colour table, pixels and the extensions in front of it.
class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    ~TGIFSubImage() override;

    uint8_t Separator = 0x2C;
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PackedFields = 0;
    TGIFLocalColorMap ColorMap;
    /// Width × Height colour indexes, rows top to bottom, without gaps.
    std::vector<uint8_t> Data;
    TGIFExtensionList Extensions;

    bool Interlaced() const { return PackedFields & 0x40; }
    /// No pixel buffer, or width or height 0: nothing but its extensions is written.
    bool Empty() const { return Data.empty() || Width == 0 || Height == 0; }
    bool Transparent() const { return transparent_; }
    TGIFGraphicControlExtension* GraphicControlExtension() const { return gce_; }

    /// "89a" when the local table is sorted or any extension is present.
    std::string Version() const override;
    /// Replaces pixels and local colour table with those of `bitmap`.
    void Assign(const TGIFSourceBitmap& bitmap);
    /// A deep copy owned by `image`.
    std::unique_ptr<TGIFSubImage> Clone(TGIFImage* image) const;
    /// Recomputes the packed fields from the local colour table before writing.
    void Prepare();
    void SaveToStream(ByteSink& sink) const override;
    void LoadFromStream(ByteSource& source) override;
    /// Reads the image from a named file.
    void LoadFromFile(const std::string& name);
    /// This image alone, 8 bits per pixel (see TGIFImage::Render).
    TGIFRendering Render(int screenBitsPerPixel) const;

private:
    friend class TGIFGraphicControlExtension;
    void ImportIndexed(const TGIFSourceBitmap& bitmap);
    void ImportDeviceColors(const TGIFSourceBitmap& bitmap);
    void ReadPixels(ByteSource& source);

    bool transparent_ = false;
    TGIFGraphicControlExtension* gce_ = nullptr;
};

class TGIFImageList : public TGIFList<TGIFSubImage> {
public:
    explicit TGIFImageList(TGIFImage* owner) : owner_(owner) {}
    void Warning(TGIFSeverity severity, const std::string& text) const override;
    /// Reads the block sequence: images with their extensions, up to the trailer.
    void LoadFromStream(ByteSource& source) override;

private:
    TGIFImage* owner_;
};

/// A GIF picture: header, images and the means to write, read and render them.
class TGIFImage {
public:
    TGIFImage();
    ~TGIFImage();
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    TGIFHeader& Header() { return header_; }
    const TGIFHeader& Header() const { return header_; }
    TGIFImageList& Images() { return images_; }
    const TGIFImageList& Images() const { return images_; }

    /// Optional; without one warnings have no effect.
    TGIFWarningEvent OnWarning;
    void Warning(const void* sender, TGIFSeverity severity, const std::string& text) const;

    /// Frees every image, empties the global table and sets the logical screen to 0 × 0;
    /// background colour index and aspect ratio stay.
    void Clear();
    /// Deep copy of header, colour tables and every image.
    void Assign(const TGIFImage& other);
    /// Replaces the content with `bitmap` as the one image.
    void Assign(const TGIFSourceBitmap& bitmap);
    /// Adds `bitmap` as a new image and grows the logical screen to hold it; returns its index.
    int Add(const TGIFSourceBitmap& bitmap);
    /// Appends `image` (which must belong to this picture; null raises "Object type not
    /// supported for operation") and grows the logical screen; returns its index.
    int Add(std::unique_ptr<TGIFSubImage> image);

    /// The version the file gets: the highest among the images; throws "Unsupported GIF
    /// version" without images.
    std::string Version() const;
    void SaveToStream(ByteSink& sink);
    void SaveToFile(const std::string& name);
    /// Replaces the content with the picture the source holds from its position.
    void LoadFromStream(ByteSource& source);
    void LoadFromFile(const std::string& name);

    /// The first image as the program receives it. `screenBitsPerPixel` above 8 keeps the
    /// colour indexes; 8 or fewer diffuses them onto the 216-colour cube.
    TGIFRendering Render(int screenBitsPerPixel = 24) const;
    /// Render() straight into `target`, which gets the only full-size copy (without the
    /// transparency mask). A picture without images allocates nothing.
    void RenderTo(int screenBitsPerPixel, TGIFRenderTarget& target) const;
    /// The logical screen the rendering shows: the header's, where a side of 0 (some
    /// writers leave the screen empty) reaches to the first image's edge instead.
    int ShownScreenWidth() const;
    int ShownScreenHeight() const;

    /// Called by the reader before it allocates `pixels` for an image: throws "Image too
    /// large" beyond what the load may allocate (see `GIFLimits`).
    void ClaimPixels(uint64_t pixels);

private:
    friend class TGIFSubImage;
    void FitLogicalScreen(TGIFSubImage& image);

    TGIFHeader header_;
    TGIFImageList images_;
    uint64_t sourceBytes_ = 0;
    uint64_t pixelBudget_ = GIFLimits::FreePixels;
};

/// Red, green and blue level (0–5 each) of an entry of the 216-colour cube.
inline int GIFCubeIndex(int red, int green, int blue) {
    return 36 * red + 6 * green + blue;
}

} // namespace kapturix::files
