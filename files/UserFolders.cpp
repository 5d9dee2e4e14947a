// The user's well-known folders, as the desktop's user-dirs.dirs names them.
#include "files/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kapturix::files {
namespace {

// Finds the user's pictures folder from the desktop's configuration and falls back to the home
// folder. The configuration text is read whole, searched line by line for the key, and its value
// resolved against the home folder. An empty string means "not found" throughout, and the helpers
// pass it on unchanged. The final path is returned with a trailing slash, and only if the folder
// exists.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string withoutTrailingSlashes(std::string path) {
    // The length test keeps the root folder "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string withSlash(std::string folder) {
    // An empty name stays empty; a slash would turn it into the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// A file that cannot be opened gives empty text, in which no key is found.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a line KEY="...", the shell's backslash escapes undone; false when the line
// does not set the key.
bool valueOfLine(const std::string& line, const std::string& key, std::string& value) {
    std::string::size_type at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return false;
    at += key.size();
    // The equals sign must follow directly, so a longer name that starts with the key does not
    // match.
    if (at >= line.size() || line[at] != '=')
        return false;
    ++at;
    if (at >= line.size() || line[at] != '"')
        return false;
    value.clear();
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        value += line[at];
    }
    return at < line.size(); // the closing quote
}

} // namespace

std::string userDirFromConfig(const std::string& config, const std::string& key,
                              const std::string& home) {
    std::istringstream lines(config);
    std::string line, value, found;
    bool seen = false;
    while (std::getline(lines, line)) {
        if (valueOfLine(line, key, value)) {
            // A refused line may leave value half filled, so only accepted ones are kept; the last
            // one wins.
            found = value;
            seen = true;
        }
    }
    if (!seen)
        return {};
    // With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures". "$HOMES" fails the test
    // and is refused below as not absolute.
    if (found.rfind("$HOME", 0) == 0 && (found.size() == 5 || found[5] == '/')) {
        if (home.empty())
            return {};
        found = home + found.substr(5);
    } else if (found.empty() || found.front() != '/') {
        return {};
    }
    found = withoutTrailingSlashes(found);
    // A folder equal to home, such as "$HOME/", counts as not set.
    if (found == withoutTrailingSlashes(home))
        return {};
    return found;
}

std::string picturesFolder() {
    const std::string home = homeFolder();
    std::string config;
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && *configHome)
        config = configHome;
    else if (!home.empty())
        config = home + "/.config";
    if (!config.empty()) {
        const std::string pictures =
            userDirFromConfig(readText(config + "/user-dirs.dirs"), "XDG_PICTURES_DIR", home);
        if (isFolder(pictures))
            return withSlash(pictures);
    }
    return isFolder(home) ? withSlash(home) : std::string();
}

} // namespace kapturix::files
