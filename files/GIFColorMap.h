// GIF colour tables: the global one of the logical screen descriptor and the local ones of
// the images.
#pragma once

#include "files/GIFItem.h"

#include <array>
#include <cstdint>
#include <string>

namespace kapturix::files {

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

} // namespace kapturix::files
