// The GIF picture classes: colour tables, items, extensions, registries, import and fitting.
#include "files/GIFImage.h"

#include "files/GIFInternal.h"

#include <algorithm>
#include <new>

namespace kapturix::files {

// Holds a GIF picture in memory as a header, a list of sub-images and their colour tables and
// extensions, and fills it from bitmaps or from other pictures. A bitmap goes through the
// sub-image's Assign, which turns it into a colour table plus one index byte per pixel, and then
// joins the list, where the logical screen grows to hold it. Extensions are created through two
// registries, one keyed by label and one by application identifier. Warnings climb from table or
// item to the picture, which passes them to its handler. Packed header bytes are computed by the
// Prepare methods from the current tables.
int GIFBitsPerPixel(int count) {
    if (count <= 0)
        return 0;
    // Finds the smallest n whose table of 2^n entries holds the count: for 5 colours, 4 is too
    // small and 8 fits, so the result is 3.
    for (int n = 1; n <= 8; ++n)
        if ((1 << n) >= count)
            return n;
    return 8;
}

// ---- Colour tables -------------------------------------------------------------------------

void TGIFColorMap::Reserve(int count) {
    if (count <= capacity_)
        return;
    // The capacity moves in steps of 16, 32, 64 and so on up to 256: a count of 17 gives (17 + 31)
    // / 32 * 32 = 32, and 33 gives 64.
    capacity_ = count <= 16 ? 16 : std::min((count + 31) / 32 * 32, 256);
}

int TGIFColorMap::Add(const TGIFColor& color) {
    // Tested before anything changes, so a full table stays intact when this throws.
    if (count_ >= 256)
        throw GIFException(GIFText::ColorTableOverflow);
    Reserve(count_ + 1);
    colors_[count_] = color;
    Changed();
    // Returns the index of the new colour, which is the count before it is raised.
    return count_++;
}

int TGIFColorMap::IndexOf(const TGIFColor& color) const {
    // With duplicate colours the lowest index wins.
    for (int i = 0; i < count_; ++i)
        if (colors_[i] == color)
            return i;
    return -1;
}

void TGIFColorMap::SetCount(int count) {
    count = std::clamp(count, 0, 256);
    Reserve(count);
    // Entries past the old count may still hold colours from before a Clear or a shrink, so they
    // are reset before they become visible.
    for (int i = count_; i < count; ++i)
        colors_[i] = TGIFColor{};
    count_ = count;
    Changed();
}

// Sorted keeps its value here, so code that empties a table to refill it resets the flag itself.
void TGIFColorMap::Clear() {
    count_ = 0;
    capacity_ = 0;
    Changed();
}

void TGIFColorMap::Assign(const TGIFColorMap& other) {
    colors_ = other.colors_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    Sorted = other.Sorted;
    Changed();
}

void TGIFGlobalColorMap::Warning(TGIFSeverity severity, const std::string& text) const {
    owner_->Warning(severity, text);
}

void TGIFLocalColorMap::Warning(TGIFSeverity severity, const std::string& text) const {
    owner_->Warning(severity, text);
}

// ---- Items ---------------------------------------------------------------------------------

void TGIFItem::Warning(TGIFSeverity severity, const std::string& text) const {
    if (image_)
        image_->Warning(this, severity, text);
}

std::string TGIFHeader::Version() const {
    return (ColorMap.Count() > 0 && ColorMap.Sorted) || AspectRatio != 0 ? "89a" : "87a";
}

// Builds the packed byte from the table flag 0x80, the sort flag 0x08 and the bit count less one,
// stored twice. A sorted table with 3 bits gives 0x80 + 0x08 + 0x20 + 0x02 = 0xAA. Call it again
// after the tables change.
void TGIFHeader::Prepare() {
    uint8_t packed = 0;
    if (ColorMap.Count() > 0) {
        packed |= 0x80;
        if (ColorMap.Sorted)
            packed |= 0x08;
    }
    // Inside a picture the bit count is the largest of the global table and all local ones, so a
    // local table can raise it.
    const int bits = Image() ? gifdetail::LargestBitsPerPixel(*Image()) : ColorMap.BitsPerPixel();
    packed |= uint8_t(((bits - 1) & 7) << 4);
    packed |= uint8_t((bits - 1) & 7);
    PackedFields = packed;
}

// ---- Extensions ----------------------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage ? subImage->Image() : nullptr), subImage_(subImage) {}

namespace {
template <class Extension> std::unique_ptr<TGIFExtension> Make(TGIFSubImage* owner) {
    return std::make_unique<Extension>(owner);
}
} // namespace

const TGIFExtensionClass TGIFGraphicControlExtension::ClassInfo = {
    0xF9, "TGIFGraphicControlExtension", &Make<TGIFGraphicControlExtension>,
    &gifdetail::RefineToSelf};
const TGIFExtensionClass TGIFTextExtension::ClassInfo = {
    0x01, "TGIFTextExtension", &Make<TGIFTextExtension>, &gifdetail::RefineToSelf};
const TGIFExtensionClass TGIFCommentExtension::ClassInfo = {
    0xFE, "TGIFCommentExtension", &Make<TGIFCommentExtension>, &gifdetail::RefineToSelf};
// The three application classes share label 0xFF, which cannot tell them apart, so they use their
// own refine function instead of RefineToSelf.
const TGIFExtensionClass TGIFApplicationExtension::ClassInfo = {
    0xFF, "TGIFApplicationExtension", &Make<TGIFApplicationExtension>,
    &gifdetail::RefineApplicationExtension};
const TGIFExtensionClass TGIFAppExtNSLoop::ClassInfo = {
    0xFF, "TGIFAppExtNSLoop", &Make<TGIFAppExtNSLoop>, &gifdetail::RefineApplicationExtension};
const TGIFExtensionClass TGIFUnknownAppExtension::ClassInfo = {
    0xFF, "TGIFUnknownAppExtension", &Make<TGIFUnknownAppExtension>,
    &gifdetail::RefineApplicationExtension};

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage)
    : TGIFExtension(subImage) {
    // The first graphic control extension built for a sub-image becomes its current one; later
    // ones do not replace it.
    if (subImage && !subImage->gce_)
        subImage->gce_ = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    TGIFSubImage* owner = SubImage();
    // Only the registered extension may clear the references; destroying a second one must leave
    // the first in force.
    if (owner && owner->gce_ == this) {
        owner->gce_ = nullptr;
        owner->transparent_ = false;
    }
}

