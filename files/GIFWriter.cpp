// The GIF writer: the file layout of header, extensions, images and trailer.
#include "files/GIFImage.h"

#include "files/GIFInternal.h"
#include "files/GIFLzw.h"

namespace kapturix::files {

// Writes a picture in file order: the header with its global colour table, the images and the
// trailer. TGIFImage::SaveToStream drives the sequence, and each part appends its own bytes to the
// one ByteSink. An extension writes its introducer and label, then leaves the body and its closing
// zero byte to SaveData. Nothing is sought back to or patched, so fields and flags must be final
// before their part is written.
void TGIFColorMap::SaveToStream(ByteSink& sink) const {
    if (count_ == 0)
        return;
    // Zeroed because the format only knows table sizes that are powers of two: when BitsPerPixel()
    // is 3, 24 bytes go out, and with 5 colours the last 3 entries are black.
    uint8_t bytes[3 * 256] = {};
    for (int i = 0; i < count_; ++i) {
        bytes[3 * i] = colors_[i].Red;
        bytes[3 * i + 1] = colors_[i].Green;
        bytes[3 * i + 2] = colors_[i].Blue;
    }
    sink.write(bytes, size_t(3) << BitsPerPixel());
}

void TGIFHeader::SaveToStream(ByteSink& sink) const {
    // A header that belongs to a picture takes the picture's version. Three characters are written
    // below, so the string must hold at least three.
    const std::string version = Image() ? Image()->Version() : Version();
    sink.write("GIF", 3);
    sink.write(version.data(), 3);
    sink.writeWord(Width);
    sink.writeWord(Height);
    sink.writeByte(PackedFields);
    sink.writeByte(BackgroundColorIndex);
    sink.writeByte(AspectRatio);
    // Bit 7 tells readers that a table follows; table bytes without it would be read as blocks.
    if (PackedFields & 0x80)
        ColorMap.SaveToStream(sink);
}

void TGIFTrailer::SaveToStream(ByteSink& sink) const {
    sink.writeByte(0x3B);
}

void TGIFExtension::SaveToStream(ByteSink& sink) const {
    sink.writeByte(0x21);
    sink.writeByte(Label());
    SaveData(sink);
}

void TGIFGraphicControlExtension::SaveData(ByteSink& sink) const {
    sink.writeByte(BlockSize);
    sink.writeByte(PackedFields);
    sink.writeWord(Delay);
    sink.writeByte(TransparentColorIndex);
    sink.writeByte(Terminator);
}

void TGIFTextExtension::SaveData(ByteSink& sink) const {
    sink.writeByte(BlockSize);
    sink.writeWord(Left);
    sink.writeWord(Top);
    sink.writeWord(GridWidth);
    sink.writeWord(GridHeight);
    sink.writeByte(CellWidth);
    sink.writeByte(CellHeight);
    sink.writeByte(ForegroundColorIndex);
    sink.writeByte(BackgroundColorIndex);
    gifdetail::WriteTextBlocks(sink, Text);
}

void TGIFCommentExtension::SaveData(ByteSink& sink) const {
    gifdetail::WriteTextBlocks(sink, Text);
}

void TGIFApplicationExtension::SaveData(ByteSink& sink) const {
    // The length byte is fixed, so Identifier must be 11 bytes long.
    sink.writeByte(11);
    sink.write(Identifier.data(), Identifier.size());
    WriteApplicationData(sink);
}

// The base class has no data and writes just the terminator; an override must write its own.
void TGIFApplicationExtension::WriteApplicationData(ByteSink& sink) const {
    sink.writeByte(0);
}

void TGIFAppExtNSLoop::WriteApplicationData(ByteSink& sink) const {
    // One block of 3 bytes, then the terminator. Loops goes low byte first: 300 gives 0x2C, 0x01.
    const uint8_t bytes[5] = {3, 1, uint8_t(Loops & 0xFF), uint8_t(Loops >> 8), 0};
    sink.write(bytes, sizeof bytes);
}

void TGIFUnknownAppExtension::WriteApplicationData(ByteSink& sink) const {
    for (const TGIFBlock& block : Blocks) {
        // A block holds 1 to 255 bytes; longer data goes out in several blocks.
        for (size_t at = 0; at < block.Data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, block.Data.size() - at);
            sink.writeByte(uint8_t(n));
            sink.write(block.Data.data() + at, n);
        }
    }
    sink.writeByte(0);
}

void TGIFSubImage::SaveToStream(ByteSink& sink) const {
    Extensions.SaveToStream(sink);
    if (Empty())
        return;
    // The encoder gets a bare pointer and the dimensions, so the buffer must match them exactly.
    if (Data.size() != size_t(Width) * size_t(Height))
        throw GIFException(GIFText::InvalidData);
    sink.writeByte(0x2C);
    sink.writeWord(Left);
    sink.writeWord(Top);
    sink.writeWord(Width);
    sink.writeWord(Height);
    sink.writeByte(PackedFields);
    ColorMap.SaveToStream(sink);
    const int bits =
        ColorMap.Count() > 0 ? ColorMap.BitsPerPixel() : gifdetail::LargestBitsPerPixel(*Image());
    THashTable table;
    GIFEncode(sink, table, Data.data(), Width, Height, Interlaced(), bits);
}

void TGIFImage::SaveToStream(ByteSink& sink) {
    Version(); // a picture without images cannot be written
    // All preparation comes before the first byte, so an error here leaves the sink untouched.
    header_.Prepare();
    for (const auto& image : images_)
        image->Prepare();
    header_.SaveToStream(sink);
    images_.SaveToStream(sink);
    TGIFTrailer(this).SaveToStream(sink);
}

void TGIFImage::SaveToFile(const std::string& name) {
    FileByteSink sink(name);
    SaveToStream(sink);
    sink.close();
}

namespace gifdetail {

// Splits each string into blocks of at most 255 bytes: 300 characters give 255 and 45. An empty
// string writes no block, as a zero length would end the text early.
void WriteTextBlocks(ByteSink& sink, const std::vector<std::string>& text) {
    for (const std::string& line : text) {
        for (size_t at = 0; at < line.size(); at += 255) {
            const size_t n = std::min<size_t>(255, line.size() - at);
            sink.writeByte(uint8_t(n));
            sink.write(line.data() + at, n);
        }
    }
    sink.writeByte(0);
}

} // namespace gifdetail

} // namespace kapturix::files
