// The user's private folders: the settings folder and the folder for temporary files.
#include "settings/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace kapturix::settings {

namespace {

std::string environmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

/// True when `folder` is a real directory (not a link) of this user that no one else may
/// enter or change.
bool isPrivateFolder(const std::string& folder) {
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace

std::string privateTemporaryFolder() {
    std::string folder;
    const std::string runtime = environmentFolder("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        folder = runtime + "/kapturix";
    } else {
        std::string temporary = environmentFolder("TMPDIR");
        if (temporary.empty())
            temporary = "/tmp";
        folder = temporary + "/kapturix-" + std::to_string(geteuid());
    }
    // A folder someone else made first under a shared temporary folder is not ours.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Der Ordner " + folder + " kann nicht angelegt werden");
    if (!isPrivateFolder(folder))
        throw std::runtime_error("Der Ordner " + folder + " gehört nicht allein diesem Benutzer");
    return folder + "/";
}

bool ensurePrivateFolder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

} // namespace kapturix::settings
