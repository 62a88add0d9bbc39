#include "app/places/tag_cache.h"

#include <algorithm>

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

}  // namespace quillon::app::places
