// Folders of the user's own: the settings folder and what lives in it.
#pragma once

#include <string>

namespace kapturix::settings {

/// Makes sure `folder` exists as a folder: missing parents are created as the user's umask
/// says, a missing `folder` itself with mode 0700. An existing folder is left as it is.
/// False when it cannot be had (or a file of another kind stands in its place).
bool ensurePrivateFolder(const std::string& folder);

/// The user's private folder for temporary files, made 0700 if missing: the folder
/// "kapturix" in $XDG_RUNTIME_DIR when that is set, else "kapturix-<uid>" in the temporary
/// folder ($TMPDIR or /tmp). A folder that is not a directory owned by the user with no
/// access for others is refused (std::runtime_error), never used. Ends with "/".
std::string privateTemporaryFolder();

/// The folder part of a file path ("." for a bare name, "/" for a file in the root).
std::string folderOf(const std::string& file);

} // namespace kapturix::settings
