#include "renderer/gpu/atlas.h"

#include <GLES3/gl31.h>

#include <algorithm>
#include <bit>
#include <iterator>

namespace quillon::renderer {
namespace {

// Row heights are rounded to this step so that glyphs of nearby sizes share rows.
constexpr std::int32_t shelf_step = 4;
// The first texture of a kind holds what a first screen shows (a few hundred glyphs and
// icons) and is quick to make; once it is full, the next ones are larger.
constexpr std::int32_t first_texture_side = 512;
constexpr std::int32_t smallest_texture_side = 1024;
// A GL texture starts with the packer's top rows and doubles as its tiles reach lower: a
// software rasteriser keeps every texel of a texture resident, and a window at rest fills
// only a few rows of each kind.
constexpr std::int32_t first_texture_rows = 64;

// The rows a texture of this height needs for tiles down to row `used`: one more, so that
// filtering at the lowest tile's edge reads the blank row below it as the whole texture
// would, in powers of two, so that texture coordinates over these rows are the whole
// texture's scaled exactly and sample the same texels. A height that is no power of two is
// made whole at once.
std::int32_t rows_for(std::int32_t used, std::int32_t height) {
    if (!std::has_single_bit(static_cast<std::uint32_t>(height))) return height;
    std::int32_t rows = first_texture_rows;
    while (rows <= used && rows < height) rows *= 2;
    return std::min(rows, height);
}

std::size_t kind_index(std::uint32_t kind) {
    return kind;
}

}  // namespace

AtlasTextureKind tile_kind(const uikit::AtlasKey& key) {
    if (const auto* glyph = std::get_if<uikit::RenderGlyphParams>(&key)) {
        if (glyph->is_emoji) return AtlasTextureKind::Polychrome;
        if (glyph->subpixel_rendering) return AtlasTextureKind::Subpixel;
        return AtlasTextureKind::Monochrome;
    }
    if (std::holds_alternative<uikit::SvgTileKey>(key)) return AtlasTextureKind::Monochrome;
    return AtlasTextureKind::Polychrome;
}

// Shelf packer.

std::optional<ShelfPacker::Allocation> ShelfPacker::allocate(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > width_ || height > height_) return std::nullopt;
    std::int32_t rounded = std::min(height_, (height + shelf_step - 1) / shelf_step * shelf_step);
    auto place = [&](std::size_t shelf_index, std::size_t span_index) {
        Shelf& shelf = shelves_[shelf_index];
        Span& span = shelf.free[span_index];
        Span taken{span.x, width};
        span.x += width;
        span.width -= width;
        if (span.width == 0) shelf.free.erase(shelf.free.begin() + static_cast<std::ptrdiff_t>(span_index));
        ++shelf.used;
        std::uint32_t id = next_id_++;
        placed_[id] = {shelf_index, taken};
        return Allocation{id, taken.x, shelf.y, width, shelf.height};
    };
    for (std::size_t i = 0; i < shelves_.size(); ++i) {
        if (shelves_[i].height != rounded) continue;
        for (std::size_t s = 0; s < shelves_[i].free.size(); ++s)
            if (shelves_[i].free[s].width >= width) return place(i, s);
    }
    // An emptied row of any height can take a new bucket when it is tall enough.
    for (std::size_t i = 0; i < shelves_.size(); ++i) {
        if (shelves_[i].used == 0 && shelves_[i].height >= rounded) {
            shelves_[i].free = {{0, width_}};
            return place(i, 0);
        }
    }
    std::int32_t top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    if (top + rounded > height_) return std::nullopt;
    shelves_.push_back({top, rounded, {{0, width_}}, 0});
    return place(shelves_.size() - 1, 0);
}

void ShelfPacker::deallocate(std::uint32_t id) {
    auto it = placed_.find(id);
    if (it == placed_.end()) return;
    auto [shelf_index, span] = it->second;
    placed_.erase(it);
    Shelf& shelf = shelves_[shelf_index];
    auto pos = std::lower_bound(shelf.free.begin(), shelf.free.end(), span.x,
                                [](const Span& s, std::int32_t x) { return s.x < x; });
    pos = shelf.free.insert(pos, span);
    // Merge with the neighbours.
    if (pos + 1 != shelf.free.end() && pos->x + pos->width == (pos + 1)->x) {
        pos->width += (pos + 1)->width;
        shelf.free.erase(pos + 1);
    }
    if (pos != shelf.free.begin() && (pos - 1)->x + (pos - 1)->width == pos->x) {
        (pos - 1)->width += pos->width;
        shelf.free.erase(pos);
    }
    --shelf.used;
    while (!shelves_.empty() && shelves_.back().used == 0) shelves_.pop_back();
}

