// Per-user instance lock on flock(2).
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kapturix {
namespace {

// Takes a per-user lock by choosing a private run-time folder, opening a lock file in it and
// holding a non-blocking flock on the descriptor until destruction. A failure at any of these
// steps leaves fd_ at -1, which acquired() reports as not held.
bool isPrivateFolderOfOurs(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

} // namespace

std::string userRuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && isPrivateFolderOfOurs(runtime))
        return runtime;
    std::string dir = temporaryFolder() + "/kapturix-" + std::to_string(geteuid());
    // A folder that already exists is accepted here because the check below still rejects a link,
    // another owner or any group or other permission bit: 0750 & 077 leaves 050.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolderOfOurs(dir) ? dir : std::string();
}

SingleInstance::SingleInstance(const std::string& name) {
    const std::string dir = userRuntimeDir();
    if (dir.empty())
        return;
    path_ = dir + "/" + name + ".lock";
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        close(fd_); // closing releases the flock
}

} // namespace kapturix
