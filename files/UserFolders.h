// The user's well-known folders, as the desktop's user-dirs.dirs names them.
#pragma once

#include <string>

namespace kapturix::files {

/// The folder that `key` (such as "XDG_PICTURES_DIR") names in the text of a user-dirs.dirs
/// file, read as xdg-user-dir reads it: a line KEY="$HOME/Bilder" or KEY="/absolute/path",
/// "$HOME" replaced by `home`; the last such line counts. Empty when the key is missing, the
/// value is neither absolute nor under $HOME, or it names the home folder itself (the
/// desktop's way of saying the folder is not wanted).
std::string userDirFromConfig(const std::string& config, const std::string& key,
                              const std::string& home);

/// The user's pictures folder: XDG_PICTURES_DIR of
/// ${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs when that folder exists, else the home
/// folder; empty when there is no home folder either. Ends with "/".
std::string picturesFolder();

} // namespace kapturix::files
