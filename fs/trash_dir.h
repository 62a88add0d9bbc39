#pragma once

#include <filesystem>

namespace quillon::fs {

// The user's home trash "files" folder: $XDG_DATA_HOME/Trash/files when that variable
// holds an absolute path, else <home>/.local/share/Trash/files.
std::filesystem::path trash_files_dir(const std::filesystem::path& home);

}  // namespace quillon::fs
