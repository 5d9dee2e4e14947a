// The GIF picture classes: the images of a file and the picture that holds them, the data
// model that the GIF writer and reader share.
#pragma once

#include "files/GIFColorMap.h"
#include "files/GIFExtension.h"
#include "files/GIFItem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kapturix::files {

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
