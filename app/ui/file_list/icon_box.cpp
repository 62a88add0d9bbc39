/*
 * Builds an item's icon box in one of three layouts. item_icon tests for the glass look first, so
 * that look applies in each view mode; then comes the framed preview, and what is left is the flat
 * icon of the other views. Each branch places its own badge and returns, while the dimming is set
 * on the outer box before they part.
 */
#include "app/ui/file_list/icon_box.h"

#include <algorithm>

#include "app/settings/icons/icon_preparation.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "uikit/element/image.h"

namespace quillon::app::ui::file_list {

using uikit::px;
using uikit::rem;

namespace {

constexpr float kDimmedOpacity = 0.55f;

// Sets no corner: the caller adds the offsets, and the box that receives the badge must be
// `relative` for them to count from it.
uikit::Box badge_box(fs::Icon badge, uikit::Rgba colour, float size, float opacity) {
    uikit::Box box;
    box.absolute().opacity(opacity).child(components::icon(badge, fs::IconWeight::Fill, colour, size));
    return box;
}

// The brand and document icons keep their own drawing: the prepared pictures are of the
// plain line icons only.
bool has_prepared_picture(fs::Icon icon) {
    // An icon with a kind slot is refused here and drawn by kind_icon instead.
    return !settings::icons::icon_kind_slot(icon).has_value();
}

}  // namespace

// A size of 16 gives 10, 24 gives 12 and 40 gives 14.
float glass_badge_size(float size) {
    return std::clamp(size / 2, 10.0f, 14.0f);
}

uikit::Box item_icon(settings::Theme theme, settings::IconStyle icon_style, const settings::icons::IconImages& icons,
                     const ItemIcon& item) {
    const bool dark = theme == settings::Theme::dark;
    uikit::Box box;
    box.relative().shrink(0);
    if (item.dimmed) box.opacity(kDimmedOpacity);

    if (icon_style == settings::IconStyle::glass) {
        box.mr(px(item.view_mode == settings::ViewMode::preview ? 12 : 8));
        components::TileContent content = item.icon;
        // The picture takes the icon's place in the tile; the icon stays when the pointer is null.
        if (item.picture) content = item.picture;
        box.child(components::kind_tile(item.tint, item.size, dark, std::move(content)));
        if (item.badge) {
            uikit::Box badge = badge_box(*item.badge, item.badge_colour, glass_badge_size(item.size), 0.85f);
            // The badge may stick out by 3 px because this box does not clip; the preview frame
            // below does, so its badge sits 3 px inside.
            badge.right(px(-3)).bottom(px(-3));
            box.child(std::move(badge));
        }
        return box;
    }

    if (item.view_mode == settings::ViewMode::preview) {
        // The frame is wider than tall: a size of 40 gives 48 by 40 px.
        box.w(px(1.2f * item.size))
            .h(px(item.size))
            .mr(rem(0.75f))
            .flex_row()
            .items_center()
            .justify_center()
            .rounded(6)
            .overflow_hidden()
            .border(1)
            .border_color(uikit::rgb8(dark ? 0x35312B : 0xE3E0DA))
            .bg(uikit::LinearGradient{180, uikit::rgb8(dark ? 0x2E2A25 : 0xF2ECE2), 0,
                                      uikit::rgb8(dark ? 0x27241F : 0xE9E3D9), 1});
        if (item.picture) {
            uikit::Img picture(item.picture);
            // A radius of 5 follows the inner side of the frame's 1 px border, whose outer radius
            // is 6.
            picture.size_full().rounded(5).object_fit(uikit::ObjectFit::Cover);
            box.child(std::move(picture));
        } else {
            box.child(components::kind_icon(theme, item.icon, item.selected, 0.45f * item.size));
        }
        if (item.badge) {
            uikit::Box badge = badge_box(*item.badge, item.badge_colour, 12, 0.75f);
            badge.right(px(3)).bottom(px(3));
            box.child(std::move(badge));
        }
        return box;
    }

    box.w(px(item.size + 8)).flex_row().items_center();
    std::shared_ptr<const uikit::Image> prepared;
    // Prepared pictures are used at exactly 20 px. The lookup may still come back null, and then
    // kind_icon draws the icon as it does for other sizes.
    if (item.size == 20 && has_prepared_picture(item.icon))
        prepared = components::themed_icon(icons, theme, item.icon, item.selected);
    if (prepared) {
        uikit::Img image(std::move(prepared));
        image.size(px(item.size)).object_fit(uikit::ObjectFit::Contain);
        box.child(std::move(image));
    } else {
        box.child(components::kind_icon(theme, item.icon, item.selected, item.size));
    }
    if (item.badge) {
        uikit::Box badge = badge_box(*item.badge, item.badge_colour, 11, 0.75f);
        // For a 20 px icon the 11 px badge starts at 12 and ends at 23, past the icon but within
        // the 28 px box.
        badge.left(px(0.6f * item.size)).bottom(px(-3));
        box.child(std::move(badge));
    }
    return box;
}

}  // namespace quillon::app::ui::file_list