std::unique_ptr<TGIFExtension> TGIFGraphicControlExtension::Clone(TGIFSubImage* subImage) const {
    auto copy = std::make_unique<TGIFGraphicControlExtension>(subImage);
    copy->BlockSize = BlockSize;
    copy->PackedFields = PackedFields;
    copy->Delay = Delay;
    copy->TransparentColorIndex = TransparentColorIndex;
    copy->Terminator = Terminator;
    // The constructor has already registered the copy but ran before PackedFields was copied, so
    // the owner's transparency flag can only be set now.
    if (subImage && copy->Transparent())
        subImage->transparent_ = true;
    return copy;
}

std::unique_ptr<TGIFExtension> TGIFTextExtension::Clone(TGIFSubImage* subImage) const {
    auto copy = std::make_unique<TGIFTextExtension>(subImage);
    copy->BlockSize = BlockSize;
    copy->Left = Left;
    copy->Top = Top;
    copy->GridWidth = GridWidth;
    copy->GridHeight = GridHeight;
    copy->CellWidth = CellWidth;
    copy->CellHeight = CellHeight;
    copy->ForegroundColorIndex = ForegroundColorIndex;
    copy->BackgroundColorIndex = BackgroundColorIndex;
    copy->Text = Text;
    return copy;
}

std::unique_ptr<TGIFExtension> TGIFCommentExtension::Clone(TGIFSubImage* subImage) const {
    auto copy = std::make_unique<TGIFCommentExtension>(subImage);
    copy->Text = Text;
    return copy;
}

std::unique_ptr<TGIFExtension> TGIFApplicationExtension::Clone(TGIFSubImage* subImage) const {
    auto copy = std::make_unique<TGIFApplicationExtension>(subImage);
    copy->Identifier = Identifier;
    return copy;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
    static constexpr char id[] = "NETSCAPE2.0";
    // Copies the 11 characters without the closing zero of the literal.
    std::copy(id, id + 11, Identifier.begin());
}

std::unique_ptr<TGIFExtension> TGIFAppExtNSLoop::Clone(TGIFSubImage* subImage) const {
    auto copy = std::make_unique<TGIFAppExtNSLoop>(subImage);
    // The constructor always writes NETSCAPE2.0, but this class also serves ANIMEXTS1.0, so the
    // identifier has to be copied over it.
    copy->Identifier = Identifier;
    copy->Loops = Loops;
    return copy;
}

std::unique_ptr<TGIFExtension> TGIFUnknownAppExtension::Clone(TGIFSubImage* subImage) const {
    auto copy = std::make_unique<TGIFUnknownAppExtension>(subImage);
    copy->Identifier = Identifier;
    copy->Blocks = Blocks;
    return copy;
}

