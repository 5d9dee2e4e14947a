// The GIF reader: header, block sequence, extensions and image data.
#include "files/GIFImage.h"

#include "files/GIFInternal.h"
#include "files/GIFLzw.h"

#include <cctype>

namespace kapturix::files {

using gifdetail::ReadExact;
using gifdetail::ReadExactByte;
using gifdetail::ReadExactWord;

// Parses a GIF from a ByteSource into the object model. TGIFImage::LoadFromStream runs the header,
// the image list and the trailer in that order; each sub-image takes the extensions in front of
// it, then its descriptor, optional local colour table and pixel data. Loops read one byte to
// choose the next block and step back, so that the chosen loader finds its introducer in place.
// The pixel budget has to be set before a sub-image claims its pixels. Short reads of fixed-size
// parts throw, while several misplaced block bytes only raise a warning.
void TGIFColorMap::LoadFromStream(ByteSource& source, int count) {
    uint8_t bytes[3 * 256];
    count = std::clamp(count, 0, 256);
    ReadExact(source, bytes, size_t(3) * size_t(count));
    SetCount(count);
    for (int i = 0; i < count; ++i)
        colors_[i] = TGIFColor{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    Sorted = false;
}

void TGIFHeader::LoadFromStream(ByteSource& source) {
    uint8_t signature[6];
    ReadExact(source, signature, 6);
    // Only the three letters are checked, in either case; the three version bytes after them are
    // read and ignored.
    if (std::toupper(signature[0]) != 'G' || std::toupper(signature[1]) != 'I' ||
        std::toupper(signature[2]) != 'F')
        throw GIFException(GIFText::InvalidSignature);
    uint8_t descriptor[7];
    ReadExact(source, descriptor, 7);
    // Words are stored low byte first: 0x40 0x01 gives 0x40 + 0x100 = 320.
    Width = uint16_t(descriptor[0] | (descriptor[1] << 8));
    Height = uint16_t(descriptor[2] | (descriptor[3] << 8));
    PackedFields = descriptor[4];
    BackgroundColorIndex = descriptor[5];
    AspectRatio = descriptor[6];
    ColorMap.Clear();
    // Bit 7 announces a table and the low three bits give its size: 0 means 2 entries, 7 means 2
    // << 7 = 256, the most that the table's read buffer holds.
    if (PackedFields & 0x80)
        ColorMap.LoadFromStream(source, 2 << (PackedFields & 7));
    ColorMap.Sorted = false;
}

void TGIFTrailer::LoadFromStream(ByteSource& source) {
    uint8_t value;
    // A stream that ends without a trailer passes silently; only a different byte is reported.
    if (source.readByte(value) && value != 0x3B)
        Warning(TGIFSeverity::Warning, GIFText::InvalidTrailer);
}

// ---- Extensions ----------------------------------------------------------------------------

void TGIFExtension::LoadFromStream(ByteSource& source) {
    // The class was already chosen from the label, so introducer and label are only consumed here
    // and LoadData starts at the byte after them.
    uint8_t introducer[2];
    ReadExact(source, introducer, 2);
    LoadData(source);
}

void TGIFGraphicControlExtension::LoadData(ByteSource& source) {
    uint8_t bytes[6];
    ReadExact(source, bytes, 6);
    BlockSize = bytes[0];
    PackedFields = bytes[1];
    Delay = uint16_t(bytes[2] | (bytes[3] << 8));
    TransparentColorIndex = bytes[4];
    Terminator = bytes[5];
    // The flag is copied to the sub-image that this extension precedes; an extension without a
    // sub-image leaves nothing to mark.
    if (Transparent() && SubImage())
        SubImage()->transparent_ = true;
}

void TGIFTextExtension::LoadData(ByteSource& source) {
    uint8_t bytes[13];
    ReadExact(source, bytes, 13);
    auto word = [&](int at) { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
    BlockSize = bytes[0];
    Left = word(1);
    Top = word(3);
    GridWidth = word(5);
    GridHeight = word(7);
    CellWidth = bytes[9];
    CellHeight = bytes[10];
    ForegroundColorIndex = bytes[11];
    BackgroundColorIndex = bytes[12];
    Text = gifdetail::ReadTextBlocks(source);
}

void TGIFCommentExtension::LoadData(ByteSource& source) {
    Text = gifdetail::ReadTextBlocks(source);
}

void TGIFApplicationExtension::LoadData(ByteSource& source) {
    const uint8_t size = ReadExactByte(source);
    if (size == 10) {
        // A short identifier: the 11th byte read belongs to what follows.
        Identifier.fill(0);
        ReadExact(source, Identifier.data(), 11);
        source.stepBack(1);
    } else if (size < 11) {
        throw GIFException(GIFText::UnsupportedAppBlockSize);
    } else {
        ReadExact(source, Identifier.data(), 11);
        // Surplus bytes of a longer identifier block are dropped so that the application data
        // starts at its first sub-block: size 14 skips 3.
        source.skip(size - 11u);
    }
    ReadApplicationData(source);
}

// Discards the sub-blocks. The end of the stream in place of a size byte ends the data quietly,
// but inside a sub-block it throws.
void TGIFApplicationExtension::ReadApplicationData(ByteSource& source) {
    uint8_t size;
    while (source.readByte(size) && size != 0)
        if (source.skip(size) != size)
            throw GIFException(GIFText::PrematureEnd);
}

// Accepts exactly one layout: a sub-block of size 3 holding the byte 1 and the loop count as a
// word, then the 0 terminator.
void TGIFAppExtNSLoop::ReadApplicationData(ByteSource& source) {
    if (ReadExactByte(source) != 3)
        throw GIFException(GIFText::InvalidData);
    if (ReadExactByte(source) != 1)
        throw GIFException(GIFText::InvalidData);
    Loops = ReadExactWord(source);
    if (ReadExactByte(source) != 0)
        throw GIFException(GIFText::InvalidData);
}

// Keeps each sub-block as its own entry, so the original division of the data is preserved.
void TGIFUnknownAppExtension::ReadApplicationData(ByteSource& source) {
    uint8_t size;
    while (source.readByte(size) && size != 0) {
        TGIFBlock block;
        block.Data.resize(size);
        ReadExact(source, block.Data.data(), size);
        Blocks.push_back(std::move(block));
    }
}

namespace gifdetail {

const TGIFExtensionClass* RefineApplicationExtension(const TGIFExtensionClass* self,
                                                     ByteSource& source) {
    uint8_t size;
    if (!source.readByte(size))
        return nullptr;
    if (size == 10)
        return source.remaining() >= 10 ? &TGIFUnknownAppExtension::ClassInfo : nullptr;
    if (size == 11) {
        TGIFApplicationIdentifier id;
        if (source.read(id.data(), id.size()) != id.size())
            return nullptr;
        const TGIFExtensionClass* registered = TAppExtensionList::Instance().Find(id);
        return registered ? registered : &TGIFUnknownAppExtension::ClassInfo;
    }
    (void)self;
    // Other sizes go to the general class, whose LoadData throws below 10 and skips the surplus
    // above 11.
    return &TGIFApplicationExtension::ClassInfo;
}

std::vector<std::string> ReadTextBlocks(ByteSource& source) {
    std::vector<std::string> text;
    uint8_t size;
    while (source.readByte(size) && size != 0) {
        std::string line(size, '\0');
        ReadExact(source, line.data(), size);
        text.push_back(std::move(line));
    }
    return text;
}

} // namespace gifdetail

namespace {

// The class that reads the extension whose label is at the source's position.
const TGIFExtensionClass& FindExtensionClass(ByteSource& source) {
    const size_t labelAt = source.position();
    uint8_t label;
    const TGIFExtensionClass* cls =
        source.readByte(label) ? TExtensionList::Instance().Find(label) : nullptr;
    // Each hook answers from the stream alone, so the answer settles within a few rounds.
    for (int round = 0; cls && round < 8; ++round) {
        // Each hook reads onwards from the byte after the label, so the position is reset before
        // every round. An application extension, for example, moves from the general class to the
        // one registered for its identifier.
        source.seek(labelAt + 1);
        const TGIFExtensionClass* refined = cls->Refine(cls, source);
        if (refined == cls)
            break;
        cls = refined;
    }
    // Back at the label, whatever the hooks consumed, because the caller steps back one byte from
    // here to reach the introducer.
    source.seek(labelAt);
    if (!cls)
        throw GIFException(GIFText::UnknownExtensionType);
    return *cls;
}

} // namespace

// At the top of the loop, value is the byte just read where a block should begin. An image
// separator or trailer is put back for the caller; the end of the stream just ends the list.
void TGIFExtensionList::LoadFromStream(ByteSource& source) {
    uint8_t value;
    if (!source.readByte(value))
        return;
    for (;;) {
        if (value == 0x2C || value == 0x3B) {
            source.stepBack();
            return;
        }
        if (value != 0x21) {
            Warning(TGIFSeverity::Warning, GIFText::InvalidExtensionIntroducer);
            source.stepBack();
            return;
        }
        const TGIFExtensionClass& cls = FindExtensionClass(source);
        source.stepBack(); // to the introducer
        // The extension joins the list before it is loaded, so one whose data then throws is
        // already in it.
        TGIFExtension* extension = Add(cls.Create(owner_));
        extension->LoadFromStream(source);
        if (!source.readByte(value))
            return;
    }
}

// ---- Images --------------------------------------------------------------------------------

void TGIFSubImage::LoadFromStream(ByteSource& source) {
    Extensions.LoadFromStream(source);
    const int next = source.peek();
    // Extensions may stand at the end with no image after them. The sub-image then keeps them
    // without a descriptor or pixels, and the image list still adds it.
    if (next < 0 || next == 0x3B || next == 0x00)
        return;
    uint8_t descriptor[10];
    ReadExact(source, descriptor, 10);
    auto word = [&](int at) { return uint16_t(descriptor[at] | (descriptor[at + 1] << 8)); };
    Separator = descriptor[0];
    Left = word(1);
    Top = word(3);
    Width = word(5);
    Height = word(7);
    PackedFields = descriptor[9];
    // One zero dimension replaces both by the screen's: 0 × 50 on a 320 × 200 screen becomes 320 ×
    // 200.
    if (Width == 0 || Height == 0) {
        Width = Image()->Header().Width;
        Height = Image()->Header().Height;
        Warning(TGIFSeverity::Warning, GIFText::ImageExceedsScreen);
    }
    ColorMap.Clear();
    if (PackedFields & 0x80)
        ColorMap.LoadFromStream(source, 2 << (PackedFields & 7));
    ReadPixels(source);
}

void TGIFSubImage::ReadPixels(ByteSource& source) {
    const uint64_t pixels = uint64_t(Width) * uint64_t(Height);
    // The claim comes before the allocation because a few descriptor bytes can ask for 65535 ×
    // 65535 pixels, about 4.3 GB; the 64-bit product holds that without overflow.
    Image()->ClaimPixels(pixels);
    // GIFDecode needs a zeroed buffer, since pixels that the data does not reach keep their value.
    Data.assign(size_t(pixels), 0);
    GIFDecode(source, Data.data(), Width, Height, Interlaced(),
              [this](const char* text) { Warning(TGIFSeverity::Warning, text); });
}

void TGIFSubImage::LoadFromFile(const std::string& name) {
    const std::vector<uint8_t> bytes = readWholeFile(name);
    ByteSource source(bytes);
    // The stream loader of a sub-image sets no budget of its own, so the owning image's budget is
    // replaced here by one based on this file's size.
    Image()->pixelBudget_ = GIFLimits::FreePixels + GIFLimits::PixelsPerByte * bytes.size();
    LoadFromStream(source);
}

void TGIFImageList::LoadFromStream(ByteSource& source) {
    for (;;) {
        uint8_t value = 0;
        bool got;
        // Zero bytes between blocks are skipped, which also passes over the 0 at which a sub-image
        // stops after its extensions.
        while ((got = source.readByte(value)) && value == 0) {
        }
        if (!got)
            return;
        if (value == 0x3B) {
            source.stepBack();
            return;
        }
        if (value != 0x21 && value != 0x2C) {
            Warning(TGIFSeverity::Warning, GIFText::UnknownBlockType);
            return;
        }
        source.stepBack();
        // The image is added only once it has loaded, so an exception discards the partly read one
        // and leaves the earlier images in the list.
        auto image = std::make_unique<TGIFSubImage>(owner_);
        image->LoadFromStream(source);
        Add(std::move(image));
    }
}

void TGIFImage::LoadFromStream(ByteSource& source) {
    Clear();
    // Measured before the header is read, so the budget counts the whole remaining source.
    sourceBytes_ = source.remaining();
    pixelBudget_ = GIFLimits::FreePixels + GIFLimits::PixelsPerByte * sourceBytes_;
    header_.LoadFromStream(source);
    images_.LoadFromStream(source);
    // A temporary trailer checks the last byte and may warn; nothing of it is kept.
    TGIFTrailer(this).LoadFromStream(source);
}

void TGIFImage::LoadFromFile(const std::string& name) {
    const std::vector<uint8_t> bytes = readWholeFile(name);
    ByteSource source(bytes);
    LoadFromStream(source);
}

} // namespace kapturix::files
