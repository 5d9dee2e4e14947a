// One running copy per user: a lock file that the kernel releases when the process ends.
#pragma once

#include <string>

namespace kapturix {

/// Holds the per-user instance lock named after `name` for the object's lifetime.
/// The lock is an flock on `$XDG_RUNTIME_DIR/<name>.lock` (or, without a runtime folder,
/// on a 0700 folder of the user's under the temporary folder), so a crash leaves nothing stale.
class SingleInstance {
public:
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// True when this process holds the lock; false when another copy runs already
    /// (or the lock file cannot be had at all, which is treated the same way).
    bool acquired() const { return fd_ >= 0; }
    const std::string& lockPath() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

/// The folder for the user's run-time files: `$XDG_RUNTIME_DIR` when it is set and ours,
/// else `<tmp>/kapturix-<uid>`, created 0700 and checked to belong to us.
/// Returns an empty string when no such folder can be had.
std::string userRuntimeDir();

} // namespace kapturix
