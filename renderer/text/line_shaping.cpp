// Laying out one line: paragraph splitting, per-grapheme font fallback, HarfBuzz
// shaping with bidirectional reordering, and the missing-glyph report.

#include <hb.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "core/log.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "renderer/text/glyph_workers.h"
#include "renderer/text/text_state.h"

namespace quillon::renderer {

using uikit::FontRun;

// A glyph straight from HarfBuzz, in design units of its face.
struct HarfBuzzGlyph {
    FaceId face = 0;
    std::uint16_t glyph = 0;
    // Byte offset into the whole text handed to HarfBuzz, not into the part that was shaped.
    std::size_t cluster = 0;
    hb_position_t x_advance = 0;
    hb_position_t x_offset = 0;
    hb_position_t y_offset = 0;
    std::size_t attr = 0;  // the span attributes it was shaped with
};

// A line of one face shaped ahead on a helper thread: all of `text`, left to right, in
// Latin script, with `features`. Laying the line out takes these glyphs where it would
// shape exactly that.
struct PreshapedLine {
    // A view of the caller's text. `shape_item` compares its address too, so these must be the
    // very bytes that are laid out later, not a copy.
    std::string_view text;
    FaceId face = 0;
    // Keeps the face alive while a helper shapes with it.
    std::shared_ptr<FontHandle> handle;
    std::vector<FeatureTag> features;
    std::vector<HarfBuzzGlyph> glyphs;
    // The loaded font the line's glyphs go to, and the line laid out with them when none
    // is missing.
    std::optional<FontId> font;
    bool emoji = false;
    float font_size = 0;
    // Left empty when the face belongs to no loaded font or a glyph is missing; the line then goes
    // through the usual layout, which can still reuse `glyphs`.
    std::optional<uikit::LineLayout> line;
};

namespace {

constexpr std::string_view kLog = "uikit::text";

using State = TextSystem::State;

const FallbackFontList& no_fallbacks() {
    static const FallbackFontList empty = std::make_shared<const std::vector<FallbackFont>>();
    return empty;
}

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: the byte 0xC3 would be -61 there and pass for ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A malformed sequence reads as the replacement character; `length` gets the decoder's length in
// that case too, and the loops here advance by it.
char32_t char_at(std::string_view text, std::size_t pos, std::size_t* length = nullptr) {
    DecodedChar d = decode_utf8(text, pos);
    if (length) *length = d.length;
    return d.valid ? d.code_point : kReplacementChar;
}

bool has_paragraph_separator(std::string_view text) {
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes below 0x80 never occur inside a longer UTF-8 sequence, so these separators can be
        // found without decoding. Only text with other bytes needs the slower second pass.
        if (c == 0x0A || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E) return true;
    }
    if (is_ascii(text)) return false;
    for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n)
        if (unicode::is_paragraph_separator(char_at(text, pos, &n))) return true;
    return false;
}

// This thread's buffer for shaping.
hb_buffer_t* thread_buffer() {
    struct Buffer {
        hb_buffer_t* buffer = hb_buffer_create();
        ~Buffer() { hb_buffer_destroy(buffer); }
    };
    // One buffer for each thread, reused from call to call and destroyed when the thread ends. A
    // caller must be done with its contents before the thread shapes again.
    thread_local Buffer own;
    return own.buffer;
}

bool same_features(const std::vector<FeatureTag>& a, const std::vector<FeatureTag>& b) {
    // Order counts: the same features listed differently compare unequal, which costs no more than
    // shaping the line again.
    return std::ranges::equal(
        a, b, [](const FeatureTag& x, const FeatureTag& y) { return x.tag == y.tag && x.value == y.value; });
}

