// The variable-length-code LZW of GIF image data: encoder dictionary, encoder and decoder.
#include "files/GIFLzw.h"

#include "files/GIFImage.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kapturix::files {

void THashTable::Clear() {
    std::memset(slots_.data(), 0xFF, slots_.size() * sizeof(uint32_t));
}

std::vector<int> GIFInterlaceRows(int height) {
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    std::vector<int> rows;
    rows.reserve(std::max(height, 0));
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < height; row += step[pass])
            rows.push_back(row);
    return rows;
}

namespace {

constexpr int MaxCodes = 4096;
/// The encoder resets its dictionary when the next free code reaches this, so 4095 is never
/// assigned.
constexpr int EncoderCodeLimit = 4095;

// Packs codes least significant bit first and hands out sub-blocks of 254 bytes, many at a
// time.
class CodeWriter {
public:
    CodeWriter(ByteSink& sink, int initialWidth, int endCode)
        : sink_(sink), initialWidth_(initialWidth), endCode_(endCode) {
        width_ = initialWidth;
        maxCode_ = (1 << width_) - 1;
    }

    bool clearFlag = false;
    int nextFree = 0;

    void Emit(int code) {
        accumulator_ |= uint64_t(code) << pending_;
        pending_ += width_;
        if (pending_ >= 32) {
            // Four whole bytes at once, byte by byte where a block fills up.
            const uint32_t bytes = uint32_t(accumulator_);
            accumulator_ >>= 32;
            pending_ -= 32;
            if (inBlock_ + 4 < BlockSize) {
                std::memcpy(cursor_, &bytes, 4);
                cursor_ += 4;
                inBlock_ += 4;
            } else {
                for (int i = 0; i < 4; ++i)
                    PutByte(uint8_t(bytes >> (8 * i)));
            }
        }
        if (clearFlag) {
            width_ = initialWidth_;
            maxCode_ = (1 << width_) - 1;
            clearFlag = false;
        } else if (nextFree > maxCode_) {
            ++width_;
            maxCode_ = width_ == 12 ? MaxCodes : (1 << width_) - 1;
        }
        if (code == endCode_) {
            while (pending_ > 0) {
                PutByte(uint8_t(accumulator_));
                accumulator_ >>= 8;
                pending_ = std::max(pending_ - 8, 0);
            }
            if (inBlock_ > 0)
                *blockStart_ = uint8_t(inBlock_);
            else
                cursor_ = blockStart_; // no empty block
            sink_.write(buffer_, size_t(cursor_ - buffer_));
        }
    }

private:
    static constexpr int BlockSize = 254;
    static constexpr int BlocksPerFlush = 64;

    void PutByte(uint8_t byte) {
        *cursor_++ = byte;
        if (++inBlock_ == BlockSize)
            NextBlock();
    }

    // Closes the full block and opens the next, writing the closed ones when the buffer has
    // no room for another.
    void NextBlock() {
        *blockStart_ = uint8_t(BlockSize);
        if (cursor_ + 1 + BlockSize > buffer_ + sizeof buffer_) {
            sink_.write(buffer_, size_t(cursor_ - buffer_));
            cursor_ = buffer_;
        }
        blockStart_ = cursor_++;
        inBlock_ = 0;
    }

    ByteSink& sink_;
    const int initialWidth_;
    const int endCode_;
    int width_;
    int maxCode_;
    uint64_t accumulator_ = 0;
    int pending_ = 0;
    uint8_t buffer_[BlocksPerFlush * (1 + BlockSize)];
    uint8_t* blockStart_ = buffer_; // the size byte of the open block
    uint8_t* cursor_ = buffer_ + 1;
    int inBlock_ = 0;
};

} // namespace

namespace {

// The encoder's state for one image. The dictionary is a memo and the hash table: the memo
// holds, for each code, the last two strings found or stored that extend it by one pixel
// (screen pictures extend the same strings again and again, and this finds them with a load
// or two); a code with at most two such strings has them all in the memo, so only the
// strings of codes with more go into the table and only for them is a miss looked up there.
// Which strings the dictionary holds does not change, so the codes written are the same.
class LzwEncoder {
public:
    LzwEncoder(ByteSink& sink, THashTable& table, int codeSize)
        : table_(table), clearCode_(1 << codeSize), endCode_(clearCode_ + 1),
          writer_(sink, codeSize + 1, clearCode_ + 1), memo_(new uint32_t[2 * MaxCodes]) {
        Reset();
    }

