#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/grouping.h"
#include "fs/icons.h"

// One workspace, for the records and undo steps that hold one; the list, its edits and
// its place in state.toml are workspaces.h.
namespace quillon::app::places {

// A workspace holds at most this many items.
inline constexpr std::size_t kMaxWorkspaceItems = 500;

struct Workspace {
    std::uint64_t id = 0;
    std::string name;                            // trimmed, never empty
    std::vector<std::filesystem::path> items{};  // absolute, no two the same path, in the order added
    TagColor color = TagColor::none;             // none: the default look
    std::optional<fs::Icon> icon{};              // one of kWorkspaceIcons; none: the default look
    std::optional<std::uint64_t> opened{};       // seconds since the epoch of the last opening

    bool operator==(const Workspace&) const = default;
};

}  // namespace quillon::app::places