// Shapes text[start, end), seeing the rest of `text` as context, into `out`. Takes no
// lock: any thread may shape with one face at once.
void shape_run(FontHandle& handle, std::string_view text, std::size_t start, std::size_t end, bool rtl,
               hb_script_t script, const std::vector<FeatureTag>& features, std::vector<HarfBuzzGlyph>& out) {
    hb_buffer_t* buffer = thread_buffer();
    // This clears direction, script and language as well, so all three are set again for each run.
    hb_buffer_clear_contents(buffer);
    // HarfBuzz gets the whole text with the range to shape, so that letters at the edges can join
    // with what lies beyond, as in Arabic. It also numbers clusters from the start of `text`, so
    // callers need not add `start`.
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(end - start));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    // A function's static is initialised once even when several threads arrive together, which
    // matters because helpers run this too.
    static const hb_language_t english = hb_language_from_string("en-US", -1);
    hb_buffer_set_language(buffer, english);
    std::vector<hb_feature_t> hb_features;
    hb_features.reserve(features.size());
    for (const FeatureTag& f : features)
        hb_features.push_back({f.tag, f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    hb_shape(handle.hb(), buffer, hb_features.data(), static_cast<unsigned>(hb_features.size()));
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    out.reserve(out.size() + count);
    // After shaping, `codepoint` holds a glyph index and no longer a character. The last field,
    // `attr`, is a placeholder that `LineLayouter::run` fills in.
    for (unsigned i = 0; i < count; ++i)
        out.push_back({handle.face_id(), static_cast<std::uint16_t>(infos[i].codepoint), infos[i].cluster,
                       positions[i].x_advance, positions[i].x_offset, positions[i].y_offset, 0});
}

std::optional<FaceId> default_face(State& state, const SpanAttributes& a) {
    for (std::string_view family : {"Noto Sans", "DejaVu Sans", "FreeSans"})
        if (auto id = state.database.match(family, a.weight, a.style, a.stretch)) return id;
    // Last resort: the first face in the database that has a family name, whatever its weight or
    // style. Without one there is no face, and the text that needs it gets no glyphs.
    for (const FaceInfo& face : state.database.faces())
        if (!face.families.empty()) return face.id;
    return std::nullopt;
}

// A family that is empty or not installed falls through to the default face, so a wrong name still
// gives text as long as the database has a named face.
std::optional<FaceId> face_for(State& state, const SpanAttributes& a) {
    if (!a.family.empty())
        if (auto id = state.database.match(a.family, a.weight, a.style, a.stretch)) return id;
    return default_face(state, a);
}

// One span of the attribute list: text[start, end) in attrs[attr].
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t attr = 0;
};

// One glyph as the layout places it.
struct LaidGlyph {
    FaceId face = 0;
    std::uint16_t glyph = 0;
    std::size_t cluster = 0;
    float x = 0;
    float y = 0;
    // The loaded font the glyph's span was meant for. The glyph may have come from another face,
    // so `shape_with_fallback` compares the faces before it uses this.
    FontId caller = 0;
};

// Sizes are scaled to the font size. Ascent and descent both count as positive and start from 0,
// so a face with odd metrics cannot make them negative.
struct Layout {
    std::vector<LaidGlyph> glyphs;
    float width = 0;
    float ascent = 0;
    float descent = 0;
};

// Lays out one line: `run` cuts it into items, shapes them in visual order and places the glyphs
// along a pen. It holds references and a view, so the state, text, attributes and spans must
// outlive it. Spans must be in text order, because items are gathered in the order of the spans.
class LineLayouter {
public:
    LineLayouter(State& state, std::string_view text, const std::vector<SpanAttributes>& attrs,
                 const std::vector<Span>& spans, float font_size)
        : state_(state), text_(text), attrs_(attrs), spans_(spans), font_size_(font_size) {}

    std::optional<Layout> run();

private:
    State& state_;
    std::string_view text_;
    const std::vector<SpanAttributes>& attrs_;
    const std::vector<Span>& spans_;
    float font_size_;
    // Parallel to `attrs_` and filled by `run`; an empty entry means that no face was found.
    std::vector<std::optional<FaceId>> faces_of_attrs_;

    void shape_item(std::size_t start, std::size_t end, FaceId face, const SpanAttributes& a, bool rtl,
                    hb_script_t script, std::vector<HarfBuzzGlyph>& out);
    void shape_with_common_fallback(std::size_t start, std::size_t end, FaceId face, const SpanAttributes& a, bool rtl,
                                    hb_script_t script, std::vector<HarfBuzzGlyph>& out);
};

void LineLayouter::shape_item(std::size_t start, std::size_t end, FaceId face, const SpanAttributes& a, bool rtl,
                              hb_script_t script, std::vector<HarfBuzzGlyph>& out) {
    // Glyphs shaped ahead stand in only for the identical request: the same bytes in memory, the
    // whole line, left to right, Latin, same face and features. A paragraph segment or a fallback
    // range differs in at least one of these and is shaped here.
    if (const PreshapedLine* ahead = state_.preshaped;
        ahead && ahead->text.data() == text_.data() && ahead->text.size() == text_.size() && start == 0 &&
        end == text_.size() && !rtl && script == HB_SCRIPT_LATIN && ahead->face == face &&
        same_features(ahead->features, a.features)) {
        out.insert(out.end(), ahead->glyphs.begin(), ahead->glyphs.end());
        return;
    }
    std::shared_ptr<FontHandle> handle = state_.database.handle(face);
    // A face without a handle adds no glyphs, so its text takes up no width and is not reported as
    // missing.
    if (!handle) return;
    shape_run(*handle, text_, start, end, rtl, script, a.features, out);
}