    /// Continues the current string with the pixels [p, end).
    void Encode(const uint8_t* p, const uint8_t* end, uint8_t pixelMask) {
        if (p == end)
            return;
        if (!started_) {
            current_ = *p++ & pixelMask;
            started_ = true;
        }
        const uint32_t* const memo = memo_.get();
        size_t current = size_t(current_);
        for (; p < end; ++p) {
            const uint32_t pixel = *p & pixelMask;
            // An entry for this pixel differs from `wanted` in its code bits alone, so the
            // smaller of the two differences is the code when either entry matches.
            const uint32_t wanted = MemoValid | (pixel << 12);
            const uint32_t code =
                std::min(memo[2 * current] ^ wanted, memo[2 * current + 1] ^ wanted);
            if (__builtin_expect(code < MaxCodes, 1)) {
                current = code;
                continue;
            }
            current = size_t(Extend(int(current), pixel));
        }
        current_ = int(current);
    }

    /// Writes the last string, the end code and the terminator.
    void Finish(ByteSink& sink) {
        if (started_)
            writer_.Emit(current_);
        writer_.Emit(endCode_);
        sink.writeByte(0);
    }

private:
    static constexpr uint32_t MemoValid = 0x80000000u;

    void Reset() {
        table_.Clear();
        std::fill(memo_.get(), memo_.get() + 2 * MaxCodes, 0u);
        std::fill(children_, children_ + MaxCodes, uint8_t(0));
        writer_.nextFree = clearCode_ + 2;
        writer_.clearFlag = true;
        writer_.Emit(clearCode_);
    }

    void Remember(int prefix, uint32_t pixel, int code) {
        uint32_t* memo = memo_.get();
        memo[2 * prefix + 1] = memo[2 * prefix];
        memo[2 * prefix] = MemoValid | (pixel << 12) | uint32_t(code);
    }

    // The string `current` + `pixel` is not in the memo: look it up in the table, or emit
    // `current` and start a new string. Returns the new current code. Kept out of line so
    // that the loop over the pixels keeps its few values in registers.
    [[gnu::noinline]] int Extend(int current, uint32_t pixel) {
        const uint32_t key = (uint32_t(current) << 8) | pixel;
        int emptySlot = -1;
        if (children_[current] > 2) {
            const int code = table_.Lookup(key, emptySlot);
            if (code >= 0) {
                Remember(current, pixel, code);
                return code;
            }
        }
        writer_.Emit(current);
        if (writer_.nextFree >= EncoderCodeLimit) {
            Reset();
        } else {
            AddString(current, pixel, key, emptySlot, writer_.nextFree);
            ++writer_.nextFree;
        }
        return int(pixel);
    }

    // Adds `prefix` + `pixel` as `code`. The third string of a prefix takes the first two,
    // until then in the memo alone, into the table with it.
    void AddString(int prefix, uint32_t pixel, uint32_t key, int emptySlot, int code) {
        uint8_t& count = children_[prefix];
        if (count == 2) {
            for (int i = 0; i < 2; ++i) {
                const uint32_t entry = memo_[2 * size_t(prefix) + size_t(i)];
                const uint32_t known = (uint32_t(prefix) << 8) | ((entry >> 12) & 0xFF);
                int slot;
                table_.Lookup(known, slot);
                table_.Store(slot, known, int(entry & 0xFFF));
            }
            table_.Lookup(key, emptySlot);
        }
        if (count >= 2)
            table_.Store(emptySlot, key, code);
        if (count < 3)
            ++count;
        Remember(prefix, pixel, code);
    }

    THashTable& table_;
    const int clearCode_;
    const int endCode_;
    CodeWriter writer_;
    std::unique_ptr<uint32_t[]> memo_; // entries 2c and 2c + 1 belong to code c
    uint8_t children_[MaxCodes];       // strings that extend each code, counted up to 3
    bool started_ = false;
    int current_ = 0;
};

} // namespace

