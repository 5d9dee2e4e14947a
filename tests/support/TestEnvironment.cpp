// Per-test private folders.
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace kapturix::test {

// The folders are made before set() points the variables at them, and set() keeps the earlier
// values for the destructor.
TestEnvironment::TestEnvironment() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kapturix-test-XXXXXX";
    // mkdtemp fills in the six X's in place, so pattern names the real folder only after success.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a test folder under " + pattern);
    root_ = pattern;
    for (const auto& dir : {home(), configHome(), dataHome(), runtimeDir(), tmpDir()})
        fs::create_directories(dir);
    // Set explicitly because the mode create_directories gives depends on the umask.
    chmod(runtimeDir().c_str(), 0700);
    set("HOME", home());
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_RUNTIME_DIR", runtimeDir());
    set("TMPDIR", tmpDir());
}

TestEnvironment::~TestEnvironment() {
    // An empty optional marks a variable that was unset before, which differs from one set to "".
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

void TestEnvironment::set(const char* name, const std::string& value) {
    // Only the first call for a name saves, so setting HOME twice still restores the original.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name, value.c_str(), 1);
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    // An empty file sets failbit on out, yet str() still gives "", not an empty optional.
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::error_code ec;
    // The error is dropped because a missing folder makes the open below fail, which returns
    // false.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return bool(out);
}

} // namespace kapturix::test
