// Writing a file so that its name only ever holds a complete file.
#include "files/AtomicFile.h"

#include "files/FileNames.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kapturix::files {

namespace {

/// The mode the finished file gets: that of the regular file it replaces, else what an
/// ordinary create would give (0666 less the process's umask).
mode_t targetFileMode(const std::string& target) {
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFileSink::AtomicFileSink(const std::string& target) : target_(target) {
    std::string pattern =
        fileFolder(target) + "." + fileBaseName(target) + fileExtension(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data()); // O_EXCL: never opens what someone planted
    if (fd < 0)
        throw std::runtime_error("Cannot create file " + target);
    temporary_ = name.data();
    fchmod(fd, targetFileMode(target)); // mkstemp makes it 0600
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(temporary_.c_str());
        throw std::runtime_error("Cannot create file " + target);
    }
}

AtomicFileSink::~AtomicFileSink() {
    discard();
}

void AtomicFileSink::write(const void* bytes, size_t count) {
    if (!file_ || (count && std::fwrite(bytes, 1, count, file_) != count))
        throw std::runtime_error("Stream write error");
}

void AtomicFileSink::commit() {
    if (!file_)
        throw std::runtime_error("Stream write error");
    const bool written = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        discard();
        throw std::runtime_error("Stream write error");
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        discard();
        throw std::runtime_error("Cannot create file " + target_);
    }
    temporary_.clear();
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