TExtensionList& TExtensionList::Instance() {
    // Built on the first call, so registration does not depend on the order in which static
    // objects of other source files are set up.
    static TExtensionList list = [] {
        TExtensionList l;
        l.Register(TGIFTextExtension::ClassInfo);
        l.Register(TGIFGraphicControlExtension::ClassInfo);
        l.Register(TGIFCommentExtension::ClassInfo);
        l.Register(TGIFApplicationExtension::ClassInfo);
        return l;
    }();
    return list;
}

const TGIFExtensionClass* TExtensionList::Find(uint8_t label) const {
    // Searches from the newest entry back, so a class registered later takes precedence over an
    // earlier one with the same label.
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it)
        if ((*it)->Label == label)
            return *it;
    return nullptr;
}

TAppExtensionList& TAppExtensionList::Instance() {
    static TAppExtensionList list = [] {
        TAppExtensionList l;
        auto id = [](const char* text) {
            TGIFApplicationIdentifier result{};
            // Reads exactly 11 characters, so a literal passed here must not be shorter.
            std::copy(text, text + 11, result.begin());
            return result;
        };
        l.Register(id("NETSCAPE2.0"), TGIFAppExtNSLoop::ClassInfo);
        l.Register(id("ANIMEXTS1.0"), TGIFAppExtNSLoop::ClassInfo);
        return l;
    }();
    return list;
}

const TGIFExtensionClass* TAppExtensionList::Find(const TGIFApplicationIdentifier& id) const {
    // As with the labels, the latest registration of an identifier wins; null means that none
    // matches.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->id == id)
            return it->cls;
    return nullptr;
}

void TGIFExtensionList::Warning(TGIFSeverity severity, const std::string& text) const {
    owner_->Warning(severity, text);
}

// ---- Images --------------------------------------------------------------------------------

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), ColorMap(this), Extensions(this) {}

TGIFSubImage::~TGIFSubImage() {
    // The graphic control extension clears its references here while they still exist.
    Extensions.Clear();
}

std::string TGIFSubImage::Version() const {
    return (ColorMap.Count() > 0 && ColorMap.Sorted) || Extensions.Count() > 0 ? "89a" : "87a";
}

// With a local table the byte is the flag 0x80, the sort flag 0x20 and the bit count less one:
// sorted with 3 bits gives 0xA2. Without a table the mask 0x58 clears those same fields and keeps
// the other bits.
void TGIFSubImage::Prepare() {
    if (ColorMap.Count() > 0)
        PackedFields =
            uint8_t(0x80 | (ColorMap.Sorted ? 0x20 : 0) | ((ColorMap.BitsPerPixel() - 1) & 7));
    else
        PackedFields &= 0x58;
}

std::unique_ptr<TGIFSubImage> TGIFSubImage::Clone(TGIFImage* image) const {
    auto copy = std::make_unique<TGIFSubImage>(image);
    copy->Separator = Separator;
    copy->Left = Left;
    copy->Top = Top;
    copy->Width = Width;
    copy->Height = Height;
    copy->PackedFields = PackedFields;
    copy->ColorMap.Assign(ColorMap);
    copy->Data = Data;
    // Each extension is cloned for the new sub-image, not the old one. That is how the copy gets
    // its own graphic control reference and transparency flag, which are not copied above.
    for (const auto& extension : Extensions)
        copy->Extensions.Add(extension->Clone(copy.get()));
    return copy;
}

void TGIFSubImage::Assign(const TGIFSourceBitmap& bitmap) {
    // The old picture is dropped before the checks, so an empty bitmap or an exception leaves a
    // sub-image of size 0 by 0 without pixels. Position and extensions stay.
    Data.clear();
    ColorMap.Clear();
    Width = Height = 0;
    if (bitmap.Width <= 0 || bitmap.Height <= 0)
        return;
    // Width and Height are stored in 16 bits; a larger size would be cut off by the casts in the
    // import methods.
    if (bitmap.Width > 0xFFFF || bitmap.Height > 0xFFFF)
        throw GIFException(GIFText::ImageTooLarge);
    // A depth of 0 marks a bitmap given as one colour per pixel in Colors instead of packed rows
    // in Bits.
    if (bitmap.BitsPerPixel == 0)
        ImportDeviceColors(bitmap);
    else if (bitmap.BitsPerPixel == 1 || bitmap.BitsPerPixel == 4 || bitmap.BitsPerPixel == 8)
        ImportIndexed(bitmap);
    else
        throw GIFException(GIFText::UnsupportedPixelFormat);
}

