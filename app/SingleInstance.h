// One running copy per user and X display: a lock file that the kernel releases when the process
// ends.
#pragma once

#include <string>

namespace kapturix {

/// Holds the instance lock for the object's lifetime: an flock on `<name>-<display>.lock` in
/// the user's private settings folder (the folder of the settings file). Every start of the
/// same user with the same settings finds the same lock, whichever runtime variables it has;
/// no other user can create or hold it; a crash leaves nothing stale.
class SingleInstance {
public:
    enum class State {
        Acquired,       ///< this process holds the lock
        AlreadyRunning, ///< another process holds it
        Failed,         ///< it could not be had at all; error() says why
    };

    /// Takes the lock in `folder`, which is created (mode 0700, its parents as the umask says)
    /// when missing. `display` is the X display's name as in DISPLAY.
    SingleInstance(const std::string& folder, const std::string& name, const std::string& display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return state_; }
    bool acquired() const { return state_ == State::Acquired; }
    /// What went wrong, in one line, when the state is Failed.
    const std::string& error() const { return error_; }
    const std::string& lockPath() const { return path_; }

private:
    State take();

    std::string path_;
    std::string error_;
    int fd_ = -1;
    State state_ = State::Failed;
};

/// The lock file's name for `name` on `display`: the display without its screen number
/// (":0.1" and ":0" are one X server), every character other than a letter, digit, ".", ":",
/// "-" or "_" replaced by "_", then ".lock".
std::string instanceLockName(const std::string& name, const std::string& display);

} // namespace kapturix