// Atlas.

GlyphAtlas::GlyphAtlas(TextureFormat color_format, std::uint32_t max_texture_dimension)
    : color_format_(color_format), max_texture_dimension_(max_texture_dimension) {}

GlyphAtlas::~GlyphAtlas() = default;  // GL names die with their context

GlyphAtlas::Texture* GlyphAtlas::find(AtlasTextureId id) {
    if (id.kind >= kinds_.size()) return nullptr;
    auto& slots = kinds_[kind_index(id.kind)].slots;
    if (id.index >= slots.size() || !slots[id.index]) return nullptr;
    return &*slots[id.index];
}

const GlyphAtlas::Texture* GlyphAtlas::find(AtlasTextureId id) const {
    return const_cast<GlyphAtlas*>(this)->find(id);
}

std::expected<std::optional<AtlasTile>, std::string> GlyphAtlas::get_or_insert_with(
    const uikit::AtlasKey& key, const uikit::AtlasTileBuilder& build) {
    std::lock_guard lock(mutex_);
    if (auto it = tiles_by_key_.find(key); it != tiles_by_key_.end()) return it->second;
    auto built = build();
    if (!built) return std::unexpected(built.error());
    if (!*built) return std::optional<AtlasTile>{};
    uikit::GlyphImage& image = **built;
    const std::int32_t tile_width = image.size.width;
    const std::int32_t tile_height = image.size.height;

    AtlasTextureKind kind = tile_kind(key);
    Kind& list = kinds_[static_cast<std::size_t>(kind)];
    Texture* target = nullptr;
    std::optional<ShelfPacker::Allocation> allocation;
    for (std::size_t i = list.slots.size(); i-- > 0;) {
        if (!list.slots[i] || list.slots[i]->retiring) continue;
        allocation = list.slots[i]->packer.allocate(tile_width, tile_height);
        if (allocation) {
            target = &*list.slots[i];
            break;
        }
    }
    if (!target) {
        // Refused before a texture is made: the refusal depends only on the size.
        auto limit = static_cast<std::int32_t>(std::min<std::uint32_t>(max_texture_dimension_, 65534));
        if (tile_width <= 0 || tile_height <= 0 || tile_width > limit || tile_height > limit)
            return std::unexpected(std::string("failed to allocate"));
        const bool first =
            std::none_of(list.slots.begin(), list.slots.end(), [](const auto& s) { return s.has_value(); });
        const std::int32_t side = first ? first_texture_side : smallest_texture_side;
        std::int32_t width = std::max(side, tile_width);
        std::int32_t height = std::max(side, tile_height);
        std::uint32_t slot;
        if (!list.free_slots.empty()) {
            slot = list.free_slots.back();
            list.free_slots.pop_back();
        } else {
            slot = static_cast<std::uint32_t>(list.slots.size());
            list.slots.emplace_back();
        }
        list.slots[slot].emplace(Texture{ShelfPacker(width, height, next_tile_id_),
                                         AtlasTextureId{slot, static_cast<std::uint32_t>(kind)}, next_texture_serial_++,
                                         kind == AtlasTextureKind::Monochrome ? TextureFormat::R8Unorm : color_format_,
                                         width, height, 0, 0});
        target = &*list.slots[slot];
        allocation = target->packer.allocate(tile_width, tile_height);
        if (!allocation) return std::unexpected(std::string("failed to allocate"));
    }
    ++target->live_tiles;
    next_tile_id_ = std::max(next_tile_id_, allocation->id + 1);

    AtlasTile tile;
    tile.texture_id = target->id;
    tile.tile_id = allocation->id;
    tile.padding = 0;
    tile.bounds = {{allocation->x, allocation->y}, {tile_width, tile_height}};

    std::vector<std::uint8_t> bytes = std::move(image.bytes);
    if (target->format == TextureFormat::Rgba8Unorm)
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
    pending_.push_back({std::move(bytes), tile.texture_id, tile.bounds});
    tiles_by_key_.emplace(key, tile);
    return tile;
}

bool GlyphAtlas::contains(const uikit::AtlasKey& key) const {
    std::lock_guard lock(mutex_);
    return tiles_by_key_.contains(key);
}

