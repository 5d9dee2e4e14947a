// Creation of the user's private folders.
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace kapturix::platform {

bool ensurePrivateFolder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // An error here needs no check of its own: if a parent folder is still missing, the mkdir
    // below fails and the result is false.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    // A slash at position 0 is kept, since cutting before it would leave an empty path: "/a" gives
    // "/", "/a/b" gives "/a".
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

} // namespace kapturix::platform
