#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/settings/icons/icon_preparation.h"
#include "app/settings/setting_words.h"
#include "app/settings/settings_types.h"
#include "fs/icons.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The icon box of an item in a list row: its icon or picture in the flat or the glass
// look, framed in the preview view, with an optional badge in a corner.
namespace quillon::app::ui::file_list {

struct ItemIcon {
    uikit::Rgba badge_colour;
    std::shared_ptr<const uikit::Image> picture;
    float size = 20;
    std::optional<fs::Icon> badge;
    fs::Icon icon = fs::Icon::File;
    std::uint8_t tint = 0;
    settings::ViewMode view_mode = settings::ViewMode::compact;
    bool selected = false;
    bool dimmed = false;
};

// The icon box drawn under the icon style and look, from the prepared icons where one
// fits; dimmed boxes, badge included, are drawn at opacity 0.55.
uikit::Box item_icon(settings::Theme theme, settings::IconStyle icon_style, const settings::icons::IconImages& icons,
                     const ItemIcon& item);

// The side of the glass badge for a box of `size`: half of it, 10 to 14 px.
float glass_badge_size(float size);

}  // namespace quillon::app::ui::file_list
