// Writing a file so that its name only ever holds a complete file: a temporary file in the
// same folder, renamed over the target when complete.
#pragma once

#include "files/ByteSource.h"

#include <cstdio>
#include <string>

namespace kapturix::files {

/// A byte sink whose bytes become the file `target` only on commit(). Until then they go to a
/// new temporary file beside the target (created exclusively, so nothing planted there is
/// followed or overwritten); a sink destroyed without commit() removes it again and leaves
/// the target as it was. commit() replaces the target in one rename, also when the target is
/// a symbolic link (the link is replaced, its target untouched).
class AtomicFileSink : public ByteSink {
public:
    /// Throws std::runtime_error("Cannot create file <target>") when the folder is missing or
    /// not writable.
    explicit AtomicFileSink(const std::string& target);
    ~AtomicFileSink() override;
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    /// Throws std::runtime_error("Stream write error") when the bytes cannot be written (a
    /// full disk, among others).
    void write(const void* bytes, size_t count) override;
    /// Flushes the bytes to the disk and renames the temporary file to the target. Throws
    /// std::runtime_error on failure; the target is then unchanged.
    void commit();

    const std::string& target() const { return target_; }

private:
    void discard();

    std::string target_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

} // namespace kapturix::files
