#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/info_facts.h"
#include "core/entry.h"

namespace quillon::uikit {
struct Image;
}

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

// One info field of a peeked file: `key` names its label in the catalogue's [edit_info]
// section ("title", "artist", "date_taken", ...).
struct PeekMetadataEntry {
    std::string key;
    std::string value;
    bool operator==(const PeekMetadataEntry&) const = default;
};

// A picture's own size in pixels, before any scaling.
struct PeekPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PeekPixels&) const = default;
};

// An item that is not a folder, as the file peek shows it: its facts, its info fields in
// the order the loader found them, and for pictures a decoded thumbnail and the size.
struct PeekFacts {
    browse::InfoFacts info;
    std::vector<PeekMetadataEntry> metadata;
    std::shared_ptr<const uikit::Image> thumbnail;  // none: the kind tile stands in
    std::optional<PeekPixels> pixels;
};

}  // namespace quillon::app
