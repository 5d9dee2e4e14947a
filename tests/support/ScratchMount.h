// Small tmpfs mounts for tests of full disks and read-only folders (needs root).
#pragma once

#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kapturix::test {

/// Mounts a tmpfs of `options` (e.g. "size=64k", or "ro") on a new folder `path` for its
/// lifetime. mounted() is false where the process may not mount (not root): callers skip.
class ScratchMount {
public:
    ScratchMount(const std::string& path, const std::string& options) : path_(path) {
        mkdir(path.c_str(), 0755);
        const unsigned long flags = options == "ro" ? MS_RDONLY : 0;
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", flags,
                         options == "ro" ? nullptr : options.c_str()) == 0;
    }
    ~ScratchMount() {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
        rmdir(path_.c_str());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace kapturix::test
