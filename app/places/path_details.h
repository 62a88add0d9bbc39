#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/entry.h"

namespace quillon::app::places {

// What the workspace view shows of one item beside its row.
struct PathDetails {
    std::optional<std::uint64_t> size;  // files that could be examined only
    std::filesystem::path path;         // as given
    std::string name;
    std::filesystem::path parent;  // empty when the path ends in no name
    std::string parent_label;      // the parent as users see it ("~/…")
    std::string parent_name;
    std::optional<FileTime> modified;
    bool is_dir = false;   // links followed
    bool missing = false;  // neither the item nor the link itself can be examined

    friend bool operator==(const PathDetails&, const PathDetails&) = default;
};

}  // namespace quillon::app::places