// Shapes one item; clusters that come out as glyph 0 are shaped again with the first
// common fallback family that has their characters.
void LineLayouter::shape_with_common_fallback(std::size_t start, std::size_t end, FaceId face, const SpanAttributes& a,
                                              bool rtl, hb_script_t script, std::vector<HarfBuzzGlyph>& out) {
    // Kept apart from `out`, which already holds earlier items, so that the search for missing
    // glyphs sees this item alone.
    std::vector<HarfBuzzGlyph> shaped;
    shape_item(start, end, face, a, rtl, script, shaped);
    if (std::none_of(shaped.begin(), shaped.end(), [](const HarfBuzzGlyph& g) { return g.glyph == 0; })) {
        out.insert(out.end(), shaped.begin(), shaped.end());
        return;
    }
    std::vector<std::size_t> clusters;
    std::vector<std::size_t> missing;
    for (const HarfBuzzGlyph& g : shaped) {
        clusters.push_back(g.cluster);
        if (g.glyph == 0) missing.push_back(g.cluster);
    }
    // Right-to-left glyphs come with falling clusters, and one cluster may have several glyphs.
    // Sorted and unique, each cluster's end is simply the start of the next.
    std::sort(clusters.begin(), clusters.end());
    clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

    // Consecutive missing clusters form one range to shape again.
    struct Range {
        std::size_t start, end;
        std::vector<std::size_t> starts;
        std::vector<HarfBuzzGlyph> replacement;
        bool replaced = false;
        bool emitted = false;
    };
    std::vector<Range> ranges;
    for (std::size_t c : missing) {
        // With clusters 0, 1, 4 and 7 in an item ending at 8, and 1 and 4 missing: 1 gives the
        // range 1 to 4, then 4 equals that end and stretches the range to 7. The last cluster has
        // no successor and ends with the item.
        auto next = std::upper_bound(clusters.begin(), clusters.end(), c);
        std::size_t cluster_end = next == clusters.end() ? end : *next;
        if (!ranges.empty() && ranges.back().end == c) {
            ranges.back().end = cluster_end;
            ranges.back().starts.push_back(c);
        } else {
            ranges.push_back({c, cluster_end, {c}, {}, false, false});
        }
    }
    // A family that has every character of the range wins; else one that has the
    // first character of each missing cluster (marks may then stay missing).
    for (Range& range : ranges) {
        auto covers_all = [&](FontHandle& h) {
            for (std::size_t pos = range.start, n = 0; pos < range.end; pos += n)
                if (h.glyph_of(char_at(text_, pos, &n)) == 0) return false;
            return true;
        };
        auto covers_starts = [&](FontHandle& h) {
            return std::all_of(range.starts.begin(), range.starts.end(),
                               [&](std::size_t s) { return h.glyph_of(char_at(text_, s)) != 0; });
        };
        // The strict test goes through all the families before the loose one begins, so a later
        // family with every character beats an earlier one that has only the first of each
        // cluster.
        for (int pass = 0; pass < 2 && !range.replaced; ++pass) {
            for (std::string_view family : kCommonFallbackFamilies) {
                auto candidate = state_.database.match(family, a.weight, a.style, a.stretch);
                // The face that has just failed is not tried again.
                if (!candidate || *candidate == face) continue;
                auto handle = state_.database.handle(*candidate);
                if (!handle || !(pass == 0 ? covers_all(*handle) : covers_starts(*handle))) continue;
                // Shaped directly and not through this method again, so there is one level of
                // fallback: a glyph still missing in the replacement stays missing.
                shape_item(range.start, range.end, *candidate, a, rtl, script, range.replacement);
                range.replaced = true;
                break;
            }
        }
    }
    // `shaped` is in visual order, so the whole replacement goes in where the range's first glyph
    // stood and the range's other glyphs are dropped. Ranges that found no family keep their glyph
    // 0, which `shape_with_fallback` looks for later.
    for (const HarfBuzzGlyph& g : shaped) {
        auto range = std::find_if(ranges.begin(), ranges.end(), [&](const Range& r) {
            return r.replaced && g.cluster >= r.start && g.cluster < r.end;
        });
        if (range == ranges.end()) {
            out.push_back(g);
        } else if (!range->emitted) {
            out.insert(out.end(), range->replacement.begin(), range->replacement.end());
            range->emitted = true;
        }
    }
}

// The script of every character, with Common and Inherited ones taking their neighbour's.
std::vector<std::pair<std::size_t, hb_script_t>> script_runs(std::string_view text, std::size_t start,
                                                             std::size_t end) {
    // Each entry is a start offset and a script; it ends where the next begins, the last one at
    // `end`. For "да, ok" the entries are 0 Cyrillic and 6 Latin: the comma and the space, at 4
    // and 5, stay with the Cyrillic before them.
    std::vector<std::pair<std::size_t, hb_script_t>> runs;
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    hb_script_t current = HB_SCRIPT_INVALID;
    for (std::size_t pos = start, n = 0; pos < end; pos += n) {
        hb_script_t s = hb_unicode_script(funcs, char_at(text, pos, &n));
        if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) {
            if (runs.empty()) runs.push_back({pos, HB_SCRIPT_COMMON});
            continue;
        }
        if (runs.size() == 1 && runs.front().second == HB_SCRIPT_COMMON) {
            runs.front().second = s;  // leading neutral characters join the first real script
            current = s;
            continue;
        }
        if (s != current) {
            runs.push_back({pos, s});
            current = s;
        }
    }
    if (runs.empty()) runs.push_back({start, HB_SCRIPT_COMMON});
    // Text of nothing but digits, spaces or punctuation counts as Latin, the script that ASCII
    // lines get without a scan.
    if (runs.front().second == HB_SCRIPT_COMMON) runs.front().second = HB_SCRIPT_LATIN;
    return runs;
}

