// The instance lock on flock(2).
#include "app/SingleInstance.h"

#include "settings/PrivateFolder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kapturix {

// Finds out whether another copy already serves the display by trying for an flock on a file in
// the settings folder. The constructor derives the path, makes sure of the folder and calls take,
// whose result becomes the state. Once the lock is had, its descriptor stays open for the object's
// life, because closing it would give the lock up.
std::string instanceLockName(const std::string& name, const std::string& display) {
    std::string server = display;
    const size_t colon = server.rfind(':');
    // The dot must follow the last colon: "host.example:0.1" becomes "host.example:0", while
    // "host.example:0" keeps its dots.
    if (const size_t dot = server.rfind('.');
        colon != std::string::npos && dot != std::string::npos && dot > colon)
        server.erase(dot);
    for (char& c : server)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '-' &&
            c != '_')
            c = '_';
    return name + "-" + server + ".lock";
}

SingleInstance::SingleInstance(const std::string& folder, const std::string& name,
                               const std::string& display) {
    if (folder.empty()) {
        error_ = "no settings folder: neither XDG_CONFIG_HOME nor HOME is set";
        return;
    }
    path_ = folder + "/" + instanceLockName(name, display);
    if (!settings::ensurePrivateFolder(folder)) {
        error_ = "cannot create the settings folder " + folder + ": " + std::strerror(errno);
        return;
    }
    state_ = take();
}

SingleInstance::State SingleInstance::take() {
    // Never through a link, and never a file that someone else could open.
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = "cannot open the lock file " + path_ + ": " + std::strerror(errno);
        return State::Failed;
    }
    struct stat st {};
    // Looks at the open descriptor, not the path, so that the file examined is the file locked.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        error_ = "the lock file " + path_ + " is not a plain file of this user";
        return State::Failed;
    }
    fchmod(fd, 0600); // a copy of the file made by hand may have let others open it
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, so the reason is kept first.
        const int why = errno;
        close(fd);
        if (why == EWOULDBLOCK)
            return State::AlreadyRunning;
        error_ = "cannot lock " + path_ + ": " + std::strerror(why);
        return State::Failed;
    }
    fd_ = fd;
    return State::Acquired;
}

SingleInstance::~SingleInstance() {
    // The file stays in the folder: if it were deleted, one process could hold the old file's lock
    // and another a new file's.
    if (fd_ >= 0)
        close(fd_); // closing releases the flock
}

} // namespace kapturix
