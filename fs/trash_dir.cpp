/*
 * Builds the path from the environment and the given home without touching the disk; an unset,
 * empty or relative XDG_DATA_HOME is ignored.
 */
#include "fs/trash_dir.h"

#include <cstdlib>
#include <string_view>

namespace quillon::fs {

std::filesystem::path trash_files_dir(const std::filesystem::path& home) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && std::string_view(data_home).starts_with('/'))
        return std::filesystem::path(data_home) / "Trash" / "files";
    return home / ".local/share" / "Trash" / "files";
}

}  // namespace quillon::fs
