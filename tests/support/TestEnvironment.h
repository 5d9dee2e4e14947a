// A private home for one test case: HOME, XDG folders and TMPDIR under a fresh folder.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kapturix::test {

/// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR (0700) and TMPDIR at
/// folders below a new temporary folder for its lifetime; restores the previous values
/// and removes the folder afterwards.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home"; }
    std::string configHome() const { return root_ + "/config"; }
    std::string dataHome() const { return root_ + "/data"; }
    std::string runtimeDir() const { return root_ + "/runtime"; }
    std::string tmpDir() const { return root_ + "/tmp"; }

    /// Sets the variable `name` for the environment's lifetime; the old value comes back after.
    void set(const char* name, const std::string& value);

private:
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

/// Reads a whole file; an empty optional when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);
/// Writes a whole file, creating its parent folders; false on failure.
bool writeFile(const std::string& path, const std::string& content);

} // namespace kapturix::test
