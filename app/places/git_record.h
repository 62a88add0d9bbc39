#pragma once

#include <cstdint>
#include <filesystem>
#include <map>

#include "app/places/git.h"

namespace quillon::app::places {

// Git status as the window knows it (app/places/git_status.h): the state of the active
// tab's folder and the number of its newest read; whether inactive tabs' folders lie
// inside a working copy (entries are only added).
struct GitRecord {
    GitState state;
    std::uint64_t generation = 0;
    std::map<std::filesystem::path, bool> pill_cache;
    // Whether listed folders directly hold a ".git" (false also while being checked), by
    // full path; emptied when the pane shows another folder.
    std::map<std::filesystem::path, bool> repository_folders;
};

}  // namespace quillon::app::places
