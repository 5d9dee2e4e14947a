// Writing a file so that its name only ever holds a complete file: a temporary file of a name
// of its own in the same folder, renamed over the target when complete.
#pragma once

#include "files/ByteSource.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace kapturix::files {

/// Why a file could not be written: what() says which file and the system's reason
/// ("Cannot create file /p/Bild.gif: Permission denied").
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const std::string& what, std::string target, int errorNumber);

    const std::string& target() const { return target_; }
    /// The errno of the failure; 0 when the system named none.
    int errorNumber() const { return errorNumber_; }
    /// The system's text for errorNumber() ("No space left on device").
    std::string reason() const;

private:
    std::string target_;
    int errorNumber_;
};

/// A byte sink whose bytes become the file `target` only on commit(). Until then they go to a
/// new temporary file beside the target, of a name no other writer uses (created exclusively,
/// so nothing planted there is followed or overwritten, and two processes writing the same
/// target at once never share one); a sink destroyed without commit() removes it again and
/// leaves the target as it was. commit() replaces the target in one rename, also when the
/// target is a symbolic link (the link is replaced, its target untouched): of writers that
/// commit at the same time, the last rename wins with its whole file.
///
/// The finished file gets `mode` when given, else the mode of the regular file it replaces,
/// else what an ordinary create gives (0666 less the process's umask, applied by the system;
/// the umask is never changed, so other threads' creates are not disturbed).
class AtomicFileSink : public ByteSink {
public:
    /// Throws FileWriteError("Cannot create file <target>: <reason>") when the folder is
    /// missing or not writable.
    explicit AtomicFileSink(const std::string& target, std::optional<mode_t> mode = std::nullopt);
    ~AtomicFileSink() override;
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    /// Throws FileWriteError("Stream write error: <reason>") when the bytes cannot be
    /// written (a full disk, among others).
    void write(const void* bytes, size_t count) override;
    /// Flushes the bytes to the disk, renames the temporary file to the target and makes the
    /// rename durable. Throws FileWriteError on failure; the target is then unchanged.
    void commit();

    const std::string& target() const { return target_; }

private:
    void discard();

    std::string target_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

} // namespace kapturix::files
