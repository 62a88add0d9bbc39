#include "app/places/tag_cache.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/path.h"
#include "core/utf8.h"
#include "fs/path_key.h"

namespace quillon::app::places {

namespace stdfs = std::filesystem;

stdfs::path tag_cache_key(const stdfs::path& path) {
    return stdfs::path(fs::path_key(path.native()));
}

const std::vector<ItemTag>& cached_tags(const TagCache& cache, const stdfs::path& path) {
    static const std::vector<ItemTag> kNone;
    const auto found = cache.by_path.find(tag_cache_key(path));
    return found == cache.by_path.end() ? kNone : found->second;
}

std::vector<ItemTag> shown_tags(std::span<const ItemTag> tags) {
    std::vector<ItemTag> out;
    out.reserve(tags.size());
    for (const ItemTag& tag : tags) {
        std::string name = lossy_utf8(tag.name);
        if (std::ranges::find(out, name, &ItemTag::name) == out.end()) out.push_back({std::move(name), tag.color});
    }
    return out;
}

void set_cached_tags(TagCache& cache, const stdfs::path& path, std::span<const ItemTag> tags) {
    const stdfs::path key = tag_cache_key(path);
    std::vector<ItemTag> list = shown_tags(tags);
    for (auto& [name, paths] : cache.by_tag)
        if (std::ranges::find(list, name, &ItemTag::name) == list.end()) paths.erase(key);
    for (const ItemTag& tag : list) cache.by_tag[tag.name].insert(key);
    cache.pending.erase(key);
    cache.by_path.insert_or_assign(key, std::move(list));
}

void follow_moved_tags(TagCache& cache, std::span<const std::pair<stdfs::path, stdfs::path>> moves) {
    std::vector<std::pair<std::string, std::string>> keys;  // (old key, new key)
    for (const auto& [from, to] : moves)
        if (std::string old_key = fs::path_key(from.native()), new_key = fs::path_key(to.native()); old_key != new_key)
            keys.emplace_back(std::move(old_key), std::move(new_key));
    if (keys.empty()) return;
    // Keys are written one way (fs::path_key), so a key inside another begins with it.
    const auto within = [](std::string_view key, std::string_view folder) { return path_within(key, folder); };
    // The key a cached key has after the moves; none when no moved item holds it.
    const auto moved = [&](const stdfs::path& key) -> std::optional<stdfs::path> {
        for (const auto& [old_key, new_key] : keys)
            if (within(key.native(), old_key)) return stdfs::path(new_key + key.native().substr(old_key.size()));
        return std::nullopt;
    };
    const auto replaced = [&](const stdfs::path& key) {
        return std::ranges::any_of(keys, [&](const auto& pair) { return within(key.native(), pair.second); });
    };

    // What the moved items had, taken out first, so that a swap reads both before either
    // is written.
    std::vector<std::pair<stdfs::path, std::vector<ItemTag>>> lists;
    for (auto it = cache.by_path.begin(); it != cache.by_path.end();) {
        if (std::optional<stdfs::path> to = moved(it->first)) {
            lists.emplace_back(std::move(*to), std::move(it->second));
            it = cache.by_path.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::pair<std::string, stdfs::path>> carried;  // (tag, new key)
    for (auto& [name, paths] : cache.by_tag)
        for (auto it = paths.begin(); it != paths.end();) {
            if (std::optional<stdfs::path> to = moved(*it)) {
                carried.emplace_back(name, std::move(*to));
                it = paths.erase(it);
            } else {
                ++it;
            }
        }
    std::erase_if(cache.pending, [&](const stdfs::path& key) { return moved(key).has_value(); });

    // The items the moved ones replaced are gone, and what was known of them with them.
    std::erase_if(cache.by_path, [&](const auto& entry) { return replaced(entry.first); });
    for (auto& [name, paths] : cache.by_tag) std::erase_if(paths, replaced);
    std::erase_if(cache.pending, replaced);

    for (auto& [name, key] : carried) cache.by_tag[name].insert(std::move(key));
    for (const auto& [key, list] : lists) set_cached_tags(cache, key, list);
}

}  // namespace quillon::app::places
