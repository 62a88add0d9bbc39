#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/entry.h"

// What the quick view shows of an item, as its loader fills it and its cards read it.
namespace quillon::app {

// How many of a folder's children its card lists.
inline constexpr std::size_t kPeekChildLimit = 5;

// One child of a peeked folder.
struct PeekChild {
    std::string name;  // the file name's bytes, as stored
    bool is_file = false;
    bool operator==(const PeekChild&) const = default;
};

// How far the size of a peeked folder's contents is known.
enum class PeekSizeState : std::uint8_t {
    exact = 0,
    at_least = 1,  // still counting: the size is a lower bound
    pending = 2,   // not counted yet
};

// A folder shown in the quick view. The loader starts with the size pending and refines
// size and state while the same folder is shown; a folder that cannot be listed has no
// children and a total of 0.
struct FolderPeek {
    std::vector<PeekChild> children;   // the first entries, folders first, at most kPeekChildLimit
    std::uint64_t total = 0;           // how many entries the folder holds
    std::optional<FileTime> modified;  // none when it could not be read
    std::uint64_t size = 0;            // bytes of the contents, as far as known
    PeekSizeState size_state = PeekSizeState::pending;
    bool operator==(const FolderPeek&) const = default;
};

}  // namespace quillon::app
