/*
 * Turns an item's cached tags into a row of small coloured shapes with one combined label. The
 * colours are resolved and capped first, then one box is built per colour. A shape's position in
 * the row picks its height, so the cap is what keeps that lookup in range. The label comes from a
 * second pass over the same cached tags, so it also names tags that got no shape.
 */
#include "app/ui/tag_ribbons/tag_dots.h"

#include <algorithm>

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "uikit/element/image.h"

namespace quillon::app::ui::tag_ribbons {

namespace stdfs = std::filesystem;
using uikit::px;

namespace {

// One ribbon: a box that clips the full 6 × 12 shape moved up, so only its lower part shows.
uikit::Box ribbon(const std::string& id, std::size_t index, TagColor color) {
    const float height = kRibbonHeights[index];
    // The last ribbon has height 9, so its layers move up by 12 - 9 = 3 and lose their top 3
    // pixels to the clipping box.
    const float lift = kRibbonHeights[0] - height;
    // Both layers share one geometry so the fold stays aligned with the ribbon. The fold is black
    // at 14% opacity, which shades whatever tag colour it lies on.
    auto layer = [&](const char* asset, uikit::Rgba colour) {
        uikit::Svg svg(asset);
        svg.absolute().top(px(-lift)).left(px(0)).w(px(kRibbonWidth)).h(px(kRibbonHeights[0])).text_color(colour);
        return svg;
    };
    uikit::Box box;
    box.id(uikit::ElementId(id, index))
        .relative()
        .overflow_hidden()
        .shrink_0()
        .w(px(kRibbonWidth))
        .h(px(height))
        .child(layer("tags/ribbon.svg", uikit::rgb8(tag_display_rgb(color))))
        .child(layer("tags/ribbon-fold.svg", uikit::Rgba{0, 0, 0, 0.14f}));
    return box;
}

}  // namespace

TagColor shown_tag_color(const settings::Settings& settings, const places::ItemTag& tag) {
    if (tag.color != TagColor::none) return tag.color;
    const auto entry = std::ranges::find(settings.tags, tag.name, &settings::TagEntry::name);
    return entry != settings.tags.end() ? entry->color : TagColor::none;
}

std::vector<TagColor> ribbon_colors(const settings::Settings& settings, const places::TagCache& tag_cache,
                                    const stdfs::path& item) {
    std::vector<TagColor> colors;
    for (const places::ItemTag& tag : places::cached_tags(tag_cache, item)) {
        const TagColor color = shown_tag_color(settings, tag);
        // Skipped before the count is checked, so a colourless tag takes no slot: red, none, blue,
        // green, yellow gives red, blue, green.
        if (color == TagColor::none) continue;
        colors.push_back(color);
        if (colors.size() == std::size(kRibbonHeights)) break;
    }
    return colors;
}

std::optional<uikit::Element> tag_dots(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                       const places::TagCache& tag_cache, const stdfs::path& item,
                                       std::string_view key) {
    const std::vector<TagColor> colors = ribbon_colors(settings, tag_cache, item);
    if (colors.empty()) return std::nullopt;
    std::string names;
    for (const places::ItemTag& tag : places::cached_tags(tag_cache, item)) {
        if (!names.empty()) names += ", ";
        names += tag.name;
    }
    // With key "a" the row is "tag-ribbons-a" and its children share "tag-ribbons-a-ribbon", told
    // apart by their index.
    const std::string id = "tag-ribbons-" + std::string(key);
    uikit::Box dots;
    dots.id(uikit::ElementId(id))
        .accessible_name(
            settings::fill_placeholder(settings::copy_text(catalog, "tags", "aria_dots"), "{names}", names))
        .shrink_0()
        .flex_row()
        .items_start()
        .gap(px(2));
    for (std::size_t i = 0; i < colors.size(); ++i) dots.child(ribbon(id + "-ribbon", i, colors[i]));
    return uikit::Element(std::move(dots));
}

}  // namespace quillon::app::ui::tag_ribbons
