#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/grouping.h"
#include "fs/icons.h"

// Workspaces: named collections of items from anywhere, kept in state.toml.
namespace quillon::app::places {

struct Workspace {
    std::uint64_t id = 0;
    std::string name;
    std::vector<std::filesystem::path> items;  // absolute, without repeats
    std::optional<TagColor> color;
    std::optional<fs::Icon> icon;
    std::int64_t opened = 0;  // when it was last opened

    bool operator==(const Workspace&) const = default;
};

// The workspaces of the window and the id the next new one gets (above every id listed).
struct WorkspaceList {
    std::vector<Workspace> list;
    std::uint64_t next_id = 0;

    bool operator==(const WorkspaceList&) const = default;
};

}  // namespace quillon::app::places