void GIFEncode(ByteSink& sink, THashTable& table, const uint8_t* pixels, int width, int height,
               bool interlaced, int bitsPerPixel) {
    const int codeSize = bitsPerPixel <= 1 ? 2 : std::min(bitsPerPixel, 8);
    const uint8_t pixelMask = uint8_t((1 << codeSize) - 1);
    sink.writeByte(uint8_t(codeSize));
    LzwEncoder encoder(sink, table, codeSize);
    if (width > 0) {
        if (interlaced) {
            for (int row : GIFInterlaceRows(height)) {
                const uint8_t* p = pixels + size_t(row) * size_t(width);
                encoder.Encode(p, p + width, pixelMask);
            }
        } else {
            encoder.Encode(pixels, pixels + size_t(width) * size_t(std::max(height, 0)), pixelMask);
        }
    }
    encoder.Finish(sink);
}

// ---- Decoder -------------------------------------------------------------------------------

namespace {

// Reads codes least significant bit first across the data sub-blocks of one image.
class CodeReader {
public:
    CodeReader(ByteSource& source, const std::function<void(const char*)>& warn)
        : source_(source), warn_(warn) {}

    /// The next code of `width` bits, or -1 when no data is left.
    int Read(int width) {
        while (bits_ < width) {
            if (pos_ < length_) {
                accumulator_ |= uint32_t(block_[pos_++]) << bits_;
                bits_ += 8;
                continue;
            }
            if (!NextBlock()) {
                if (finished_)
                    warn_(GIFText::BitBufferUnderrun);
                bits_ = 0;
                accumulator_ = 0;
                return -1;
            }
        }
        const int code = int(accumulator_ & ((1u << width) - 1));
        accumulator_ >>= width;
        bits_ -= width;
        return code;
    }

    /// Skips the rest of the data up to and including the zero-size sub-block.
    void SkipToEnd() {
        pos_ = length_ = 0;
        while (!finished_ && !exhausted_) {
            uint8_t size;
            if (!source_.readByte(size)) {
                exhausted_ = true;
            } else if (size == 0) {
                finished_ = true;
            } else {
                source_.skip(size);
            }
        }
    }

private:
    // Loads the next sub-block; false when the data has ended (zero-size block or no more
    // bytes in the stream).
    bool NextBlock() {
        while (!finished_ && !exhausted_) {
            uint8_t size;
            if (!source_.readByte(size)) {
                exhausted_ = true;
                break;
            }
            if (size == 0) {
                finished_ = true;
                break;
            }
            length_ = int(source_.read(block_, size));
            pos_ = 0;
            if (length_ < size) {
                warn_(GIFText::PrematureEnd);
                exhausted_ = true;
            }
            if (length_ > 0)
                return true;
        }
        return false;
    }

    ByteSource& source_;
    const std::function<void(const char*)>& warn_;
    uint8_t block_[255];
    int length_ = 0;
    int pos_ = 0;
    uint32_t accumulator_ = 0;
    int bits_ = 0;
    bool finished_ = false;  // the zero-size sub-block was read
    bool exhausted_ = false; // the stream ran out
};

// The decoder's tables and state for one image. Pixels go out in stream order into one
// contiguous buffer. Each code's string is a string met before plus one pixel, so while the
// data is well formed a code's string is copied from where it last went out (its place and
// length are kept per code); strings are unwound through prefix and suffix, last pixel first,
// only for what well-formed data never holds (a code beyond the next free one, or a table
// code right after a clear code), until the next clear code.
class LzwDecoder {
public:
    LzwDecoder(ByteSource& source, const std::function<void(const char*)>& warn, int codeSize)
        : reader_(source, warn), codeSize_(codeSize), clearCode_(1 << codeSize),
          endCode_(clearCode_ + 1) {}

    /// Decodes into `out` (`total` pixels) until it is full, the end code comes or no data is
    /// left; a string that fills `out` exactly is followed by one more code, decoded and
    /// dropped. The rest of the data is skipped.
    void Run(uint8_t* out, size_t total) {
        out_ = out;
        total_ = total;
        try {
            Decode();
        } catch (...) {
            ClearPastEnd();
            throw;
        }
        ClearPastEnd();
        // What is left belongs to this image all the same: the rest of a string that ran past
        // the last pixel, or codes after it. Its sub-blocks are skipped up to the terminator,
        // as other readers do, so that they are not taken for blocks of the file.
        reader_.SkipToEnd();
    }

private:
    static constexpr int StackSize = 8192;