std::optional<Layout> LineLayouter::run() {
    if (text_.empty()) return std::nullopt;
    faces_of_attrs_.resize(attrs_.size());
    // Matched once for each attribute set, since many items may share one.
    for (std::size_t i = 0; i < attrs_.size(); ++i) faces_of_attrs_[i] = face_for(state_, attrs_[i]);

    bool ascii = is_ascii(text_);
    // ASCII has no right-to-left letters, so the whole line is one run and the bidirectional
    // algorithm can be skipped.
    std::vector<unicode::BidiRun> bidi_runs =
        ascii ? std::vector<unicode::BidiRun>{{0, text_.size(), false}} : unicode::bidi_visual_runs(text_);

    std::vector<HarfBuzzGlyph> shaped;
    // A stretch with one direction, one span and one script: HarfBuzz takes a single direction,
    // script and font for each call.
    struct Item {
        std::size_t start, end, span;
        hb_script_t script;
    };
    std::vector<Item> items;
    for (const unicode::BidiRun& run : bidi_runs) {
        items.clear();
        auto scripts = ascii ? std::vector<std::pair<std::size_t, hb_script_t>>{{run.start, HB_SCRIPT_LATIN}}
                             : script_runs(text_, run.start, run.end);
        for (std::size_t s = 0; s < spans_.size(); ++s) {
            std::size_t a = std::max(spans_[s].start, run.start);
            std::size_t b = std::min(spans_[s].end, run.end);
            // Cuts the span where scripts change. In a run from 0 to 10 with spans 0-4 and 4-10
            // and scripts starting at 0 and 6, the items are 0-4, 4-6 and 6-10.
            for (std::size_t k = 0; k < scripts.size() && a < b; ++k) {
                std::size_t ks = std::max(a, scripts[k].first);
                std::size_t ke = std::min(b, k + 1 < scripts.size() ? scripts[k + 1].first : run.end);
                if (ks < ke) items.push_back({ks, ke, s, scripts[k].second});
            }
        }
        // The items were gathered in text order, but in a right-to-left run the last stands
        // leftmost. HarfBuzz already orders the glyphs within one item.
        if (run.right_to_left) std::reverse(items.begin(), items.end());
        for (const Item& item : items) {
            const Span& span = spans_[item.span];
            auto face = faces_of_attrs_[span.attr];
            if (!face) continue;
            std::size_t first = shaped.size();
            shape_with_common_fallback(item.start, item.end, *face, attrs_[span.attr], run.right_to_left, item.script,
                                       shaped);
            // Starts at `first`, because the earlier glyphs already carry the attributes of their
            // own items.
            for (std::size_t i = first; i < shaped.size(); ++i) shaped[i].attr = span.attr;
        }
    }
    if (shaped.empty()) return std::nullopt;

    Layout layout;
    layout.glyphs.reserve(shaped.size());
    float pen = 0;
    // An id no glyph is expected to have, so that the first glyph looks up its scale.
    FaceId last_face = ~FaceId{0};
    float scale = 0;
    std::vector<FaceId> faces_seen;
    for (const HarfBuzzGlyph& g : shaped) {
        if (g.face != last_face) {
            auto handle = state_.database.handle(g.face);
            // Design units to layout units: at size 16 in a face of 2048 units per em the scale is
            // 1/128, and an advance of 1024 becomes 8.
            scale = font_size_ / static_cast<float>(handle ? handle->units_per_em() : 1000);
            last_face = g.face;
            if (handle && std::find(faces_seen.begin(), faces_seen.end(), g.face) == faces_seen.end()) {
                faces_seen.push_back(g.face);
                hb_font_extents_t extents{};
                hb_font_get_h_extents(handle->hb(), &extents);
                // Fallback faces count as well, so one foreign glyph can make the line taller.
                // HarfBuzz gives the descender as a negative number, hence the minus below: -400
                // at a scale of 0.02 gives a descent of 8.
                layout.ascent = std::max(layout.ascent, extents.ascender * scale);
                layout.descent = std::max(layout.descent, -extents.descender * scale);
            }
        }
        // HarfBuzz offsets grow upwards and the layout's y grows downwards, so y changes sign. The
        // offset moves this glyph alone; the pen moves on by the advance.
        layout.glyphs.push_back(
            {g.face, g.glyph, g.cluster, pen + g.x_offset * scale, -g.y_offset * scale, attrs_[g.attr].caller_value});
        pen += g.x_advance * scale;
    }
    layout.width = pen;
    return layout;
}

}  // namespace