void GlyphAtlas::remove(const uikit::AtlasKey& key) {
    std::lock_guard lock(mutex_);
    auto it = tiles_by_key_.find(key);
    if (it == tiles_by_key_.end()) return;
    AtlasTile tile = it->second;
    tiles_by_key_.erase(it);
    Texture* texture = find(tile.texture_id);
    if (!texture) return;
    texture->packer.deallocate(tile.tile_id);
    if (--texture->live_tiles > 0) return;
    if (held_) {
        texture->retiring = true;
        retiring_.push_back(tile.texture_id);
        return;
    }
    std::erase_if(pending_, [&](const PendingUpload& u) { return u.texture_id == tile.texture_id; });
    if (texture->gl_texture) doomed_textures_.push_back(texture->gl_texture);
    Kind& list = kinds_[kind_index(tile.texture_id.kind)];
    list.slots[tile.texture_id.index].reset();
    list.free_slots.push_back(tile.texture_id.index);
}

void GlyphAtlas::hold_uploads_until_sealed() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void GlyphAtlas::seal() {
    std::lock_guard lock(mutex_);
    seal_locked();
}

void GlyphAtlas::seal_locked() {
    for (const AtlasTextureId& id : retiring_) {
        Texture* texture = find(id);
        if (!texture || !texture->retiring) continue;
        auto of_texture = [&](const PendingUpload& u) { return u.texture_id == id; };
        std::erase_if(pending_, of_texture);
        std::erase_if(sealed_uploads_, of_texture);
        if (texture->gl_texture) doomed_textures_.push_back(texture->gl_texture);
        Kind& list = kinds_[kind_index(id.kind)];
        list.slots[id.index].reset();
        list.free_slots.push_back(id.index);
    }
    retiring_.clear();
    std::move(pending_.begin(), pending_.end(), std::back_inserter(sealed_uploads_));
    pending_.clear();
    sealed_doomed_.insert(sealed_doomed_.end(), doomed_textures_.begin(), doomed_textures_.end());
    doomed_textures_.clear();
}

