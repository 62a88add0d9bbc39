#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "uikit/text/platform_text.h"

// An atlas that keeps tiles in memory only: the atlas of windows without a GPU (tests,
// headless runs). It counts what it built so that tests can tell hits from misses.
namespace quillon::uikit {

class MemoryAtlas final : public PlatformAtlas {
public:
    std::expected<std::optional<scene::AtlasTile>, std::string> get_or_insert_with(
        const AtlasKey& key, const AtlasTileBuilder& build) override {
        if (auto it = tiles_.find(key); it != tiles_.end()) return it->second;
        ++builds_;
        auto image = build();
        if (!image) return std::unexpected(image.error());
        std::optional<scene::AtlasTile> tile;
        if (*image) {
            scene::AtlasTile t;
            t.tile_id = ++next_id_;
            t.bounds.size = (*image)->size;
            tile = t;
            images_[key] = **image;
        }
        tiles_.emplace(key, tile);
        return tile;
    }
    void remove(const AtlasKey& key) override {
        tiles_.erase(key);
        images_.erase(key);
    }
    bool contains(const AtlasKey& key) const override { return tiles_.contains(key); }
    // The pixels a tile was built from; none for a key never built or built empty.
    const GlyphImage* image(const AtlasKey& key) const {
        auto it = images_.find(key);
        return it == images_.end() ? nullptr : &it->second;
    }

    std::size_t builds() const { return builds_; }
    std::size_t size() const { return tiles_.size(); }

private:
    std::map<AtlasKey, std::optional<scene::AtlasTile>> tiles_;
    std::map<AtlasKey, GlyphImage> images_;
    std::size_t builds_ = 0;
    std::uint32_t next_id_ = 0;
};

}  // namespace quillon::uikit