// Turns font runs into spans of attributes, lets LineLayouter shape them, then maps the faces that
// come back to loaded fonts. It may load the installed fonts and append to `loaded_fonts`, so the
// caller must hold the state's lock.
uikit::LineLayout TextSystem::State::shape_with_fallback(std::string_view text, std::span<const FontRun> runs,
                                                         float font_size) {
    // Step 1: the attribute list. attrs[0] is the shaper's default.
    std::vector<SpanAttributes> attrs(1);
    attrs.reserve(4);
    std::vector<Span> spans;
    spans.reserve(4);
    std::size_t offset = 0;
    for (const FontRun& run : runs) {
        // Runs may reach past the text: for 5 bytes, runs of 3 and 10 give 0-3 and 3-5. The offset
        // moves on even for a run that is skipped, so that later runs keep their place.
        std::size_t start = std::min(offset, text.size());
        std::size_t end = std::min(offset + run.len, text.size());
        offset += run.len;
        auto attributes = span_attributes_for_font(run.font_id);
        // A font without attributes leaves a gap here, which is filled with the default attributes
        // further down.
        if (!attributes || start >= end) continue;
        std::size_t primary = attrs.size();
        attrs.push_back(attributes->primary);
        const auto& fallbacks = attributes->fallbacks ? *attributes->fallbacks : *no_fallbacks();
        if (fallbacks.empty()) {
            spans.push_back({start, end, primary});
            continue;
        }
        // The fallbacks' attributes follow the primary's without a gap, so fallback k is found at
        // `first_fallback + k`.
        std::size_t first_fallback = attrs.size();
        for (const FallbackFont& k : fallbacks) {
            // A fallback keeps the weight, style, stretch and features of the run's font; its
            // family and the font id it reports are its own.
            SpanAttributes a = attributes->primary;
            a.family = k.family;
            a.caller_value = k.font_id;
            attrs.push_back(std::move(a));
        }
        auto covers = [&](FontId id, char32_t c) {
            return id < loaded_fonts.size() && loaded_fonts[id].font->glyph_of(c) != 0;
        };
        // Assign each grapheme by its first character: the run's font, the current
        // fallback, or the first fallback that has it.
        constexpr std::size_t kPrimary = SIZE_MAX;
        std::size_t current = kPrimary;
        std::size_t segment_start = start;
        // Ends the segment under way at `at` with the font in `current`, so it must be called
        // before `current` changes. An empty segment adds no span.
        auto close_segment = [&](std::size_t at) {
            if (at > segment_start)
                spans.push_back({segment_start, at, current == kPrimary ? primary : first_fallback + current});
            segment_start = at;
        };
        std::string_view run_text = text.substr(start, end - start);
        // The loop below would give all of an ASCII run to the run's own font anyway, so the split
        // into graphemes is saved.
        if (is_ascii(run_text)) {
            spans.push_back({start, end, primary});
            continue;
        }
        std::size_t pos = start;
        for (std::string_view grapheme : unicode::graphemes(run_text)) {
            std::size_t choice = kPrimary;
            char32_t c = grapheme.empty() ? 0 : char_at(grapheme, 0);
            if (grapheme.empty() || c < 0x80 || covers(run.font_id, c)) {
                // ASCII goes back to the run's font without asking whether it has the character; a
                // gap there is left to the common fallback families.
                choice = kPrimary;
            } else if (current != kPrimary && covers(fallbacks[current].font_id, c)) {
                // Staying with the current fallback keeps neighbouring graphemes in one span, even
                // if a font earlier in the list has this one too.
                choice = current;
            } else {
                for (std::size_t k = 0; k < fallbacks.size(); ++k) {
                    if (covers(fallbacks[k].font_id, c)) {
                        choice = k;
                        break;
                    }
                }
            }
            if (choice != current) {
                // For graphemes of 1, 3 and 3 bytes, the first ASCII and the others in fallback 0,
                // this closes 0-1 for the run's font at offset 1, and the call after the loop
                // closes 1-7 for the fallback.
                close_segment(pos);
                current = choice;
            }
            pos += grapheme.size();
        }
        close_segment(end);
    }
    // Text outside every span keeps the default attributes.
    std::vector<Span> full;
    // LineLayouter shapes nothing outside a span, so gaps before, between and after the spans must
    // be filled or their text would vanish.
    full.reserve(spans.size() + 2);
    std::size_t at = 0;
    for (const Span& s : spans) {
        if (s.start > at) full.push_back({at, s.start, 0});
        full.push_back(s);
        at = s.end;
    }
    if (at < text.size()) full.push_back({at, text.size(), 0});

    // Steps 2 and 3: lay out, and once in the system's life load the installed fonts
    // and lay out again when a glyph is missing.
    std::optional<Layout> layout = LineLayouter(*this, text, attrs, full, font_size).run();
    auto has_missing = [](const Layout& l) {
        return std::any_of(l.glyphs.begin(), l.glyphs.end(), [](const LaidGlyph& g) { return g.glyph == 0; });
    };
    if (layout && !system_fonts_loaded && has_missing(*layout)) {
        // `run` matches faces afresh, so the second layout can choose from the fonts just loaded.
        // Glyphs missing after that are left as they are.
        load_system_fonts();
        layout = LineLayouter(*this, text, attrs, full, font_size).run();
    }

    // Step 4.
    if (!layout) return uikit::LineLayout{font_size, 0, 0, 0, {}, text.size()};

    // Step 5: the graphemes that came out missing.
    std::optional<std::vector<MissingGrapheme>> missing;
    if (missing_glyph_handler) {
        // Made even if nothing turns out to be missing: once there is a layout, the handler is
        // called with an empty list too.
        missing.emplace();
        std::vector<std::size_t> offsets;
        offsets.reserve(4);
        for (const LaidGlyph& g : layout->glyphs)
            if (g.glyph == 0) offsets.push_back(g.cluster);
        // Glyphs are in visual order, so their clusters may run backwards; the walk below needs
        // rising offsets.
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        if (!offsets.empty()) {
            std::size_t gs = 0;
            auto next = offsets.begin();
            for (std::string_view grapheme : unicode::graphemes(text)) {
                std::size_t ge = gs + grapheme.size();
                while (next != offsets.end() && *next < gs) ++next;
                // Both lists rise, so one pass is enough. A grapheme is added once however many of
                // its offsets are missing: with graphemes 0-3 and 3-9 and offsets 3 and 6, the
                // second is listed a single time.
                if (next != offsets.end() && *next < ge) {
                    std::size_t o = *next;
                    bool monospaced = false;
                    if (!runs.empty()) {
                        // The last run stands in when the runs end before this offset.
                        const FontRun* found = &runs.back();
                        std::size_t run_end = 0;
                        for (const FontRun& r : runs) {
                            run_end += r.len;
                            if (run_end > o) {
                                found = &r;
                                break;
                            }
                        }
                        // Asks about the font the run named, not the fallback face that failed to
                        // supply the glyph.
                        const FaceInfo* face = database.face(font(found->font_id).face_id);
                        monospaced = face && face->monospaced;
                    }
                    missing->push_back({std::string(grapheme), monospaced});
                }
                gs = ge;
            }
        }
    }

    // Step 6: glyphs to runs of loaded fonts.
    uikit::LineLayout line{font_size, layout->width, layout->ascent, layout->descent, {}, text.size()};
    for (const LaidGlyph& g : layout->glyphs) {
        std::optional<FontId> id;
        // Several loaded fonts may share one face, so the span's own font is preferred; otherwise
        // the first loaded font with that face is taken.
        if (g.caller < loaded_fonts.size() && loaded_fonts[g.caller].face_id == g.face) {
            id = g.caller;
        } else {
            for (FontId i = 0; i < loaded_fonts.size(); ++i) {
                if (loaded_fonts[i].face_id == g.face) {
                    id = i;
                    break;
                }
            }
        }
        if (!id) {
            std::shared_ptr<FontHandle> handle = database.handle(g.face);
            const FaceInfo* face = database.face(g.face);
            if (!handle || !face) {
                // The glyph is dropped, but its advance is already in the positions and the width,
                // so its neighbours do not move.
                QLOG_WARN(kLog, "fallback font id cannot be resolved for face {}: {}", g.face,
                          !handle ? "the font system has no font for it" : "it is not in the font database");
                continue;
            }
            // A font's id is its index, so it is read before the push. The reference below is
            // taken afterwards, because growing the vector may move its elements.
            id = loaded_fonts.size();
            loaded_fonts.push_back(
                {{}, std::move(handle), g.face, no_fallbacks(), face->post_script_name == "NotoColorEmoji"});
        }
        const LoadedFont& loaded = loaded_fonts[*id];
        // Positions are settled by now, so the skipped glyph still leaves its advance in the line.
        if (g.glyph == 3 && loaded.is_emoji) continue;
        uikit::ShapedGlyph placed{g.glyph, {g.x, g.y}, g.cluster, loaded.is_emoji};
        // Runs follow visual order, and one font may have several of them when another font's
        // glyphs stand between.
        if (line.runs.empty() || line.runs.back().font_id != *id) {
            line.runs.push_back({*id, {}});
            line.runs.back().glyphs.reserve(1);
        }
        line.runs.back().glyphs.push_back(placed);
    }

    // Step 7.
    if (missing_glyph_handler) (*missing_glyph_handler)(std::move(*missing));
    return line;
}