void GlyphAtlas::flush_uploads() {
    // The GL calls run with the atlas unlocked: a texture write can wait for the rasteriser
    // to finish with that texture, and painting the next frame on the loop's thread must not
    // wait with it. A texture is told apart by its serial, in case another thread cleared
    // its slot meanwhile; GL names are deleted only here, so those taken stay valid.
    struct NewTexture {
        AtlasTextureId id;
        std::uint64_t serial = 0;
        TextureFormat format = TextureFormat::R8Unorm;
        std::int32_t width = 0, rows = 0;
        unsigned gl_texture = 0;
        unsigned grown_from = 0;  // the texture whose rows it takes over, 0 for a new one
        std::int32_t old_rows = 0;
    };
    struct Write {
        PendingUpload upload;
        std::uint64_t serial = 0;
        unsigned gl_texture = 0;
        std::int32_t rows = 0;
        bool one_byte = false;
    };
    std::vector<unsigned> doomed;
    std::vector<NewTexture> made;
    std::vector<Write> writes;
    {
        std::lock_guard lock(mutex_);
        if (!held_) seal_locked();
        doomed = std::move(sealed_doomed_);
        sealed_doomed_.clear();
        // Rows for every tile placed so far, sealed or not: those still held are written
        // by a later flush into the rows made now.
        for (Kind& kind : kinds_)
            for (auto& slot : kind.slots) {
                if (!slot) continue;
                const std::int32_t rows = std::max(slot->rows, rows_for(slot->packer.used_height(), slot->height));
                if (slot->gl_texture && rows == slot->rows) continue;
                made.push_back(
                    {slot->id, slot->serial, slot->format, slot->width, rows, 0, slot->gl_texture, slot->rows});
            }
        writes.reserve(sealed_uploads_.size());
        for (PendingUpload& upload : sealed_uploads_) {
            const Texture* texture = find(upload.texture_id);
            if (!texture) continue;
            writes.push_back({std::move(upload), texture->serial, 0, 0, texture->format == TextureFormat::R8Unorm});
        }
        sealed_uploads_.clear();
    }
    if (!doomed.empty()) glDeleteTextures(static_cast<GLsizei>(doomed.size()), doomed.data());
    GLuint framebuffers[2] = {0, 0};
    for (NewTexture& texture : made) {
        glGenTextures(1, &texture.gl_texture);
        glBindTexture(GL_TEXTURE_2D, texture.gl_texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, texture.format == TextureFormat::R8Unorm ? GL_R8 : GL_RGBA8, texture.width,
                       texture.rows);
        if (!texture.grown_from) continue;
        // The rows written so far keep their places: tiles are texel rectangles.
        if (!framebuffers[0]) glGenFramebuffers(2, framebuffers);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.grown_from, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.gl_texture, 0);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, texture.width, texture.old_rows, 0, 0, texture.width, texture.old_rows,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (framebuffers[0]) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, framebuffers);
    }
    std::vector<unsigned> orphans;
    {
        std::lock_guard lock(mutex_);
        std::vector<Texture*> grown;
        for (const NewTexture& texture : made) {
            Texture* slot = find(texture.id);
            if (slot && slot->serial == texture.serial && slot->gl_texture == texture.grown_from) {
                if (texture.grown_from) {
                    orphans.push_back(texture.grown_from);
                    grown.push_back(slot);
                }
                slot->gl_texture = texture.gl_texture;
                slot->rows = texture.rows;
            } else {
                orphans.push_back(texture.gl_texture);
            }
        }
        for (Write& write : writes)
            if (const Texture* texture = find(write.upload.texture_id); texture && texture->serial == write.serial) {
                write.gl_texture = texture->gl_texture;
                write.rows = texture->rows;
            }
        // Frames sample a grown texture by its new name.
        for (Texture* texture : grown) texture->serial = next_texture_serial_++;
    }
    if (!orphans.empty()) glDeleteTextures(static_cast<GLsizei>(orphans.size()), orphans.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Write& write : writes) {
        if (!write.gl_texture) continue;
        const PendingUpload& upload = write.upload;
        auto needed = static_cast<std::size_t>(upload.bounds.size.width) *
                      static_cast<std::size_t>(upload.bounds.size.height) * (write.one_byte ? 1 : 4);
        if (upload.bytes.size() < needed) continue;  // a short image would make GL read past it
        // A tile removed before its upload, on rows given back since, is drawn by no one.
        if (upload.bounds.origin.y + upload.bounds.size.height > write.rows) continue;
        glBindTexture(GL_TEXTURE_2D, write.gl_texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, upload.bounds.origin.x, upload.bounds.origin.y, upload.bounds.size.width,
                        upload.bounds.size.height, write.one_byte ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                        upload.bytes.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::optional<AtlasTextureView> GlyphAtlas::texture(AtlasTextureId id) const {
    std::lock_guard lock(mutex_);
    const Texture* texture = find(id);
    if (!texture || !texture->gl_texture) return std::nullopt;
    return AtlasTextureView{texture->gl_texture, texture->serial, texture->format, texture->width, texture->rows};
}

void GlyphAtlas::clear_locked(bool delete_names) {
    for (Kind& kind : kinds_) {
        for (auto& slot : kind.slots)
            if (slot && slot->gl_texture && delete_names) doomed_textures_.push_back(slot->gl_texture);
        kind.slots.clear();
        kind.free_slots.clear();
    }
    if (!delete_names) {
        doomed_textures_.clear();
        sealed_doomed_.clear();
    }
    pending_.clear();
    sealed_uploads_.clear();
    retiring_.clear();
    tiles_by_key_.clear();
}

void GlyphAtlas::clear() {
    std::lock_guard lock(mutex_);
    clear_locked(true);
}

void GlyphAtlas::reset_for_new_device(TextureFormat color_format, std::uint32_t max_texture_dimension) {
    std::lock_guard lock(mutex_);
    clear_locked(false);
    color_format_ = color_format;
    max_texture_dimension_ = max_texture_dimension;
}

TextureFormat GlyphAtlas::color_format() const {
    std::lock_guard lock(mutex_);
    return color_format_;
}

std::vector<PendingUpload> GlyphAtlas::pending_uploads() const {
    std::lock_guard lock(mutex_);
    std::vector<PendingUpload> all = sealed_uploads_;
    all.insert(all.end(), pending_.begin(), pending_.end());
    return all;
}

std::size_t GlyphAtlas::texture_count(AtlasTextureKind kind) const {
    std::lock_guard lock(mutex_);
    const Kind& list = kinds_[static_cast<std::size_t>(kind)];
    return static_cast<std::size_t>(
        std::count_if(list.slots.begin(), list.slots.end(), [](const auto& s) { return s.has_value(); }));
}

}  // namespace quillon::renderer