    void Decode() {
        bool more = Restart();
        bool truncated = false;
        while (more) {
            truncated = !EmitPending();
            if (truncated || pos_ == total_)
                break;
            more = DecodeNext();
        }
        // For ordinary data this reads the end code and so skips to the end of the data.
        if (more && !truncated)
            DecodeNext();
    }

    // Strings are copied eight bytes at a time, which may leave bytes past the last one; what
    // the data does not reach stays 0.
    void ClearPastEnd() {
        if (written_ > pos_)
            std::fill(out_ + pos_, out_ + std::min(total_, written_), uint8_t(0));
    }

    // The state after a clear code: fresh tables, then the first code that is not a clear
    // code is a pixel of its own. False when no data is left.
    bool Restart() {
        for (int i = 0; i < clearCode_; ++i) {
            prefix_[i] = 0;
            suffix_[i] = uint16_t(i);
            length_[i] = 1;
        }
        std::fill(prefix_ + clearCode_, prefix_ + MaxCodes, uint16_t(0));
        std::fill(suffix_ + clearCode_, suffix_ + MaxCodes, uint16_t(0));
        codeWidth_ = codeSize_ + 1;
        limit_ = 2 * clearCode_;
        nextFree_ = clearCode_ + 2;
        int code;
        do {
            code = reader_.Read(codeWidth_);
        } while (code == clearCode_);
        if (code < 0)
            return false;
        firstCode_ = oldCode_ = code;
        unwound_ = code >= clearCode_;
        pending_ = Pending{code, 1, false};
        stack_[0] = uint16_t(code);
        sp_ = 1;
        return true;
    }

    // Reads the next code and makes its string the pending one; false at the end code or
    // when no data is left.
    bool DecodeNext() {
        int code = reader_.Read(codeWidth_);
        if (code < 0)
            return false;
        if (code == clearCode_)
            return Restart();
        if (code == endCode_) {
            reader_.SkipToEnd();
            return false;
        }
        if (unwound_ || code > nextFree_) {
            unwound_ = true;
            return Unwind(code);
        }
        // Well formed: the code is known, or it is the next free one, the last string and its
        // own first pixel.
        const bool repeat = code == nextFree_;
        const int first = repeat ? firstCode_ : (code < clearCode_ ? code : firstOf_[code]);
        if (nextFree_ <= 4095) {
            prefix_[nextFree_] = uint16_t(oldCode_);
            suffix_[nextFree_] = uint16_t(first);
            firstOf_[nextFree_] = uint16_t(oldCode_ < clearCode_ ? oldCode_ : firstOf_[oldCode_]);
            length_[nextFree_] = uint16_t(length_[oldCode_] + 1);
            start_[nextFree_] = uint32_t(lastStart_);
            ++nextFree_;
            if (nextFree_ >= limit_ && limit_ <= 4095) {
                limit_ *= 2;
                ++codeWidth_;
            }
        }
        firstCode_ = code < clearCode_ ? code : firstOf_[code];
        pending_ = Pending{code, length_[code], repeat};
        oldCode_ = code;
        return true;
    }

    // The slow way, for data that is not well formed: the code's string unwound on the
    // stack through prefix and suffix, with the checks against broken tables.
    bool Unwind(int code) {
        const int inCode = code;
        uint16_t* const stack = stack_;
        int top = 0;
        if (code >= nextFree_) {
            stack[top++] = uint16_t(firstCode_);
            code = oldCode_;
        }
        const uint16_t* const prefix = prefix_;
        const uint16_t* const suffix = suffix_;
        while (code >= clearCode_) {
            const int next = prefix[code];
            if (next == code)
                throw GIFException(GIFText::CircularTableEntry);
            if (top >= StackSize - 1)
                throw GIFException(GIFText::DecoderStackOverflow);
            stack[top++] = suffix[code];
            code = next;
        }
        firstCode_ = code;
        stack[top++] = uint16_t(code);
        sp_ = top;
        if (nextFree_ <= 4095) {
            prefix_[nextFree_] = uint16_t(oldCode_);
            suffix_[nextFree_] = uint16_t(firstCode_);
            ++nextFree_;
            if (nextFree_ >= limit_ && limit_ <= 4095) {
                limit_ *= 2;
                ++codeWidth_;
            }
        }
        oldCode_ = inCode;
        pending_ = Pending{-1, 0, false};
        return true;
    }