// Shapes text[start, end) as a line of its own and appends it to `line`, whose width so far is
// where the new glyphs begin.
void TextSystem::State::shape_segment(uikit::LineLayout& line, std::string_view text, std::size_t start,
                                      std::size_t end, std::span<const FontRun> runs, float font_size) {
    if (start >= end) return;
    std::vector<FontRun> clipped;
    clipped.reserve(4);
    std::size_t f = 0;
    for (const FontRun& run : runs) {
        if (f >= end) break;
        std::size_t h = f + run.len;
        // Cuts the runs to the segment: runs of 4 and 6 bytes with a segment from 3 to 8 leave
        // lengths 1 and 4, which add up to the segment's 5 bytes.
        std::size_t a = std::max(f, start);
        std::size_t b = std::min(h, end);
        if (a < b) clipped.push_back({b - a, run.font_id});
        f = h;
    }
    uikit::LineLayout segment = shape_with_fallback(text.substr(start, end - start), clipped, font_size);
    for (uikit::ShapedRun& run : segment.runs) {
        for (uikit::ShapedGlyph& g : run.glyphs) {
            // The segment was shaped from offset 0 and x 0. Both are shifted here, so `line.width`
            // must not grow until the loop is over.
            g.index += start;
            g.position.x += line.width;
        }
        // Joins glyphs of one font across the cut, so that a separator alone does not start a new
        // run.
        if (!line.runs.empty() && line.runs.back().font_id == run.font_id) {
            auto& glyphs = line.runs.back().glyphs;
            glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        } else {
            line.runs.push_back(std::move(run));
        }
    }
    line.width += segment.width;
    line.ascent = std::max(line.ascent, segment.ascent);
    line.descent = std::max(line.descent, segment.descent);
}

