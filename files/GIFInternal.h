// Helpers that the GIF writer, reader and data model share and callers do not need.
#pragma once

#include "files/GIFImage.h"

namespace kapturix::files::gifdetail {

/// The refinement hook of the application extension: picks the class by the first block's
/// size and identifier; null when the stream ends before the identifier.
const TGIFExtensionClass* RefineApplicationExtension(const TGIFExtensionClass* self,
                                                     ByteSource& source);
/// The hook of classes that read their data themselves.
const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass* self, ByteSource& source);

/// The largest bits per pixel over the global table and every local table.
int LargestBitsPerPixel(const TGIFImage& image);

/// Reads exactly `count` bytes; a short read raises "Premature end of data".
void ReadExact(ByteSource& source, void* target, size_t count);
uint8_t ReadExactByte(ByteSource& source);
uint16_t ReadExactWord(ByteSource& source);

/// Writes strings as data sub-blocks of at most 255 bytes, then the 0 terminator.
void WriteTextBlocks(ByteSink& sink, const std::vector<std::string>& text);
/// Reads data sub-blocks as strings up to a size byte 0 or the end of the stream.
std::vector<std::string> ReadTextBlocks(ByteSource& source);

} // namespace kapturix::files::gifdetail
