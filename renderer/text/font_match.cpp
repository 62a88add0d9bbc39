/*
 * Chooses one face from a list of candidates by narrowing a list of their positions, first to one
 * stretch, then to one style, then to one weight. The small templates search or filter that list
 * and read the compared property through a callable, so the same code serves all three passes. The
 * order of the passes decides the result, since each sees just what the one before it left.
 * Erasing keeps the positions ascending, so the front of the final list is the earliest of equal
 * candidates.
 */
#include "renderer/text/font_match.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillon::renderer {
namespace {

// A total order on floats, so that NaN weights cannot break the search.
bool float_less(float a, float b) {
    return std::strong_order(a, b) < 0;
}
// A NaN equals itself here when its bits agree, so a value found by a search is matched again by
// `keep_only`; with == it would empty the list.
bool float_equal(float a, float b) {
    return std::strong_order(a, b) == 0;
}

template <typename Value>
void keep_only(std::vector<std::size_t>& kept, std::span<const FontMatchProperties> all, Value value, float wanted) {
    std::erase_if(kept, [&](std::size_t i) { return !float_equal(value(all[i]), wanted); });
}

// The largest value below `limit` among the kept candidates.
template <typename Value>
std::optional<float> largest_below(const std::vector<std::size_t>& kept, std::span<const FontMatchProperties> all,
                                   Value value, float limit) {
    std::optional<float> best;
    for (std::size_t i : kept) {
        float v = value(all[i]);
        if (float_less(v, limit) && (!best || float_less(*best, v))) best = v;
    }
    return best;
}

// The mirror of `largest_below`: strictly above `limit`, and empty when nothing is. Weights 300,
// 600 and 700 with limit 500 give 600.
template <typename Value>
std::optional<float> smallest_above(const std::vector<std::size_t>& kept, std::span<const FontMatchProperties> all,
                                    Value value, float limit) {
    std::optional<float> best;
    for (std::size_t i : kept) {
        float v = value(all[i]);
        if (float_less(limit, v) && (!best || float_less(v, *best))) best = v;
    }
    return best;
}

template <typename Value>
bool has(const std::vector<std::size_t>& kept, std::span<const FontMatchProperties> all, Value value, float wanted) {
    return std::any_of(kept.begin(), kept.end(), [&](std::size_t i) { return float_equal(value(all[i]), wanted); });
}

}  // namespace

// Classes outside 1 to 9 take the nearest end: 0 gives 0.5 and 12 gives 2.0, while 5 reads entry
// 4, normal width.
float stretch_of_width_class(int width_class) {
    static constexpr float kStretch[] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f, 1.25f, 1.5f, 2.0f};
    return kStretch[std::clamp(width_class, 1, 9) - 1];
}

std::size_t choose_font_match(std::span<const FontMatchProperties> candidates, float weight, FontStyle style) {
    std::vector<std::size_t> kept(candidates.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    if (kept.empty()) return 0;

    auto stretch_of = [](const FontMatchProperties& p) { return p.stretch; };
    float stretch = 1.0f;
    if (!has(kept, candidates, stretch_of, 1.0f)) {
        auto below = largest_below(kept, candidates, stretch_of, 1.0f);
        // The list is not empty and holds no 1.0, so when nothing is narrower something is wider
        // and the dereference holds. Stretches 0.75, 0.875 and 1.25 give 0.875.
        stretch = below ? *below : *smallest_above(kept, candidates, stretch_of, 1.0f);
    }
    keep_only(kept, candidates, stretch_of, stretch);

    auto style_of = [](const FontMatchProperties& p) { return static_cast<float>(p.style); };
    FontStyle order[3];
    switch (style) {
        case FontStyle::Normal:
            order[0] = FontStyle::Normal, order[1] = FontStyle::Oblique, order[2] = FontStyle::Italic;
            break;
        case FontStyle::Italic:
            order[0] = FontStyle::Italic, order[1] = FontStyle::Oblique, order[2] = FontStyle::Normal;
            break;
        case FontStyle::Oblique:
            order[0] = FontStyle::Oblique, order[1] = FontStyle::Italic, order[2] = FontStyle::Normal;
            break;
    }
    for (FontStyle s : order) {
        if (has(kept, candidates, style_of, static_cast<float>(s))) {
            keep_only(kept, candidates, style_of, static_cast<float>(s));
            break;
        }
    }

    auto weight_of = [](const FontMatchProperties& p) { return p.weight; };
    float chosen = weight;
    if (!has(kept, candidates, weight_of, weight)) {
        std::optional<float> pick;
        // A request of 420 over 300 and 500 takes 500, and one of 460 over 400 and 500 takes 400.
        // Other requests up to 500 look lighter first, heavier ones look heavier first.
        if (weight >= 400 && weight < 450 && has(kept, candidates, weight_of, 500)) {
            pick = 500;
        } else if (weight >= 450 && weight <= 500 && has(kept, candidates, weight_of, 400)) {
            pick = 400;
        } else if (weight <= 500) {
            pick = largest_below(kept, candidates, weight_of, weight);
            if (!pick) pick = smallest_above(kept, candidates, weight_of, weight);
        } else {
            pick = smallest_above(kept, candidates, weight_of, weight);
            if (!pick) pick = largest_below(kept, candidates, weight_of, weight);
        }
        if (pick) chosen = *pick;
    }
    // `chosen` is now a weight some kept candidate has, so at least one stays.
    keep_only(kept, candidates, weight_of, chosen);
    return kept.empty() ? 0 : kept.front();
}

}  // namespace quillon::renderer