uikit::LineLayout TextSystem::State::layout_line(std::string_view text, float font_size,
                                                 std::span<const FontRun> runs) {
    if (!has_paragraph_separator(text)) return shape_with_fallback(text, runs, font_size);
    uikit::LineLayout line{font_size, 0, 0, 0, {}, text.size()};
    std::size_t prev = 0;
    // Separators become segments of their own: "ab", a line feed and "cd" are shaped as 0-2, 2-3
    // and 3-5. Direction is thus worked out for each paragraph alone, and empty segments are
    // ignored by `shape_segment`.
    for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n) {
        if (!unicode::is_paragraph_separator(char_at(text, pos, &n))) continue;
        shape_segment(line, text, prev, pos, runs, font_size);
        shape_segment(line, text, pos, pos + n, runs, font_size);
        prev = pos + n;
    }
    shape_segment(line, text, prev, text.size(), runs, font_size);
    return line;
}

uikit::LineLayout TextSystem::layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) {
    State& state = this->state();
    std::unique_lock guard(state.lock);
    return state.layout_line(text, font_size, runs);
}

namespace {

// What `shape_with_fallback` and the line layouter would shape for a line set in one
// font, ASCII only: the whole line in the face the font's attributes match. None for any
// other line, which is shaped as it is laid out.
std::optional<PreshapedLine> shaping_ahead(State& state, std::string_view text, float font_size,
                                           std::span<const FontRun> runs) {
    // The first run must cover the whole text. The run's fallback fonts need no look, since
    // `shape_with_fallback` gives ASCII runs to the primary font.
    if (text.empty() || runs.empty() || runs.front().len < text.size() || !is_ascii(text) ||
        has_paragraph_separator(text))
        return std::nullopt;
    const FontId font = runs.front().font_id;
    auto attributes = state.span_attributes_for_font(font);
    if (!attributes) return std::nullopt;
    auto face = face_for(state, attributes->primary);
    if (!face) return std::nullopt;
    // Looked up here, where the caller holds the state's lock, so that the helpers need nothing
    // from the state.
    std::shared_ptr<FontHandle> handle = state.database.handle(*face);
    if (!handle) return std::nullopt;
    PreshapedLine line;
    line.text = text;
    line.face = *face;
    line.handle = std::move(handle);
    line.features = std::move(attributes->primary.features);
    line.font_size = font_size;
    // As `shape_with_fallback` gives glyphs to a font: the run's own when it has the face,
    // else the first loaded font that does.
    if (font < state.loaded_fonts.size() && state.loaded_fonts[font].face_id == *face) {
        line.font = font;
    } else {
        for (FontId i = 0; i < state.loaded_fonts.size(); ++i)
            if (state.loaded_fonts[i].face_id == *face) {
                line.font = i;
                break;
            }
    }
    if (line.font) line.emoji = state.loaded_fonts[*line.font].is_emoji;
    return line;
}

// Shapes `line` and, when its font is loaded and no glyph is missing, lays it out as
// `shape_with_fallback` does: one face, one run, so no fallback and nothing to report.
void shape_ahead(PreshapedLine& line) {
    // Uses only `line` and its face, not the state, which is what lets helpers run it for
    // different lines at once.
    shape_run(*line.handle, line.text, 0, line.text.size(), false, HB_SCRIPT_LATIN, line.features, line.glyphs);
    if (!line.font) return;
    // A missing glyph needs fallback and a report, which only the full layout can give; the glyphs
    // stay for it to start from.
    if (std::ranges::any_of(line.glyphs, [](const HarfBuzzGlyph& g) { return g.glyph == 0; })) return;
    const float scale = line.font_size / static_cast<float>(line.handle->units_per_em());
    hb_font_extents_t extents{};
    hb_font_get_h_extents(line.handle->hb(), &extents);
    // The lower bound of 0 matches `Layout`, whose ascent and descent start from 0 and can only
    // grow.
    uikit::LineLayout laid{
        line.font_size,  0, std::max(0.0f, extents.ascender * scale), std::max(0.0f, -extents.descender * scale), {},
        line.text.size()};
    laid.runs.push_back({*line.font, {}});
    std::vector<uikit::ShapedGlyph>& glyphs = laid.runs.back().glyphs;
    glyphs.reserve(line.glyphs.size());
    float pen = 0;
    for (const HarfBuzzGlyph& g : line.glyphs) {
        const uikit::ShapedGlyph placed{
            g.glyph, {pen + g.x_offset * scale, -g.y_offset * scale}, g.cluster, line.emoji};
        // Moved on before the test below, so a glyph left out still takes up its width, as in
        // `shape_with_fallback`.
        pen += g.x_advance * scale;
        if (g.glyph == 3 && line.emoji) continue;
        glyphs.push_back(placed);
    }
    laid.width = pen;
    // The full layout opens a run only when it places a glyph, so an empty one must not remain
    // here.
    if (glyphs.empty()) laid.runs.clear();
    line.line = std::move(laid);
}

// The face and the features as bytes: the key is only ever compared, never shown.
std::string plan_key(FaceId face, const std::vector<FeatureTag>& features) {
    // All the parts have a fixed size, so two different lists of features cannot run together into
    // the same key.
    std::string key(reinterpret_cast<const char*>(&face), sizeof face);
    for (const FeatureTag& f : features) {
        key.append(reinterpret_cast<const char*>(&f.tag), sizeof f.tag);
        key.append(reinterpret_cast<const char*>(&f.value), sizeof f.value);
    }
    return key;
}

}  // namespace

