#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "linux/tags.h"

// The window's memory of item tags: the lists read or written for the items it has shown,
// the items being read, and the items seen carrying each tag. Paths are keys by their
// components, so "/a/b" and "/a/b/" are one item.
namespace quillon::app::places {

using ItemTag = quillon_linux::Tag;

struct TagCache {
    // Each item's tags as shown (text), in stored order; emptied by a folder switch.
    std::map<std::filesystem::path, std::vector<ItemTag>> by_path;
    // Items whose read has started and whose result has not been stored; emptied with
    // `by_path`, so a read that finishes after a folder switch is dropped.
    std::set<std::filesystem::path> pending;
    // The items seen carrying each tag since the window opened, filled by changes and
    // undo only; a tag whose set became empty keeps its entry.
    std::map<std::string, std::set<std::filesystem::path>> by_tag;
    // The run order of the newest change reported for each item: changes run one after
    // another but may report out of order, and a late report never stores an older list
    // over a newer one.
    std::map<std::filesystem::path, std::uint64_t> change_order;
};

// The form in which the cache keys a path.
std::filesystem::path tag_cache_key(const std::filesystem::path& path);

// The item's cached tags; empty when it is not cached.
const std::vector<ItemTag>& cached_tags(const TagCache& cache, const std::filesystem::path& path);

// The tags as shown: names that are stored bytes become text (each ill-formed part
// U+FFFD), and a name equal to an earlier one as text is left out.
std::vector<ItemTag> shown_tags(std::span<const ItemTag> tags);

// Stores `tags` (stored pieces or text) as the item's list: the item leaves the set of
// every tag the list does not hold and joins the set of each one it holds, and is no
// longer pending.
void set_cached_tags(TagCache& cache, const std::filesystem::path& path, std::span<const ItemTag> tags);

// After items moved or were renamed, (old path, new path) each: what the cache holds for
// each item and everything inside it is held under the new paths, and what it held for
// the new paths (items that were replaced there) is dropped. A moved item whose list is
// known is stored again under its new path, so that its tags know where it is now. All
// moves count at once: two items that swapped names swap their entries.
void follow_moved_tags(TagCache& cache, std::span<const std::pair<std::filesystem::path, std::filesystem::path>> moves);

}  // namespace quillon::app::places
