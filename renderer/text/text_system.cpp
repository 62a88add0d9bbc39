#include "renderer/text/text_system.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_OUTLINE_H
#include FT_COLOR_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/log.h"
#include "core/sys/panic.h"
#include "renderer/text/font_match.h"
#include "renderer/text/text_state.h"

namespace quillon::renderer {
namespace {

constexpr std::string_view kLog = "uikit::text";

constexpr std::string_view kNotFound = "requested font family contains no font matching the other parameters";

std::size_t mix(std::size_t seed, std::size_t value) {
    // A cheap 64-bit mix (splitmix-style): the maps only need a fast, even spread.
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

std::size_t float_bits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::vector<std::uint8_t> copy_bytes(std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// --- Keys ---------------------------------------------------------------------------

std::string debug_text(const GlyphRenderRequest& r) {
    return fmt::format(
        "GlyphRenderRequest {{ font_id: {}, glyph_id: {}, font_size: {}, subpixel_variant: ({}, {}), "
        "scale_factor: {}, is_emoji: {}, subpixel_rendering: {}, dilation: {} }}",
        r.font_id, r.glyph_id, r.font_size, r.subpixel_variant.x, r.subpixel_variant.y, r.scale_factor, r.is_emoji,
        r.subpixel_rendering, r.dilation);
}

std::size_t GlyphRenderRequestHash::operator()(const GlyphRenderRequest& r) const noexcept {
    std::size_t h = r.font_id;
    h = mix(h, r.glyph_id);
    h = mix(h, float_bits(r.font_size));
    h = mix(h, float_bits(r.scale_factor));
    h = mix(h, (std::size_t{r.subpixel_variant.x} << 24) | (std::size_t{r.subpixel_variant.y} << 16) |
                   (std::size_t{r.dilation} << 8) | (std::size_t{r.is_emoji} << 1) | std::size_t{r.subpixel_rendering});
    return h;
}

bool FamilyKey::operator==(const FamilyKey& other) const {
    if (name != other.name) return false;
    static const std::vector<FontFeatureSetting> kNone;
    const auto& a = features ? *features : kNone;
    const auto& b = other.features ? *other.features : kNone;
    if (a != b) return false;
    if (!fallbacks || !other.fallbacks) return !fallbacks && !other.fallbacks;
    return *fallbacks == *other.fallbacks;
}

std::size_t FamilyKeyHash::operator()(const FamilyKey& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.name);
    if (key.features)
        for (const auto& f : *key.features) h = mix(mix(h, std::hash<std::string>{}(f.name)), f.value);
    if (key.fallbacks) {
        h = mix(h, 1);
        for (const auto& f : *key.fallbacks) h = mix(h, std::hash<std::string>{}(f));
    }
    return h;
}

// --- State --------------------------------------------------------------------------

TextSystem::State::State() : scratch(hb_buffer_create()) {}

TextSystem::State::~State() {
    rendered_glyph_cache.clear();
    loaded_fonts.clear();
    hb_buffer_destroy(scratch);
}

void TextSystem::State::load_system_fonts() {
    system_fonts_loaded = true;
    system_font_loads.fetch_add(1, std::memory_order_relaxed);
    database.load_system_fonts();
}

const LoadedFont& TextSystem::State::font(FontIndex id) const {
    if (id >= loaded_fonts.size())
        panic(fmt::format("font index {} out of bounds ({} fonts loaded)", id, loaded_fonts.size()));
    return loaded_fonts[id];
}

namespace {

using State = TextSystem::State;

std::string family_alias(const State& state, std::string_view name) {
    if (name == kSystemUiFontAlias) return state.system_font_fallback;
    if (name == kSansAliasShort || name == kSansAliasLong) return "IBM Plex Sans";
    if (name == kMonoAliasShort || name == kMonoAliasLong) return "IBM Plex Mono";
    return std::string(name);
}

bool is_icon_font(std::string_view post_script_name) {
    return post_script_name == "SegoeFluentIcons" || post_script_name == "Segoe Fluent Icons";
}

void cache_family_ids(State& state, FamilyKey key, std::vector<FontIndex> ids) {
    state.font_ids_by_family.insert_or_assign(std::move(key), std::move(ids));
}

std::expected<std::vector<FontIndex>, TextError> load_family(State& state, const std::string& name,
                                                             const FontFeatureList& features,
                                                             const FallbackFamilyList& fallbacks);

std::expected<FallbackFontList, TextError> load_fallbacks(State& state, const FontFeatureList& features,
                                                          const FallbackFamilyList& fallbacks) {
    auto list = std::make_shared<std::vector<FallbackFont>>();
    if (!fallbacks) return list;
    for (const std::string& family : *fallbacks) {
        FamilyKey key{family, features, nullptr};
        std::vector<FontIndex> ids;
        if (auto it = state.font_ids_by_family.find(key); it != state.font_ids_by_family.end()) {
            ids = it->second;
        } else {
            auto loaded = load_family(state, family, features, nullptr);
            if (!loaded) return std::unexpected(loaded.error());
            ids = *loaded;
            cache_family_ids(state, std::move(key), *loaded);
        }
        if (ids.empty()) continue;
        const FaceInfo* face = state.database.face(state.loaded_fonts[ids.front()].face_id);
        if (face && !face->families.empty()) list->push_back({ids.front(), face->families.front()});
    }
    return list;
}

std::expected<std::vector<FontIndex>, TextError> load_family(State& state, const std::string& name,
                                                             const FontFeatureList& features,
                                                             const FallbackFamilyList& fallbacks) {
    auto fallback_list = load_fallbacks(state, features, fallbacks);
    if (!fallback_list) return std::unexpected(fallback_list.error());

    auto scan = [&](const std::string& mapped) {
        std::vector<FaceId> found;
        for (const FaceInfo& face : state.database.faces())
            if (std::find(face.families.begin(), face.families.end(), mapped) != face.families.end())
                found.push_back(face.id);
        return found;
    };
    std::vector<FaceId> faces = scan(family_alias(state, name));
    if (faces.empty() && !state.system_fonts_loaded) {
        state.load_system_fonts();
        faces = scan(family_alias(state, name));
    }

    std::vector<FontFeature> converted;
    if (features) {
        for (const FontFeatureSetting& f : *features) {
            if (f.name.size() != 4) return std::unexpected(TextError{"Incorrect feature flag format"});
            std::uint32_t tag = 0;
            for (unsigned char c : f.name) tag = (tag << 8) | c;
            converted.push_back({tag, f.value});
        }
    }

    std::vector<FontIndex> result;
    for (FaceId face_id : faces) {
        FaceFamilyKey key{face_id, FamilyKey{name, features, fallbacks}};
        if (auto it = state.loaded_font_by_face.find(key); it != state.loaded_font_by_face.end()) {
            state.loaded_fonts[it->second].fallbacks = *fallback_list;
            result.push_back(it->second);
            continue;
        }
        std::shared_ptr<FontHandle> handle = state.database.handle(face_id);
        if (!handle) return std::unexpected(TextError{"Could not load font"});
        const FaceInfo& face = *state.database.face(face_id);
        bool accepted = handle->glyph_of(U'm') != 0 || is_icon_font(face.post_script_name);
        if (!accepted) continue;
        FontIndex id = state.loaded_fonts.size();
        state.loaded_fonts.push_back(
            {converted, std::move(handle), face_id, *fallback_list, face.post_script_name == "NotoColorEmoji"});
        state.loaded_font_by_face.emplace(std::move(key), id);
        result.push_back(id);
    }
    return result;
}

}  // namespace

std::optional<FontSpanAttributes> TextSystem::State::span_attributes_for_font(FontIndex id) const {
    const LoadedFont& loaded = font(id);
    const FaceInfo* face = database.face(loaded.face_id);
    if (!face) {
        QLOG_WARN(kLog, "font face not found in database for font_id {}", id);
        return std::nullopt;
    }
    if (face->families.empty()) {
        QLOG_WARN(kLog, "font face has no family names for font_id {}", id);
        return std::nullopt;
    }
    FontSpanAttributes out;
    out.primary = {
        face->families.front(), static_cast<float>(face->weight), face->style, face->stretch(), loaded.features, id};
    out.fallbacks = loaded.fallbacks;
    return out;
}

// --- TextSystem: the font store -----------------------------------------------------

TextSystem::TextSystem() : state_(std::make_unique<State>()) {}
TextSystem::~TextSystem() = default;

std::expected<std::unique_ptr<TextSystem>, TextError> TextSystem::create() {
    std::unique_ptr<TextSystem> system(new TextSystem());
    if (!system->state_->database.ready()) return std::unexpected(TextError{"cannot start the font rasteriser"});
    return system;
}

void TextSystem::load_font_data(std::span<const std::span<const std::uint8_t>> fonts) {
    std::unique_lock guard(state_->lock);
    state_->font_ids_by_family.clear();
    for (auto blob : fonts)
        state_->database.add_memory_font(std::make_shared<const std::vector<std::uint8_t>>(copy_bytes(blob)));
}

void TextSystem::set_missing_glyph_handler(std::shared_ptr<const MissingGlyphHandler> handler) {
    std::unique_lock guard(state_->lock);
    state_->missing_glyph_handler = std::move(handler);
}

std::vector<std::string> TextSystem::list_font_families() {
    bool loaded = false;
    {
        std::shared_lock guard(state_->lock);
        loaded = state_->system_fonts_loaded;
    }
    if (!loaded) {
        std::unique_lock guard(state_->lock);
        if (!state_->system_fonts_loaded) state_->load_system_fonts();
    }
    std::vector<std::string> names;
    {
        std::shared_lock guard(state_->lock);
        for (const FaceInfo& face : state_->database.faces())
            if (!face.families.empty()) names.push_back(face.families.front());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::expected<FontIndex, TextError> TextSystem::resolve_font(const FontDescriptor& descriptor) {
    std::unique_lock guard(state_->lock);
    State& state = *state_;
    FamilyKey key{descriptor.family, descriptor.features, descriptor.fallbacks};
    auto it = state.font_ids_by_family.find(key);
    if (it == state.font_ids_by_family.end()) {
        auto loaded = load_family(state, descriptor.family, descriptor.features, descriptor.fallbacks);
        if (!loaded) return std::unexpected(loaded.error());
        it = state.font_ids_by_family.insert_or_assign(std::move(key), std::move(*loaded)).first;
    }
    const std::vector<FontIndex>& ids = it->second;
    if (ids.empty())
        return std::unexpected(TextError{fmt::format("{}: no usable face of \"{}\"", kNotFound, descriptor.family)});

    std::vector<FontMatchProperties> candidates;
    candidates.reserve(ids.size());
    for (FontIndex id : ids) {
        const FaceInfo* face = state.database.face(state.loaded_fonts[id].face_id);
        if (!face) return std::unexpected(TextError{"font face not found in database"});
        candidates.push_back({static_cast<float>(face->weight), face->stretch(), face->style});
    }
    return ids[choose_font_match(candidates, descriptor.weight, descriptor.style)];
}

void TextSystem::prewarm_fonts(std::span<const FontIndex> ids) {
    std::unique_lock guard(state_->lock);
    for (FontIndex id : ids) {
        auto attributes = state_->span_attributes_for_font(id);
        if (!attributes) continue;
        const SpanAttributes& p = attributes->primary;
        state_->database.match(p.family, p.weight, p.style, p.stretch);
        for (const FallbackFont& fallback : *attributes->fallbacks)
            state_->database.match(fallback.family, p.weight, p.style, p.stretch);
    }
}

FontMetrics TextSystem::metrics_for_font(FontIndex id) {
    std::shared_lock guard(state_->lock);
    const LoadedFont& loaded = state_->font(id);
    FontHandle& handle = *loaded.font;
    std::lock_guard face_guard(handle.mutex);
    FT_Face face = handle.ft();
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    // FreeType hands out a zeroed post record for faces that have no post table.
    FT_ULong post_length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_post, 0, nullptr, &post_length) != 0) post = nullptr;

    float ascent = 0, descent = 0, line_gap = 0;
    constexpr FT_UShort kUseTypoMetrics = 1 << 7;
    if (os2 && (os2->fsSelection & kUseTypoMetrics) && os2->sTypoAscender != 0) {
        ascent = os2->sTypoAscender;
        descent = -static_cast<float>(os2->sTypoDescender);  // positive below the baseline
        line_gap = os2->sTypoLineGap;
    } else if (hhea) {
        ascent = hhea->Ascender;
        descent = -static_cast<float>(hhea->Descender);
        line_gap = hhea->Line_Gap;
    } else {
        ascent = face->ascender;
        descent = -static_cast<float>(face->descender);
    }

    FontMetrics m;
    m.units_per_em = face->units_per_EM;
    m.ascent = ascent;
    m.descent = -descent;
    m.line_gap = line_gap;
    if (post) {
        m.underline_position = post->underlinePosition;
        m.underline_thickness = post->underlineThickness;
    } else if (os2) {
        m.underline_thickness = os2->yStrikeoutSize;
    }
    if (os2 && os2->version >= 2) {
        m.cap_height = os2->sCapHeight;
        m.x_height = os2->sxHeight;
    }
    m.bounding_box_width = hhea ? static_cast<float>(hhea->advance_Width_Max) : 0.0f;
    m.bounding_box_height = ascent + descent;
    return m;
}

// --- Glyphs -------------------------------------------------------------------------

std::optional<GlyphIndex> TextSystem::glyph_of_char(FontIndex id, char32_t c) {
    std::shared_lock guard(state_->lock);
    std::uint32_t g = state_->font(id).font->glyph_of(c);
    if (g == 0) return std::nullopt;
    return g;
}

std::expected<SizeF, TextError> TextSystem::advance_of_glyph(FontIndex id, GlyphIndex glyph) {
    std::shared_lock guard(state_->lock);
    FontHandle& handle = *state_->font(id).font;
    std::lock_guard face_guard(handle.mutex);
    FT_UInt g = glyph & 0xFFFF;
    FT_Fixed horizontal = 0;
    FT_Fixed vertical = 0;
    FT_Get_Advance(handle.ft(), g, FT_LOAD_NO_SCALE, &horizontal);
    if (FT_Get_Advance(handle.ft(), g, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &vertical) != 0) vertical = 0;
    return SizeF{static_cast<float>(horizontal), static_cast<float>(vertical)};
}

std::expected<BoundsF, TextError> TextSystem::glyph_extent(FontIndex id, GlyphIndex glyph) {
    auto advance = advance_of_glyph(id, glyph);
    if (!advance) return std::unexpected(advance.error());
    return BoundsF{0, 0, advance->width, advance->height};
}

std::expected<PixelBounds, TextError> TextSystem::glyph_raster_extent(const GlyphRenderRequest& request) {
    std::unique_lock guard(state_->lock);
    auto image = state_->rasterize_glyph(request);
    if (!image) return std::unexpected(image.error());
    PixelBounds bounds{image->left, -image->top, static_cast<std::int32_t>(image->width),
                       static_cast<std::int32_t>(image->height)};
    if (image->width > 0 && image->height > 0)
        state_->rendered_glyph_cache.insert_or_assign(request, std::move(*image));
    return bounds;
}

std::expected<GlyphPixels, TextError> TextSystem::render_glyph_image(const GlyphRenderRequest& request,
                                                                     const PixelBounds& bounds) {
    std::unique_lock guard(state_->lock);
    if (bounds.width == 0 || bounds.height == 0) return std::unexpected(TextError{"glyph bounds are empty"});
    GlyphImage image;
    if (auto node = state_->rendered_glyph_cache.extract(request)) {
        image = std::move(node.mapped());
    } else {
        auto rendered = state_->rasterize_glyph(request);
        if (!rendered) return std::unexpected(rendered.error());
        image = std::move(*rendered);
    }
    GlyphPixels out{bounds.width, bounds.height, {}};
    switch (image.content) {
        case GlyphContent::Color:
        case GlyphContent::SubpixelMask:
            // The atlas takes blue, green, red, alpha.
            for (std::size_t i = 0; i + 3 < image.bytes.size(); i += 4) std::swap(image.bytes[i], image.bytes[i + 2]);
            out.bytes = std::move(image.bytes);
            break;
        case GlyphContent::Mask:
            if (request.subpixel_rendering) {
                out.bytes.reserve(image.bytes.size() * 4);
                for (std::uint8_t b : image.bytes) out.bytes.insert(out.bytes.end(), 4, b);
            } else {
                out.bytes = std::move(image.bytes);
            }
            break;
    }
    return out;
}

void TextSystem::remove_face_for_testing(FontIndex id) {
    std::unique_lock guard(state_->lock);
    state_->database.remove(state_->font(id).face_id);
}

std::uint8_t TextSystem::text_rendering_mode(FontIndex, float) {
    return 1;
}

std::uint8_t TextSystem::glyph_dilation(std::uint32_t) {
    return 0;
}

TextSystemCounters TextSystem::counters() const {
    return {state_->system_font_loads.load(), state_->rasterizations.load()};
}

}  // namespace quillon::renderer