// Works in two stages: lines that qualify are shaped on the helpers first, then all lines are
// collected in order, with those not finished ahead laid out here. The result has one layout for
// each request, at the same index.
std::vector<uikit::LineLayout> TextSystem::layout_lines(std::span<const uikit::LineRequest> lines) {
    // Fewer are quicker shaped here than handed out: a line takes about 7 µs, and for a
    // few dozen lines waking the helpers costs what sharing them saves.
    constexpr std::size_t kWorthSharing = 32;
    State& state = this->state();
    // Held throughout, while the helpers work too; what they run must therefore never take this
    // lock.
    std::unique_lock guard(state.lock);
    std::vector<PreshapedLine> ahead;
    // Null for a line that was not shaped ahead.
    std::vector<PreshapedLine*> ahead_of_line(lines.size(), nullptr);
    if (lines.size() >= kWorthSharing && glyph_helper_count() > 0) {
        std::vector<std::size_t> line_of_job;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (auto line = shaping_ahead(state, lines[i].text, lines[i].font_size, lines[i].runs)) {
                ahead.push_back(std::move(*line));
                line_of_job.push_back(i);
            }
        }
        // Counted again after the selection: of 40 lines with 10 that qualify, none is shared out.
        GlyphWorkers* workers = ahead.size() >= kWorthSharing ? state.workers() : nullptr;
        if (workers) {
            // HarfBuzz makes a face's lookup tables and a shaping plan for each set of
            // features the first time they are used, on whichever threads ask at once:
            // one line of each new pair is shaped here first, so they are made once.
            std::vector<PreshapedLine*> shared;
            shared.reserve(ahead.size());
            for (PreshapedLine& line : ahead) {
                // The set lives in the state, so in later calls lines with a known pair of face
                // and features all go to the helpers.
                if (state.shaped_plans.insert(plan_key(line.face, line.features)).second)
                    shape_ahead(line);
                else
                    shared.push_back(&line);
            }
            state.take_prepared_glyphs();  // the helpers are free again, and the glyphs kept
            workers->run(shared.size(), [&](std::size_t i) { shape_ahead(*shared[i]); });
            // Pointers are taken only now that `ahead` has stopped growing, as growth would move
            // its elements.
            for (std::size_t j = 0; j < ahead.size(); ++j) ahead_of_line[line_of_job[j]] = &ahead[j];
        }
    }
    struct Done {
        State& state;
        // `preshaped` points into the local `ahead`, so it is reset on every way out, exceptions
        // included.
        ~Done() { state.preshaped = nullptr; }
    } done{state};
    std::vector<uikit::LineLayout> laid_out;
    laid_out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (PreshapedLine* ahead = ahead_of_line[i]; ahead && ahead->line) {
            laid_out.push_back(std::move(*ahead->line));
            // No glyph is missing in such a line, yet the handler gets its empty list, as it would
            // from `shape_with_fallback`.
            if (state.missing_glyph_handler) (*state.missing_glyph_handler)({});
            continue;
        }
        // Set for each line that gets here, null included, so that no line meets the glyphs of the
        // one before.
        state.preshaped = ahead_of_line[i];
        laid_out.push_back(state.layout_line(lines[i].text, lines[i].font_size, lines[i].runs));
    }
    return laid_out;
}

}  // namespace quillon::renderer