namespace {
std::vector<uint8_t> AllocatePixels(int width, int height) {
    try {
        // Both factors are widened before multiplying, since 65535 * 65535 does not fit a 32-bit
        // int. The new bytes start at 0.
        return std::vector<uint8_t>(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        throw GIFException(GIFText::DIBAllocationFailed);
    }
}
} // namespace

void TGIFSubImage::ImportIndexed(const TGIFSourceBitmap& bitmap) {
    if (!bitmap.Bits)
        throw GIFException(GIFText::BitmapNotValid);
    const int bits = bitmap.BitsPerPixel;
    // A UsedColors of 0 or less means the full table for the depth, 16 entries for 4 bits, and
    // larger values are cut to that size.
    int count = bitmap.UsedColors > 0 ? bitmap.UsedColors : 1 << bits;
    count = std::min(count, 1 << bits);
    ColorMap.SetCount(count);
    // When ColorTable is shorter than the count, the remaining entries keep the default colour
    // that SetCount gave them.
    for (int i = 0; i < count && i < int(bitmap.ColorTable.size()); ++i)
        ColorMap[i] = bitmap.ColorTable[size_t(i)];
    ColorMap.Sorted = false;

    const int width = bitmap.Width;
    const int height = bitmap.Height;
    std::vector<uint8_t> pixels = AllocatePixels(width, height);
    for (int y = 0; y < height; ++y) {
        // Source rows lie Stride bytes apart, while the result is packed with exactly width bytes
        // per row.
        const uint8_t* row = bitmap.Bits + ptrdiff_t(y) * bitmap.Stride;
        uint8_t* out = pixels.data() + size_t(y) * size_t(width);
        if (bits == 8) {
            std::copy(row, row + width, out);
        } else if (bits == 4) {
            // The high half of a byte is the left pixel: 0xA3 gives index 10 at even x and 3 at
            // the odd x after it.
            for (int x = 0; x < width; ++x)
                out[x] = uint8_t((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
        } else {
            // The highest bit is the leftmost pixel: x = 9 reads byte 1 and shifts it right by 6.
            for (int x = 0; x < width; ++x)
                out[x] = uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
    }
    Width = uint16_t(width);
    Height = uint16_t(height);
    Data = std::move(pixels);
}

// Builds the colour table in order of first appearance. Each pixel looks in the small cache, then
// in the whole table, and adds its colour only if both fail. The 257th different colour makes Add
// throw, before the size and pixels are set.
void TGIFSubImage::ImportDeviceColors(const TGIFSourceBitmap& bitmap) {
    if (!bitmap.Colors)
        throw GIFException(GIFText::BitmapNotValid);
    const size_t count = size_t(bitmap.Width) * size_t(bitmap.Height);
    std::vector<uint8_t> pixels = AllocatePixels(bitmap.Width, bitmap.Height);
    // The last few colours seen, most recent first: screen pictures repeat colours in runs.
    struct Cached {
        TGIFColor color;
        uint8_t index;
    };
    Cached cache[8];
    int cached = 0;
    ColorMap.Clear();
    ColorMap.Sorted = false;
    for (size_t i = 0; i < count; ++i) {
        const TGIFColor& color = bitmap.Colors[i];
        int index = -1;
        for (int c = 0; c < cached; ++c)
            if (cache[c].color == color) {
                index = cache[c].index;
                break;
            }
        if (index < 0) {
            index = ColorMap.IndexOf(color);
            if (index < 0)
                index = ColorMap.Add(color);
            // Shifts the entries back one place and puts the new colour in front; once 8 are held,
            // the last one drops out. copy_backward is needed because the ranges overlap. A hit
            // leaves the order alone.
            cached = std::min(cached + 1, 8);
            std::copy_backward(cache, cache + cached - 1, cache + cached);
            cache[0] = Cached{color, uint8_t(index)};
        }
        pixels[i] = uint8_t(index);
    }
    Width = uint16_t(bitmap.Width);
    Height = uint16_t(bitmap.Height);
    Data = std::move(pixels);
}

void TGIFImageList::Warning(TGIFSeverity severity, const std::string& text) const {
    owner_->Warning(this, severity, text);
}

// ---- The picture ---------------------------------------------------------------------------

TGIFImage::TGIFImage() : header_(this), images_(this) {}

TGIFImage::~TGIFImage() = default;

void TGIFImage::Warning(const void* sender, TGIFSeverity severity, const std::string& text) const {
    if (OnWarning)
        OnWarning(sender, severity, text);
}

void TGIFImage::Clear() {
    images_.Clear();
    header_.ColorMap.Clear();
    header_.ColorMap.Sorted = false;
    header_.Width = 0;
    header_.Height = 0;
    // Runs last because it computes the packed byte from the tables and images emptied above.
    header_.Prepare();
    sourceBytes_ = 0;
}

void TGIFImage::Assign(const TGIFImage& other) {
    // Without this test Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    header_.Width = other.header_.Width;
    header_.Height = other.header_.Height;
    header_.PackedFields = other.header_.PackedFields;
    header_.BackgroundColorIndex = other.header_.BackgroundColorIndex;
    header_.AspectRatio = other.header_.AspectRatio;
    header_.ColorMap.Assign(other.header_.ColorMap);
    for (const auto& image : other.images_)
        images_.Add(image->Clone(this));
    sourceBytes_ = other.sourceBytes_;
}

void TGIFImage::Assign(const TGIFSourceBitmap& bitmap) {
    Clear();
    Add(bitmap);
}

int TGIFImage::Add(const TGIFSourceBitmap& bitmap) {
    auto image = std::make_unique<TGIFSubImage>(this);
    // Filled before it joins the list, so a bitmap that is refused leaves the picture's list
    // unchanged.
    image->Assign(bitmap);
    return Add(std::move(image));
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> image) {
    if (!image)
        throw GIFException(GIFText::ObjectTypeNotSupported);
    TGIFSubImage* added = images_.Add(std::move(image));
    FitLogicalScreen(*added);
    return images_.Count() - 1;
}

// Only enlarges the screen, never shrinks it: an image at Left 10 with Width 100 on a screen 80
// wide makes it 110. The sums are made in int and capped at 0xFFFF, because the header fields have
// 16 bits.
void TGIFImage::FitLogicalScreen(TGIFSubImage& image) {
    const int right = std::min(int(image.Left) + int(image.Width), 0xFFFF);
    const int bottom = std::min(int(image.Top) + int(image.Height), 0xFFFF);
    bool grew = false;
    if (header_.Width < right) {
        header_.Width = uint16_t(right);
        Warning(this, TGIFSeverity::Warning, GIFText::ImageWidthTooSmall);
        grew = true;
    }
    if (header_.Height < bottom) {
        header_.Height = uint16_t(bottom);
        Warning(this, TGIFSeverity::Warning, GIFText::ImageHeightTooSmall);
        grew = true;
    }
    if (grew)
        image.Warning(TGIFSeverity::Warning, GIFText::ImageExceedsScreen);
}

std::string TGIFImage::Version() const {
    std::string version;
    for (const auto& image : images_) {
        std::string v = image->Version();
        // Comparing as text works since "87a" sorts before "89a"; nothing higher can come, so the
        // loop stops there. A picture without images has no version and throws.
        if (version.empty() || v > version)
            version = v;
        if (version == "89a")
            break;
    }
    if (version.empty())
        throw GIFException(GIFText::UnsupportedVersion);
    return version;
}

void TGIFImage::ClaimPixels(uint64_t pixels) {
    // Checked before subtracting, as the unsigned budget would wrap around. The budget is shared
    // by successive calls: with 100 left, a claim of 60 passes and a following 50 throws, leaving
    // 40.
    if (pixels > GIFLimits::MaxPixels || pixels > pixelBudget_)
        throw GIFException(GIFText::ImageTooLarge);
    pixelBudget_ -= pixels;
}

namespace gifdetail {

int LargestBitsPerPixel(const TGIFImage& image) {
    int bits = image.Header().ColorMap.BitsPerPixel();
    for (const auto& sub : image.Images())
        bits = std::max(bits, sub->ColorMap.BitsPerPixel());
    return bits;
}

const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass* self, ByteSource&) {
    return self;
}

void ReadExact(ByteSource& source, void* target, size_t count) {
    // A short read counts as the end of the data and throws; the target may then be partly filled.
    if (source.read(target, count) != count)
        throw GIFException(GIFText::PrematureEnd);
}

uint8_t ReadExactByte(ByteSource& source) {
    uint8_t value;
    if (!source.readByte(value))
        throw GIFException(GIFText::PrematureEnd);
    return value;
}

uint16_t ReadExactWord(ByteSource& source) {
    uint8_t bytes[2];
    ReadExact(source, bytes, 2);
    // The low byte comes first: 0x2C, 0x01 gives 0x012C = 300.
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

} // namespace gifdetail

} // namespace kapturix::files