    // Writes the pending string at the output position; false when it did not fit whole.
    bool EmitPending() {
        const size_t space = total_ - pos_;
        uint8_t* const dst = out_ + pos_;
        if (pending_.code < 0) {
            // An unwound string, last pixel on top of the stack.
            const size_t n = std::min(size_t(sp_), space);
            for (size_t i = 0; i < n; ++i)
                dst[i] = uint8_t(stack_[sp_ - 1 - int(i)]);
            pos_ += n;
            return n == size_t(sp_);
        }
        const size_t length = pending_.length;
        lastStart_ = pos_;
        if (pending_.code < clearCode_ || length == 1) {
            if (space == 0)
                return false;
            *dst = uint8_t(pending_.code < clearCode_ ? pending_.code : firstCode_);
            ++pos_;
            return true;
        }
        const uint8_t* src = out_ + start_[pending_.code];
        if (length + 8 <= space) {
            // Eight bytes at a time; the string's place ends before `dst`, or at least eight
            // bytes before it, so every byte read is final before it is read. A repeat string
            // ends with its own first pixel, which its place does not yet hold.
            size_t i = 0;
            for (; i < length; i += 8)
                std::memcpy(dst + i, src + i, 8);
            written_ = std::max(written_, pos_ + i);
            if (pending_.repeat)
                dst[length - 1] = *src;
            pos_ += length;
            return true;
        }
        const size_t n = std::min(length, space);
        for (size_t i = 0; i < n; ++i)
            dst[i] = pending_.repeat && i == length - 1 ? src[0] : src[i];
        pos_ += n;
        return n == length;
    }

    struct Pending {
        int code;      // -1 for a string on the stack
        size_t length; // of a code's string
        bool repeat;   // the last string and its own first pixel
    };

    CodeReader reader_;
    const int codeSize_;
    const int clearCode_;
    const int endCode_;
    int codeWidth_ = 0;
    int limit_ = 0;
    int nextFree_ = 0;
    int firstCode_ = 0;
    int oldCode_ = 0;
    int sp_ = 0;
    bool unwound_ = false;
    Pending pending_{-1, 0, false};
    uint8_t* out_ = nullptr;
    size_t total_ = 0;
    size_t pos_ = 0;
    size_t lastStart_ = 0;
    size_t written_ = 0; // end of the bytes written, which may lie past pos_
    uint16_t prefix_[MaxCodes];
    uint16_t suffix_[MaxCodes];
    uint16_t firstOf_[MaxCodes];
    uint16_t length_[MaxCodes];
    uint32_t start_[MaxCodes];
    uint16_t stack_[StackSize];
};

} // namespace

void GIFDecode(ByteSource& source, uint8_t* pixels, int width, int height, bool interlaced,
               const std::function<void(const char*)>& warn) {
    uint8_t codeSize;
    if (!source.readByte(codeSize))
        return;
    if (codeSize > 11)
        throw GIFException(GIFText::UnsupportedCodeSize);
    const size_t total = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    auto decoder = std::make_unique<LzwDecoder>(source, warn, codeSize);
    if (!interlaced) {
        decoder->Run(pixels, total);
        return;
    }
    // Decoded in stream order, then each row to its place, also the rows decoded before an
    // error.
    std::vector<uint8_t> stream(total);
    auto placeRows = [&] {
        const std::vector<int> rows = GIFInterlaceRows(total ? height : 0);
        for (size_t i = 0; i < rows.size(); ++i)
            std::memcpy(pixels + size_t(rows[i]) * size_t(width), stream.data() + i * size_t(width),
                        size_t(width));
    };
    try {
        decoder->Run(stream.data(), total);
    } catch (...) {
        placeRows();
        throw;
    }
    placeRows();
}

} // namespace kapturix::files
