#pragma once

// Private to the text system: the state behind its lock, shared by the font store,
// the glyph operations and line shaping.

#include <pthread.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "renderer/text/font_database.h"
#include "renderer/text/text_system.h"

namespace quillon::renderer {

class GlyphWorkers;
struct PreshapedLine;

// A feature as the shaper takes it.
struct FeatureTag {
    std::uint32_t tag = 0;  // the four bytes of the name, first byte highest
    std::uint32_t value = 0;
};

struct FallbackFont {
    FontId font_id = 0;
    std::string family;
};

using FallbackFontList = std::shared_ptr<const std::vector<FallbackFont>>;

struct LoadedFont {
    std::vector<FeatureTag> features;
    std::shared_ptr<FontHandle> font;
    FaceId face_id = 0;
    FallbackFontList fallbacks;
    bool is_emoji = false;
};

// The cache key of a family request: the name as asked (before aliases), the features
// and the fallback names.
struct FamilyKey {
    std::string name;
    std::vector<uikit::FontFeature> features;
    std::vector<std::string> fallbacks;
    bool operator==(const FamilyKey&) const = default;
};

struct FamilyKeyHash {
    std::size_t operator()(const FamilyKey& key) const noexcept;
};

struct FaceFamilyKey {
    FaceId face = 0;
    FamilyKey family;
    bool operator==(const FaceFamilyKey&) const = default;
};

struct FaceFamilyKeyHash {
    std::size_t operator()(const FaceFamilyKey& key) const noexcept {
        return FamilyKeyHash{}(key.family) * 31 + key.face;
    }
};

enum class GlyphContent : std::uint8_t { Mask, SubpixelMask, Color };

// A glyph as the rasteriser left it, before the atlas's pixel order.
struct RasterizedGlyph {
    std::vector<std::uint8_t> bytes;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GlyphContent content = GlyphContent::Mask;
};

// Renders one glyph with `handle`'s face; the caller holds the face (its mutex, or the
// face is its own).
std::expected<RasterizedGlyph, uikit::TextError> rasterize_with(FontHandle& handle,
                                                                const uikit::RenderGlyphParams& params);

// What one span of text is set in, as the shaper sees it.
struct SpanAttributes {
    std::string family;  // empty: the generic sans-serif family
    float weight = 400;
    FontStyle style = FontStyle::Normal;
    float stretch = 1.0f;
    std::vector<FeatureTag> features;
    FontId caller_value = 0;
};

// The attributes of a loaded font and of each of its fallbacks (same order).
struct FontSpanAttributes {
    SpanAttributes primary;
    FallbackFontList fallbacks;
};

// A reader-writer lock that lets a waiting writer in before new readers: glyph lookups
// run on every thread that draws text, and must not starve shaping and rendering.
class WriterFirstLock {
public:
    WriterFirstLock() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    ~WriterFirstLock() { pthread_rwlock_destroy(&lock_); }
    WriterFirstLock(const WriterFirstLock&) = delete;
    WriterFirstLock& operator=(const WriterFirstLock&) = delete;

    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

struct TextSystem::State {
    mutable WriterFirstLock lock;
    FontDatabase database;
    std::vector<LoadedFont> loaded_fonts;
    std::string system_font_fallback = "IBM Plex Sans";
    std::unordered_map<uikit::RenderGlyphParams, RasterizedGlyph, uikit::RenderGlyphParamsHash> rendered_glyph_cache;
    // Glyphs rasterised ahead by `prepare_glyphs` (empty ones too) until their bounds are
    // asked for; the next batch drops what the last one left.
    std::unordered_map<uikit::RenderGlyphParams, RasterizedGlyph, uikit::RenderGlyphParamsHash> prepared_glyphs;
    std::unique_ptr<GlyphWorkers> glyph_workers;  // made at the first work worth sharing
    // The line being laid out, when it was shaped ahead.
    const PreshapedLine* preshaped = nullptr;
    // Each face and set of features a line has been shaped ahead with.
    std::unordered_set<std::string> shaped_plans;
    std::unordered_map<FaceFamilyKey, FontId, FaceFamilyKeyHash> loaded_font_by_face;
    std::unordered_map<FamilyKey, std::vector<FontId>, FamilyKeyHash> font_ids_by_family;
    std::shared_ptr<const MissingGlyphHandler> missing_glyph_handler;
    bool system_fonts_loaded = false;

    std::atomic<std::size_t> system_font_loads{0};
    std::atomic<std::size_t> rasterizations{0};

    State();
    ~State();

    // Loads the installed fonts into the database; the caller holds the lock exclusively
    // and has checked `system_fonts_loaded`.
    void load_system_fonts();

    const LoadedFont& font(FontId id) const;

    std::optional<FontSpanAttributes> span_attributes_for_font(FontId id) const;

    std::expected<RasterizedGlyph, uikit::TextError> rasterize_glyph(const uikit::RenderGlyphParams& params);
    // Moves the results of the batch the helpers are on, once done, into `prepared_glyphs`;
    // the caller holds the lock exclusively.
    void take_prepared_glyphs();

    // The helper threads, started on first need; null on a machine with one core.
    GlyphWorkers* workers();

    // `TextSystem::layout_line`; the caller holds the lock exclusively.
    uikit::LineLayout layout_line(std::string_view text, float font_size, std::span<const uikit::FontRun> runs);
    uikit::LineLayout shape_with_fallback(std::string_view text, std::span<const uikit::FontRun> runs, float font_size);
    void shape_segment(uikit::LineLayout& line, std::string_view text, std::size_t start, std::size_t end,
                       std::span<const uikit::FontRun> runs, float font_size);
    // Registers font files from memory; the caller holds the lock exclusively. `borrowed`
    // files are in static memory and read where they are; the others are copied.
    void add_fonts(std::span<const std::span<const std::uint8_t>> fonts, bool borrowed);
};

// The shaper's own fallback families, tried in order for characters no span's face has.
inline constexpr std::string_view kCommonFallbackFamilies[] = {
    "Noto Sans", "DejaVu Sans",       "FreeSans",           "Noto Sans Mono",  "DejaVu Sans Mono",
    "FreeMono",  "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Color Emoji"};

}  // namespace quillon::renderer
