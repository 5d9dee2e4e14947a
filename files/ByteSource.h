// Bounded byte source and byte sinks through which the picture codecs read and write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace kapturix::files {

/// A read-only view of bytes with a position that never leaves [0, size]. Reads past the end
/// deliver fewer bytes (or none) instead of touching memory beyond the data, so the same
/// codec code reads files, memory and fuzz input safely. The bytes are not owned.
class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    explicit ByteSource(const std::vector<uint8_t>& bytes)
        : ByteSource(bytes.data(), bytes.size()) {}

    size_t size() const { return size_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

    /// Moves to `position`, clamped to the end.
    void seek(size_t position) { pos_ = position < size_ ? position : size_; }
    /// Moves back by `count` bytes, stopping at the start.
    void stepBack(size_t count = 1) { pos_ = count < pos_ ? pos_ - count : 0; }
    /// Moves forward by up to `count` bytes; returns how many were skipped.
    size_t skip(size_t count) {
        size_t n = count < remaining() ? count : remaining();
        pos_ += n;
        return n;
    }

    /// Reads one byte; false at the end.
    bool readByte(uint8_t& value) {
        if (pos_ >= size_)
            return false;
        value = data_[pos_++];
        return true;
    }
    /// The next byte without consuming it, or -1 at the end.
    int peek() const { return pos_ < size_ ? data_[pos_] : -1; }
    /// Copies up to `count` bytes into `target`; returns how many were copied.
    size_t read(void* target, size_t count) {
        size_t n = count < remaining() ? count : remaining();
        if (n)
            std::copy(data_ + pos_, data_ + pos_ + n, static_cast<uint8_t*>(target));
        pos_ += n;
        return n;
    }
    /// The unread bytes, valid for `remaining()` bytes.
    const uint8_t* current() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

/// Where an encoder writes its bytes. A sink that cannot take every byte throws
/// std::runtime_error("Stream write error").
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const void* bytes, size_t count) = 0;
    void writeByte(uint8_t value) { write(&value, 1); }
    /// A 16-bit value, least significant byte first.
    void writeWord(uint16_t value) {
        const uint8_t bytes[2] = {uint8_t(value & 0xFF), uint8_t(value >> 8)};
        write(bytes, 2);
    }
};

/// Collects the written bytes in memory.
class VectorByteSink : public ByteSink {
public:
    void write(const void* bytes, size_t count) override {
        const auto* p = static_cast<const uint8_t*>(bytes);
        bytes_.insert(bytes_.end(), p, p + count);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

/// Writes into a file that it creates or truncates; the file is closed when the sink goes,
/// also after a failure (what was written stays on disk).
class FileByteSink : public ByteSink {
public:
    /// Throws std::runtime_error("Cannot create file <name>") when the file cannot be created.
    explicit FileByteSink(const std::string& name) : file_(std::fopen(name.c_str(), "wb")) {
        if (!file_)
            throw std::runtime_error("Cannot create file " + name);
    }
    ~FileByteSink() override {
        if (file_)
            std::fclose(file_);
    }
    FileByteSink(const FileByteSink&) = delete;
    FileByteSink& operator=(const FileByteSink&) = delete;

    void write(const void* bytes, size_t count) override {
        if (count && std::fwrite(bytes, 1, count, file_) != count)
            throw std::runtime_error("Stream write error");
    }
    /// Flushes and closes; throws "Stream write error" when the last bytes cannot be written.
    void close() {
        FILE* f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0)
            throw std::runtime_error("Stream write error");
    }

private:
    FILE* file_;
};

/// Reads a whole file into memory. Throws std::runtime_error("Cannot open file <name>") when
/// it cannot be opened and "Stream read error" when it cannot be read to its end.
inline std::vector<uint8_t> readWholeFile(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        throw std::runtime_error("Cannot open file " + name);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        throw std::runtime_error("Stream read error");
    return bytes;
}

} // namespace kapturix::files
