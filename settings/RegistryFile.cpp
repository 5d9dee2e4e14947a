// The settings store in one REGEDIT4 file, replaced atomically on every write.
#include "settings/RegistryFile.h"

#include "files/AtomicFile.h"
#include "settings/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kapturix::settings {
namespace {

constexpr const char* kRootPrefix = "HKEY_CURRENT_USER\\";

std::string fullPath(const std::string& path) {
    return kRootPrefix + path;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome readWholeFile(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    out.clear();
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        out.reserve(size_t(info.st_size)); // one allocation for the usual file that stays put
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return ReadOutcome::Failed;
        }
        if (n == 0)
            break;
        out.append(buffer, size_t(n));
    }
    close(fd);
    return ReadOutcome::Read;
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

/// Renames `from` to `to` unless `to` exists.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing name as well.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

/// Keeps an unreadable settings file for the user under the first free ".broken" name.
bool moveAside(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        const std::string target = path + ".broken" + (n ? "." + std::to_string(n) : "");
        if (renameWithoutReplacing(path, target)) {
            syncFolder(folderOf(path));
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

RegistryFile::RegistryFile(std::string path) : path_(std::move(path)) {}

std::string RegistryFile::defaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') // relative values are to be ignored
        return std::string(config) + "/kapturix";
    if (const std::string home = homeFolder(); !home.empty())
        return home + "/.config/kapturix";
    return {};
}

std::string RegistryFile::defaultPath() {
    const std::string folder = defaultFolder();
    return folder.empty() ? std::string() : folder + "/user.reg";
}

bool RegistryFile::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

std::optional<RegistryFile::FileIdentity> RegistryFile::identityOnDisk() const {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                        int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool RegistryFile::load() {
    if (path_.empty()) {
        forget();
        return false;
    }
    // The document in memory is the file's as long as the file is the one read or written
    // last: a load then costs no parse, and a save parses nothing before it writes.
    const std::optional<FileIdentity> onDisk = identityOnDisk();
    if (onDisk && known_ && *onDisk == *known_)
        return true;
    forget();
    std::string text;
    switch (readWholeFile(path_, text)) {
    case ReadOutcome::Missing:
        return true;
    case ReadOutcome::Failed:
        lastFailure_ = path_ + ": " + std::strerror(errno);
        return false;
    case ReadOutcome::Read:
        break;
    }
    ++parses_;
    if (auto parsed = parseRegEdit4(text)) {
        document_ = std::move(*parsed);
        known_ = onDisk;
        return true;
    }
    if (moveAside(path_))
        return true;
    lastFailure_ = path_ + ": " + std::strerror(errno);
    return false;
}

void RegistryFile::forget() {
    document_ = RegistryDocument{};
    known_.reset();
}

bool RegistryFile::store() {
    known_.reset(); // the document is ahead of the file until the file is replaced
    if (path_.empty()) {
        lastFailure_ =
            "kein Ordner für die Einstellungen: weder XDG_CONFIG_HOME noch HOME ist gesetzt";
        return false;
    }
    const std::string folder = folderOf(path_);
    if (!ensurePrivateFolder(folder)) {
        lastFailure_ = folder + ": " + std::strerror(errno);
        return false;
    }
    try {
        files::AtomicFileSink file(path_, 0600);
        const std::string text = serialiseRegEdit4(document_);
        file.write(text.data(), text.size());
        file.commit();
    } catch (const files::FileWriteError& error) {
        lastFailure_ = path_ + ": " + error.reason();
        return false;
    }
    known_ = identityOnDisk();
    return true;
}

bool RegistryFile::keyExists(const std::string& path) {
    return load() && document_.exists(fullPath(path));
}

bool RegistryFile::openKey(const std::string& path, bool create) {
    openPath_.clear();
    dirty_ = false;
    if (!load())
        return false;
    const std::string full = fullPath(path);
    if (!document_.exists(full)) {
        if (!create)
            return false;
        dirty_ = true;
        known_.reset();
    }
    document_.findOrAdd(full);
    openPath_ = full;
    return true;
}

const RegistryValue* RegistryFile::openValue(const std::string& name) const {
    const RegistryKey* key = openPath_.empty() ? nullptr : document_.find(openPath_);
    return key ? key->find(name) : nullptr;
}

void RegistryFile::setOpenValue(RegistryValue value) {
    RegistryKey* key = openPath_.empty() ? nullptr : document_.find(openPath_);
    if (!key)
        return;
    key->set(std::move(value));
    dirty_ = true;
    known_.reset(); // the document now differs from the file
}

ReadResult RegistryFile::readFlag(const std::string& name, bool& value) {
    int32_t number = 0;
    const ReadResult result = readNumber(name, number);
    if (result == ReadResult::Ok)
        value = number != 0;
    return result;
}

ReadResult RegistryFile::readNumber(const std::string& name, int32_t& value) {
    const RegistryValue* stored = openValue(name);
    if (!stored)
        return ReadResult::Missing;
    if (stored->type != RegistryValue::Type::Dword)
        return ReadResult::WrongType;
    value = int32_t(stored->dword);
    return ReadResult::Ok;
}

ReadResult RegistryFile::readText(const std::string& name, std::string& value) {
    const RegistryValue* stored = openValue(name);
    if (!stored)
        return ReadResult::Missing;
    if (stored->type != RegistryValue::Type::String)
        return ReadResult::WrongType;
    value = stored->data;
    return ReadResult::Ok;
}

void RegistryFile::writeFlag(const std::string& name, bool value) {
    writeNumber(name, value ? 1 : 0);
}

void RegistryFile::writeNumber(const std::string& name, int32_t value) {
    setOpenValue({name, RegistryValue::Type::Dword, uint32_t(value), {}});
}

void RegistryFile::writeText(const std::string& name, const std::string& value) {
    // A string value ends at its first zero byte.
    setOpenValue({name, RegistryValue::Type::String, 0, value.substr(0, value.find('\0'))});
}

bool RegistryFile::closeKey() {
    const bool stored = openPath_.empty() || !dirty_ || store();
    openPath_.clear();
    dirty_ = false;
    return stored;
}

bool RegistryFile::deleteKey(const std::string& path) {
    if (!load())
        return false;
    // Writes to a key left open go nowhere afterwards, as with a deleted registry key.
    if (document_.erase(fullPath(path)) == 0)
        return false;
    known_.reset();
    return store();
}

} // namespace kapturix::settings
