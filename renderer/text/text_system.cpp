/*
 * Turns family requests into font ids, measures fonts and glyphs, and produces glyph images for
 * the atlas, with FreeType doing the font work. Public calls other than counters, create and the
 * two constant answers reach the shared State through state(), which first waits for a background
 * font load, and then take its lock. A FontId is an index into loaded_fonts, filled by load_family
 * on behalf of resolve_font. Glyphs go from prepare_glyphs, which is optional, to
 * glyph_raster_bounds, which leaves the image in a cache, to rasterize_glyph, which takes it out
 * and puts it in the atlas's pixel order.
 */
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
#include "core/sys/thread.h"
#include "embed/quillon_fonts.h"
#include "renderer/text/font_match.h"
#include "renderer/text/glyph_workers.h"
#include "renderer/text/text_state.h"

namespace quillon::renderer {

using uikit::TextError;

namespace {

constexpr std::string_view kLog = "uikit::text";

constexpr std::string_view kNotFound = "requested font family contains no font matching the other parameters";

// Order matters here: mixing a then b differs from b then a, which suits keys whose lists compare
// in order. A zero value still changes the seed because of the added constant.
std::size_t mix(std::size_t seed, std::size_t value) {
    // A cheap 64-bit mix (splitmix-style): the maps only need a fast, even spread.
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

std::vector<std::uint8_t> copy_bytes(std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The facts of each face of `bytes` when they are one of the program's own font files,
// described as it was built; known by where they lie, so that none of them is read.
std::optional<std::vector<FaceFacts>> built_facts_of(std::span<const std::uint8_t> bytes) {
    // Address and length must both match, so a copy of an embedded file is not recognised and goes
    // through ordinary reading instead.
    for (const EmbeddedFile& file : fonts::embedded().files()) {
        if (file.bytes.data() != bytes.data() || file.bytes.size() != bytes.size()) continue;
        std::vector<FaceFacts> faces;
        for (const BuiltFaceFacts& built : built_face_facts()) {
            if (built.file != file.name || built.size != bytes.size()) continue;
            // Facts have to be listed as index 0, 1, 2 and so on. With two faces collected the
            // next index must be 2; a 3 gives up the whole description, and add_fonts then reads
            // the file itself.
            if (built.index != faces.size()) return std::nullopt;
            faces.push_back(built.facts);
        }
        // An embedded file with no matching facts, for instance because the recorded size differs,
        // counts as undescribed rather than as a file with no faces.
        if (faces.empty()) return std::nullopt;
        return faces;
    }
    return std::nullopt;
}

}  // namespace

// --- Keys ---------------------------------------------------------------------------

std::size_t FamilyKeyHash::operator()(const FamilyKey& key) const noexcept {
    // Features and fallbacks are hashed in list order, matching the key's equality: the same
    // features listed the other way round make another key.
    std::size_t h = std::hash<std::string>{}(key.name);
    for (const auto& f : key.features) h = mix(mix(h, std::hash<std::string>{}(f.tag)), f.value);
    for (const auto& f : key.fallbacks) h = mix(h, std::hash<std::string>{}(f));
    return h;
}

// --- State --------------------------------------------------------------------------

TextSystem::State::State() = default;

// The workers go first, while the fonts and the database still exist. The database is declared
// before the fonts, so it outlives the handles released here.
TextSystem::State::~State() {
    glyph_workers.reset();
    rendered_glyph_cache.clear();
    loaded_fonts.clear();
}

void TextSystem::State::load_system_fonts() {
    // The flag is set whatever the scan finds, so a family that is not installed costs one scan of
    // the system and not one per request.
    system_fonts_loaded = true;
    system_font_loads.fetch_add(1, std::memory_order_relaxed);
    database.load_system_fonts();
}

// An id that was never handed out is a programming error and panics. The reference points into a
// vector that load_family appends to, so use it only while holding the lock and before loading
// another family.
const LoadedFont& TextSystem::State::font(FontId id) const {
    if (id >= loaded_fonts.size())
        panic(fmt::format("font index {} out of bounds ({} fonts loaded)", id, loaded_fonts.size()));
    return loaded_fonts[id];
}

namespace {

using State = TextSystem::State;

// Only the system UI alias follows the state's setting; the other aliases map to fixed families,
// and any other name passes through unchanged.
std::string family_alias(const State& state, std::string_view name) {
    if (name == kSystemUiFontAlias) return state.system_font_fallback;
    if (name == kSansAliasShort || name == kSansAliasLong) return "IBM Plex Sans";
    if (name == kMonoAliasShort || name == kMonoAliasLong) return "IBM Plex Mono";
    return std::string(name);
}

// Icon faces may have no letter m, the test load_family uses to accept a face, so these names are
// let through without it.
bool is_icon_font(std::string_view post_script_name) {
    return post_script_name == "SegoeFluentIcons" || post_script_name == "Segoe Fluent Icons";
}

void cache_family_ids(State& state, FamilyKey key, std::vector<FontId> ids) {
    state.font_ids_by_family.insert_or_assign(std::move(key), std::move(ids));
}

std::expected<std::vector<FontId>, TextError> load_family(State& state, const std::string& name,
                                                          const std::vector<uikit::FontFeature>& features,
                                                          const std::vector<std::string>& fallbacks);

// Resolves each fallback name to one font, the first accepted face of its family, keeping the
// order asked. A family with no usable face is left out, while a load error fails the whole
// request.
std::expected<FallbackFontList, TextError> load_fallbacks(State& state, const std::vector<uikit::FontFeature>& features,
                                                          const std::vector<std::string>& fallbacks) {
    auto list = std::make_shared<std::vector<FallbackFont>>();
    for (const std::string& family : fallbacks) {
        // The key has no fallbacks of its own, the same as a direct request for this family with
        // these features, so the two share a cache entry.
        FamilyKey key{family, features, {}};
        std::vector<FontId> ids;
        if (auto it = state.font_ids_by_family.find(key); it != state.font_ids_by_family.end()) {
            ids = it->second;
        } else {
            // Passing no fallbacks ends the recursion between load_fallbacks and load_family after
            // one level.
            auto loaded = load_family(state, family, features, {});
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

// Gives the ids of the accepted faces of a family, in database order; an empty list is a valid
// result and not an error. The caller holds the lock exclusively, since this can add fonts and
// scan the system.
std::expected<std::vector<FontId>, TextError> load_family(State& state, const std::string& name,
                                                          const std::vector<uikit::FontFeature>& features,
                                                          const std::vector<std::string>& fallbacks) {
    auto fallback_list = load_fallbacks(state, features, fallbacks);
    if (!fallback_list) return std::unexpected(fallback_list.error());

    // Names are compared exactly, case included, against all the family names of a face, not just
    // the first.
    auto scan = [&](const std::string& mapped) {
        std::vector<FaceId> found;
        for (const FaceInfo& face : state.database.faces())
            if (std::find(face.families.begin(), face.families.end(), mapped) != face.families.end())
                found.push_back(face.id);
        return found;
    };
    std::vector<FaceId> faces = scan(family_alias(state, name));
    // Installed fonts are scanned only when the fonts already in the database do not have the
    // family, so a program using its own fonts may never pay for it. The second scan is needed
    // because the database has new faces.
    if (faces.empty() && !state.system_fonts_loaded) {
        state.load_system_fonts();
        faces = scan(family_alias(state, name));
    }

    std::vector<FeatureTag> converted;
    for (const uikit::FontFeature& f : features) {
        if (f.tag.size() != 4) return std::unexpected(TextError{"Incorrect feature flag format"});
        std::uint32_t tag = 0;
        // Packs the four characters with the first highest: "liga" becomes 0x6C696761.
        for (unsigned char c : f.tag) tag = (tag << 8) | c;
        converted.push_back({tag, f.value});
    }

    std::vector<FontId> result;
    for (FaceId face_id : faces) {
        // The key holds the name as asked, not the mapped one, so one face requested through an
        // alias and through its real name gets two ids. The features and fallbacks separate ids in
        // the same way.
        FaceFamilyKey key{face_id, FamilyKey{name, features, fallbacks}};
        if (auto it = state.loaded_font_by_face.find(key); it != state.loaded_font_by_face.end()) {
            // Reached when add_fonts has emptied the family cache since this face was loaded. The
            // id stays the same, but the fallback names were resolved again and may now lead to
            // other fonts.
            state.loaded_fonts[it->second].fallbacks = *fallback_list;
            result.push_back(it->second);
            continue;
        }
        // A face whose letters are known is opened when it is first used, not here.
        const std::optional<bool> has_m = state.database.face(face_id)->has_letter_m;
        std::shared_ptr<FontHandle> handle =
            has_m ? state.database.unopened_handle(face_id) : state.database.handle(face_id);
        // Faces accepted earlier in this loop stay loaded and indexed, so a later attempt reuses
        // their ids.
        if (!handle) return std::unexpected(TextError{"Could not load font"});
        const FaceInfo& face = *state.database.face(face_id);
        // A face without the letter m is passed over, which keeps symbol-only faces from answering
        // a text request. The handle is consulted only when the database does not already know the
        // answer.
        bool accepted = (has_m ? *has_m : handle->glyph_of(U'm') != 0) || is_icon_font(face.post_script_name);
        if (!accepted) continue;
        // The id is the position the font is about to take, so it must be read before the
        // push_back. Entries are not removed while the state lives, which keeps ids valid.
        FontId id = state.loaded_fonts.size();
        state.loaded_fonts.push_back(
            {converted, std::move(handle), face_id, *fallback_list, face.post_script_name == "NotoColorEmoji"});
        state.loaded_font_by_face.emplace(std::move(key), id);
        result.push_back(id);
    }
    return result;
}

}  // namespace

// Describes a font by the family, weight, style and stretch of its face, so that the shaper can
// find it again. Gives nothing, with a warning, when the face has no database entry or no family
// name.
std::optional<FontSpanAttributes> TextSystem::State::span_attributes_for_font(FontId id) const {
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
    // The id travels along as caller_value, which ties the attributes back to the loaded font.
    out.primary = {
        face->families.front(), static_cast<float>(face->weight), face->style, face->stretch(), loaded.features, id};
    out.fallbacks = loaded.fallbacks;
    return out;
}

// --- TextSystem: the font store -----------------------------------------------------

TextSystem::TextSystem() : state_(std::make_unique<State>()) {}

// The loader works on a raw pointer to the state, so it has to finish before state_ is destroyed.
TextSystem::~TextSystem() {
    std::lock_guard lock(loader_mutex_);
    if (loader_.joinable()) loader_.join();
}

std::expected<std::unique_ptr<TextSystem>, TextError> TextSystem::create() {
    std::unique_ptr<TextSystem> system(new TextSystem());
    if (!system->state_->database.ready()) return std::unexpected(TextError{"cannot start the font rasteriser"});
    return system;
}

void TextSystem::State::add_fonts(std::span<const std::span<const std::uint8_t>> fonts, bool borrowed) {
    // Cached answers, empty ones included, could hide faces that the new files bring. Loaded fonts
    // and their index by face are kept, so ids already handed out still work.
    font_ids_by_family.clear();
    for (auto blob : fonts) {
        if (!borrowed)
            database.add_memory_font(copy_bytes(blob));
        else if (auto facts = built_facts_of(blob))
            database.add_described_font(FontBytes::borrow(blob), *facts);
        else
            database.add_memory_font(FontBytes::borrow(blob));
    }
}

// Returns before the fonts are usable; the next call to state() waits for them. The spans are read
// in place and not copied, so their bytes must be in static memory.
void TextSystem::add_fonts_in_background(std::vector<std::span<const std::uint8_t>> fonts) {
    std::lock_guard lock(loader_mutex_);
    // An earlier loader is joined before its handle is replaced, so batches are added one after
    // the other.
    if (loader_.joinable()) loader_.join();
    // Cleared before the thread starts, so that later calls know there is a loader to wait for.
    fonts_loaded_.store(false, std::memory_order_release);
    // Read directly, because state() would now see the flag cleared and try to take loader_mutex_,
    // which is already held here.
    State* state = state_.get();
    auto load = [state, fonts = std::move(fonts)] {
        std::unique_lock guard(state->lock);
        state->add_fonts(fonts, true);
    };
    auto spawned = try_spawn_named_thread("font-loader", load);
    if (spawned) {
        loader_ = std::move(*spawned);
    } else {
        // With no thread to be had, the fonts are loaded here and the call blocks until they are
        // in.
        load();
        fonts_loaded_.store(true, std::memory_order_release);
    }
}

TextSystem::State& TextSystem::state() {
    // Once the fonts are in, this costs one atomic load. Threads arriving during a load queue on
    // the mutex; the first joins the loader and the others find nothing left to join.
    if (!fonts_loaded_.load(std::memory_order_acquire)) {
        std::lock_guard lock(loader_mutex_);
        if (loader_.joinable()) loader_.join();
        fonts_loaded_.store(true, std::memory_order_release);
    }
    return *state_;
}

std::expected<void, TextError> TextSystem::add_fonts(std::span<const std::span<const std::uint8_t>> fonts) {
    // The wait for the loader must come before taking the lock: the loader needs that lock to add
    // its fonts, so waiting while holding it would never end.
    State& state = this->state();
    std::unique_lock guard(state.lock);
    state.add_fonts(fonts, false);
    return {};
}

void TextSystem::set_missing_glyph_handler(std::shared_ptr<const MissingGlyphHandler> handler) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    state.missing_glyph_handler = std::move(handler);
}

void TextSystem::on_missing_glyphs(std::function<void(std::vector<std::string>)> handler) {
    if (!handler) {
        set_missing_glyph_handler(nullptr);
        return;
    }
    // Wraps the simpler handler so that the state stores one kind only; it receives just the text
    // of each missing grapheme, in the same order.
    set_missing_glyph_handler(std::make_shared<const MissingGlyphHandler>(
        [handler = std::move(handler)](std::vector<MissingGrapheme> missing) {
            std::vector<std::string> graphemes;
            graphemes.reserve(missing.size());
            for (auto& m : missing) graphemes.push_back(std::move(m.grapheme));
            handler(std::move(graphemes));
        }));
}

std::vector<std::string> TextSystem::all_font_names() {
    State& state = this->state();
    bool loaded = false;
    {
        // The shared lock cannot be turned into an exclusive one, so it is released before the
        // system fonts are loaded.
        std::shared_lock guard(state.lock);
        loaded = state.system_fonts_loaded;
    }
    if (!loaded) {
        std::unique_lock guard(state.lock);
        // Checked again because another thread may have loaded them between the two locks.
        if (!state.system_fonts_loaded) state.load_system_fonts();
    }
    std::vector<std::string> names;
    {
        std::shared_lock guard(state.lock);
        for (const FaceInfo& face : state.database.faces())
            if (!face.families.empty()) names.push_back(face.families.front());
    }
    // Sorting brings equal names together, which std::unique needs: a family with regular and bold
    // faces is then listed once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::expected<FontId, TextError> TextSystem::resolve_font(const uikit::Font& font) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    FamilyKey key{font.family, font.features, font.fallbacks};
    auto it = state.font_ids_by_family.find(key);
    if (it == state.font_ids_by_family.end()) {
        auto loaded = load_family(state, font.family, font.features, font.fallbacks);
        if (!loaded) return std::unexpected(loaded.error());
        // An empty list is cached too, so a missing family is not searched for again until fonts
        // are added. The iterator is taken anew because loading the fallbacks may have inserted
        // into this map.
        it = state.font_ids_by_family.insert_or_assign(std::move(key), std::move(*loaded)).first;
    }
    const std::vector<FontId>& ids = it->second;
    if (ids.empty())
        return std::unexpected(TextError{fmt::format("{}: no usable face of \"{}\"", kNotFound, font.family)});

    // Candidates stay in step with ids, since the index chosen among them is used to pick the id.
    // The check above ensures there is at least one.
    std::vector<FontMatchProperties> candidates;
    candidates.reserve(ids.size());
    for (FontId id : ids) {
        const FaceInfo* face = state.database.face(state.loaded_fonts[id].face_id);
        if (!face) return std::unexpected(TextError{"font face not found in database"});
        candidates.push_back({static_cast<float>(face->weight), face->stretch(), face->style});
    }
    return ids[choose_font_match(candidates, font.weight, font.style)];
}

void TextSystem::prewarm(std::span<const FontId> fonts) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    for (FontId id : fonts) {
        auto attributes = state.span_attributes_for_font(id);
        if (!attributes) continue;
        const SpanAttributes& p = attributes->primary;
        state.database.match(p.family, p.weight, p.style, p.stretch);
        // Fallbacks are matched with the weight, style and stretch of the primary face, not with
        // their own.
        for (const FallbackFont& fallback : *attributes->fallbacks)
            state.database.match(fallback.family, p.weight, p.style, p.stretch);
    }
}

uikit::FontMetrics TextSystem::font_metrics(FontId font) {
    State& state = this->state();
    // Shared access is enough to find the font, but an FT_Face must not be used by two threads at
    // once, hence the handle's own mutex, taken after the state lock.
    std::shared_lock guard(state.lock);
    const LoadedFont& loaded = state.font(font);
    FontHandle& handle = *loaded.font;
    std::lock_guard face_guard(handle.mutex);
    FT_Face face = handle.ft();
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    // FreeType hands out a zeroed post record for faces that have no post table.
    FT_ULong post_length = 0;
    // With no buffer and a zero length, this call only reports the table's size, and fails if the
    // face has no such table.
    if (FT_Load_Sfnt_Table(face, TTAG_post, 0, nullptr, &post_length) != 0) post = nullptr;

    float ascent = 0, descent = 0, line_gap = 0;
    constexpr FT_UShort kUseTypoMetrics = 1 << 7;
    // The typographic values are used when the font sets bit 7 of fsSelection and gives a nonzero
    // ascender; otherwise the hhea values apply, and last the face's general ones with no line
    // gap.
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

    uikit::FontMetrics m;
    m.units_per_em = face->units_per_EM;
    m.ascent = ascent;
    // The sign is turned back: a table descender of -200 is held as 200 above and reported as
    // -200. With an ascent of 800, the bounding box below is 800 + 200 = 1000 units high.
    m.descent = -descent;
    m.line_gap = line_gap;
    if (post) {
        m.underline_position = post->underlinePosition;
        m.underline_thickness = post->underlineThickness;
    } else if (os2) {
        // Without a post table the strikeout thickness stands in for the underline's, and the
        // underline position keeps its default.
        m.underline_thickness = os2->yStrikeoutSize;
    }
    // The OS/2 table has cap height and x-height only from version 2 on; for older ones both keep
    // their defaults.
    if (os2 && os2->version >= 2) {
        m.cap_height = os2->sCapHeight;
        m.x_height = os2->sxHeight;
    }
    m.bounding_box.size = {hhea ? static_cast<float>(hhea->advance_Width_Max) : 0.0f, ascent + descent};
    return m;
}

// --- Glyphs -------------------------------------------------------------------------

std::optional<GlyphId> TextSystem::glyph_for_char(FontId font, char32_t c) {
    State& state = this->state();
    std::shared_lock guard(state.lock);
    std::uint32_t g = state.font(font).font->glyph_of(c);
    // Glyph 0 is the font's missing-glyph shape, so it is reported as no glyph.
    if (g == 0) return std::nullopt;
    return g;
}

std::expected<uikit::Size<float>, TextError> TextSystem::advance(FontId font, GlyphId glyph) {
    State& state = this->state();
    std::shared_lock guard(state.lock);
    FontHandle& handle = *state.font(font).font;
    std::lock_guard face_guard(handle.mutex);
    FT_UInt g = glyph & 0xFFFF;
    FT_Fixed horizontal = 0;
    FT_Fixed vertical = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units, so no size has to be set on the face;
    // callers scale it by units_per_em.
    FT_Get_Advance(handle.ft(), g, FT_LOAD_NO_SCALE, &horizontal);
    if (FT_Get_Advance(handle.ft(), g, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &vertical) != 0) vertical = 0;
    return uikit::Size<float>{static_cast<float>(horizontal), static_cast<float>(vertical)};
}

std::expected<uikit::Bounds<float>, TextError> TextSystem::typographic_bounds(FontId font, GlyphId glyph) {
    auto size = advance(font, glyph);
    if (!size) return std::unexpected(size.error());
    // The box starts at the origin and is as large as the advance; it does not follow the
    // outline's ink.
    return uikit::Bounds<float>{{0, 0}, *size};
}

void TextSystem::prepare_glyphs(std::span<const uikit::RenderGlyphParams> glyphs) {
    // Fewer are quicker done here than handed out.
    constexpr std::size_t kWorthSharing = 32;
    State& state = this->state();
    std::unique_lock guard(state.lock);
    // The previous batch is finished before a new one can start, and what nobody asked for is then
    // dropped, so prepared glyphs do not pile up from batch to batch.
    state.take_prepared_glyphs();
    state.prepared_glyphs.clear();
    std::vector<GlyphJob> jobs;
    for (const uikit::RenderGlyphParams& p : glyphs) {
        // Colour glyphs come through other paths (strikes, layers) and stay on this thread.
        if (p.is_emoji || p.glyph_id > 0xFFFF || p.font_id >= state.loaded_fonts.size()) continue;
        if (state.rendered_glyph_cache.contains(p)) continue;
        const FaceId face = state.loaded_fonts[p.font_id].face_id;
        const FaceInfo* info = state.database.face(face);
        if (!info || info->removed || !info->source || !info->source->bytes) continue;
        // The job carries the face's bytes and index, which is what it takes to open the face
        // apart from this state's own handle.
        jobs.push_back({p, face, info->source->bytes, info->index});
    }
    // Sorting puts repeated glyphs side by side for std::unique. The threshold applies to distinct
    // glyphs: 40 requests with 10 repeats leave 30, below 32, and are left to be rendered on
    // demand.
    std::ranges::sort(jobs, {}, &GlyphJob::params);
    jobs.erase(std::unique(jobs.begin(), jobs.end(),
                           [](const GlyphJob& a, const GlyphJob& b) { return a.params == b.params; }),
               jobs.end());
    if (jobs.size() < kWorthSharing) return;
    GlyphWorkers* workers = state.workers();
    if (!workers) return;
    // The frame goes on meanwhile: the first bounds it asks for wait for the batch.
    workers->start(std::move(jobs));
}

GlyphWorkers* TextSystem::State::workers() {
    if (!glyph_workers) {
        const unsigned helpers = glyph_helper_count();
        if (helpers == 0) return nullptr;
        glyph_workers = std::make_unique<GlyphWorkers>(helpers);
        // The fonts given in memory are the interface's own: the helpers open the ones
        // drawn with so far while they have nothing else to do, so that the next frames in
        // them do not wait for each helper to open its face, nor for HarfBuzz to build the
        // face's tables. The others are read only once they are drawn with.
        std::vector<GlyphJob> faces;
        std::vector<std::shared_ptr<FontHandle>> shaping;
        for (const FaceInfo& face : database.faces()) {
            // Faces with a file path come from installed or other files on disk and are left out,
            // as are removed ones.
            if (face.removed || !face.source || !face.source->path.empty() || !face.source->bytes) continue;
            auto handle = database.unopened_handle(face.id);
            if (!handle || !handle->is_open()) continue;
            // The glyph parameters stay at their defaults, since warming concerns the face and no
            // particular glyph.
            faces.push_back({{}, face.id, face.source->bytes, face.index});
            shaping.push_back(std::move(handle));
        }
        glyph_workers->warm(std::move(faces));
        glyph_workers->warm_shaping(std::move(shaping));
    }
    // The object can exist with no helpers in it; callers then get null, as on a single core, and
    // it is not built again.
    return glyph_workers->helpers() > 0 ? glyph_workers.get() : nullptr;
}

void TextSystem::State::take_prepared_glyphs() {
    // Costs almost nothing when no batch is under way, so callers can use it without checking
    // first.
    if (!glyph_workers || !glyph_workers->started()) return;
    // This thread would only wait: it takes its share with its own faces. The glyphs are
    // counted below, with the helpers' ones.
    GlyphWorkers::Batch batch = glyph_workers->finish([this](const GlyphJob& job) {
        // Uses this state's handle under its mutex, because readers holding only the shared lock
        // may be using the same face.
        FontHandle& handle = *font(job.params.font_id).font;
        std::lock_guard face_guard(handle.mutex);
        return rasterize_with(handle, job.params);
    });
    for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
        if (!batch.results[i]) continue;  // asked again when drawn, where a failure is reported
        rasterizations.fetch_add(1, std::memory_order_relaxed);
        prepared_glyphs.insert_or_assign(batch.jobs[i].params, std::move(*batch.results[i]));
    }
}

std::expected<uikit::RasterBounds, TextError> TextSystem::glyph_raster_bounds(const uikit::RenderGlyphParams& params) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    std::expected<RasterizedGlyph, TextError> image;
    // Collected before the lookup; otherwise a glyph still with the helpers would be rendered a
    // second time here.
    state.take_prepared_glyphs();
    // The prepared image is taken out, not copied; it moves on to rendered_glyph_cache below.
    if (auto prepared = state.prepared_glyphs.extract(params))
        image = std::move(prepared.mapped());
    else
        image = state.rasterize_glyph(params);
    if (!image) return std::unexpected(image.error());
    // The image's top is measured upwards from the baseline while bounds grow downwards, so it is
    // negated: left 1, top 12 and 8 by 14 pixels give origin (1, -12) and size 8 by 14. This must
    // be read before the image is moved away.
    uikit::RasterBounds bounds{{image->left, -image->top},
                               {static_cast<std::int32_t>(image->width), static_cast<std::int32_t>(image->height)}};
    // Empty glyphs such as a space are not kept, since rasterize_glyph turns down empty bounds
    // before looking in the cache.
    if (image->width > 0 && image->height > 0) state.rendered_glyph_cache.insert_or_assign(params, std::move(*image));
    return bounds;
}

std::expected<uikit::GlyphImage, TextError> TextSystem::rasterize_glyph(const uikit::RenderGlyphParams& params,
                                                                        const uikit::RasterBounds& bounds) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    if (bounds.size.width == 0 || bounds.size.height == 0) return std::unexpected(TextError{"glyph bounds are empty"});
    RasterizedGlyph image;
    // The image leaves the cache with this call, so it is held only between the two steps. Asking
    // for the same glyph again renders it again.
    if (auto node = state.rendered_glyph_cache.extract(params)) {
        image = std::move(node.mapped());
    } else {
        auto rendered = state.rasterize_glyph(params);
        if (!rendered) return std::unexpected(rendered.error());
        image = std::move(*rendered);
    }
    // The size comes from the caller and the bytes from the image, so the bounds must be those
    // glyph_raster_bounds gave for the same parameters.
    uikit::GlyphImage out{bounds.size, {}};
    switch (image.content) {
        case GlyphContent::Color:
        // Both kinds hold four bytes per pixel; swapping the first and third turns 10, 20, 30, 255
        // into 30, 20, 10, 255.
        case GlyphContent::SubpixelMask:
            // The atlas takes blue, green, red, alpha.
            for (std::size_t i = 0; i + 3 < image.bytes.size(); i += 4) std::swap(image.bytes[i], image.bytes[i + 2]);
            out.bytes = std::move(image.bytes);
            break;
        case GlyphContent::Mask:
            // When subpixel output is asked for but the glyph has one coverage byte per pixel,
            // that byte is repeated in all four channels: 128 becomes 128, 128, 128, 128.
            // Otherwise the mask goes out as it is.
            if (params.subpixel_rendering) {
                out.bytes.reserve(image.bytes.size() * 4);
                for (std::uint8_t b : image.bytes) out.bytes.insert(out.bytes.end(), 4, b);
            } else {
                out.bytes = std::move(image.bytes);
            }
            break;
    }
    return out;
}

void TextSystem::remove_face_for_testing(FontId id) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    // Only the database face is removed; the font id and its loaded entry remain, so lookups by
    // that id can then meet a missing face.
    state.database.remove(state.font(id).face_id);
}

uikit::TextRenderingMode TextSystem::rendering_mode(FontId, float) {
    // The same mode for any font and size.
    return uikit::TextRenderingMode::Subpixel;
}

std::uint8_t TextSystem::glyph_dilation(uikit::Rgba) {
    return 0;
}

TextSystemCounters TextSystem::counters() const {
    // Reads the atomics without the lock and without waiting for a background load, so the two
    // numbers may come from slightly different moments.
    return {state_->system_font_loads.load(), state_->rasterizations.load()};
}

}  // namespace quillon::renderer
