// Writing a file so that its name only ever holds a complete file.
#include "files/AtomicFile.h"

#include "files/FileNames.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kapturix::files {

namespace {

/// The mode of the regular file `target` replaces; nothing when there is none.
std::optional<mode_t> replacedFileMode(const std::string& target) {
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    return std::nullopt;
}

/// Six letters or digits no other writer is likely to pick at the same moment.
std::string randomSuffix() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // Without the kernel's randomness the clock and the process tell writers apart; a
        // clash is caught by O_EXCL and retried.
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t seed =
            uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^ (uint64_t(getpid()) << 40);
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            b = uint8_t(seed >> 56);
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes)
        suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

/// Creates a new file beside `target` under a name of its own; its descriptor, or -1 with
/// errno set.
int createTemporary(const std::string& target, mode_t mode, std::string& name) {
    const std::string stem =
        fileFolder(target) + "." + fileBaseName(target) + fileExtension(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + randomSuffix();
        const int fd =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolderOf(const std::string& target) {
    const std::string folder = fileFolder(target);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string withReason(const std::string& what, int errorNumber) {
    return errorNumber ? what + ": " + std::strerror(errorNumber) : what;
}

} // namespace

FileWriteError::FileWriteError(const std::string& what, std::string target, int errorNumber)
    : std::runtime_error(withReason(what, errorNumber)), target_(std::move(target)),
      errorNumber_(errorNumber) {}

std::string FileWriteError::reason() const {
    return errorNumber_ ? std::strerror(errorNumber_) : "";
}

AtomicFileSink::AtomicFileSink(const std::string& target, std::optional<mode_t> mode)
    : target_(target) {
    const std::optional<mode_t> kept = mode ? mode : replacedFileMode(target);
    // Without a mode to keep, 0666 lets the system take the umask off, as any create does.
    const int fd = createTemporary(target, kept.value_or(0666), temporary_);
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        throw FileWriteError("Cannot create file " + target, target, error);
    }
    if (kept)
        fchmod(fd, *kept); // exactly the kept mode, whatever the umask takes off a create
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        close(fd);
        unlink(temporary_.c_str());
        temporary_.clear();
        throw FileWriteError("Cannot create file " + target, target, error);
    }
}

AtomicFileSink::~AtomicFileSink() {
    discard();
}

void AtomicFileSink::write(const void* bytes, size_t count) {
    if (!file_)
        throw FileWriteError("Stream write error", target_, 0);
    if (count && std::fwrite(bytes, 1, count, file_) != count)
        throw FileWriteError("Stream write error", target_, errno);
}

void AtomicFileSink::commit() {
    if (!file_)
        throw FileWriteError("Stream write error", target_, 0);
    int error = 0;
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0)
        error = errno;
    if (std::fclose(file_) != 0 && !error)
        error = errno ? errno : EIO;
    file_ = nullptr;
    if (error) {
        discard();
        throw FileWriteError("Stream write error", target_, error);
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno;
        discard();
        throw FileWriteError("Cannot create file " + target_, target_, error);
    }
    temporary_.clear();
    syncFolderOf(target_);
}

void AtomicFileSink::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace kapturix::files
