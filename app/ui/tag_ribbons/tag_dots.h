#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/tag_cache.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "core/grouping.h"
#include "uikit/element/element.h"

// The small coloured ribbons drawn beside a tagged item in the file list, the search
// results and the workspace view.
namespace quillon::app::ui::tag_ribbons {

// The ribbons' heights, first to third: each later one shows a shorter piece of the same
// shape, its lower end always in view.
inline constexpr float kRibbonHeights[] = {12, 10.5f, 9};
inline constexpr float kRibbonWidth = 6;

// The colour a cached tag is shown in: its own, else that of the first tag-list entry of
// its name, else none.
TagColor shown_tag_color(const settings::Settings& settings, const places::ItemTag& tag);

// The colours of the item's ribbons from its cached tags, in stored order, at most three:
// a tag's own colour, else its tag-list entry's; tags without a colour are left out.
std::vector<TagColor> ribbon_colors(const settings::Settings& settings, const places::TagCache& tag_cache,
                                    const std::filesystem::path& item);

// The item's ribbons, "tag-ribbons-{key}" (`key` makes the id unique in its list), labelled
// "Tags: " and every tag's name; nothing when no tag of the item has a colour.
std::optional<uikit::Element> tag_dots(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                       const places::TagCache& tag_cache, const std::filesystem::path& item,
                                       std::string_view key);

}  // namespace quillon::app::ui::tag_ribbons
