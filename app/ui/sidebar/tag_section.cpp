// The Tags section: one row per tag of the tag list, most recently used first, each
// opening the view of the items that carry it and offering its menu of tag edits.
#include <algorithm>
#include <optional>
#include <utility>

#include "app/places/tag_menu.h"
#include "app/places/tags.h"
#include "app/places/virtual_view.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/ui/sidebar/sidebar_pieces.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::sidebar {
namespace {

using app::window::commands::OverlayMenuItem;
using uikit::px;
using uikit::rem;

// The tag's colour dot in its 20 px slot; a ring for a tag without colour.
uikit::Element tag_dot(const std::string& name, TagColor color, const settings::ThemePalette& palette) {
    uikit::Box dot;
    // A radius far above half the 10 px side turns the box into a circle. The id is built from the
    // tag's name, so two entries of one name give their dots the same id.
    dot.id(uikit::ElementId("tag-dot", name)).size(px(10)).rounded(9999);
    if (color == TagColor::none)
        dot.border(1).border_color(palette.text_muted);
    else
        dot.bg(uikit::rgb8(tag_display_rgb(color)));
    // The dot sits centred in a box that may not shrink, so a long name beside it cannot squeeze
    // it and the names of all rows start at the same x.
    return uikit::Box().size(px(20)).shrink_0().flex_row().items_center().justify_center().child(std::move(dot));
}

}  // namespace

// Builds the menu in a fixed order: rename at index 0, the colour heading at 1, the colours from 2
// on, then a separator and delete. Each command carries the tag's name and not its place in the
// list. Moving a row shifts the indexes of those after it, and the sidebar tests choose rows by
// index.
std::vector<OverlayMenuItem> tag_row_menu(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                          const std::string& name) {
    // Only the first entry with exactly this name counts. With two entries "Dup", blue then green,
    // the blue one decides the tick.
    const auto entry = std::ranges::find(settings.tags, name, &settings::TagEntry::name);
    // An unknown name gives nullopt, which differs from TagColor::none: the first ticks no row,
    // the second ticks the row for no colour.
    const std::optional<TagColor> current =
        entry == settings.tags.end() ? std::nullopt : std::optional<TagColor>(entry->color);

    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::entry(
        settings::copy_text(catalog, "menu", "rename_tag"),
        app::window::commands::command_call("rename_tag", app::window::commands::payload::Named{name})));
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(catalog, "menu", "tag_color")));
    // The loop needs the colour values to run without gaps from 0 to orange as the last. A colour
    // numbered after orange would get no row here.
    for (std::uint8_t n = 0; n <= static_cast<std::uint8_t>(TagColor::orange); ++n) {
        const auto color = static_cast<TagColor>(n);
        OverlayMenuItem row = OverlayMenuItem::entry(
            settings::copy_text(catalog, "tags", tag_color_key(color)),
            app::window::commands::command_call("set_tag_color", app::window::commands::payload::Choice{n, {}, name}));
        row.icon = places::tag_swatch(color);
        // An empty optional equals no colour, so at most one row is ticked.
        row.checked = current == color;
        rows.push_back(std::move(row));
    }
    rows.push_back(OverlayMenuItem::separator());
    rows.push_back(OverlayMenuItem::entry(
        settings::copy_text(catalog, "menu", "delete_tag"),
        app::window::commands::command_call("delete_tag", app::window::commands::payload::Named{name})));
    return rows;
}

// `view` may be null, and then no row is active. The rows are stacked in the order sort_tags
// gives, not in that of the settings.
uikit::Element tags_body(const settings::Settings& settings, const places::VirtualView* view,
                         const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Box section;
    section.flex_col();
    for (const settings::TagEntry& tag : places::sort_tags(settings.tags)) {
        // Both the kind and the exact name must match, so a view of another kind whose text
        // happens to equal a tag's name leaves the row plain.
        const bool active = view && view->kind == places::VirtualView::Kind::tag && view->text == tag.name;
        uikit::Text label(tag.name);
        // The line height comes to about 1.125 rem, which is 18 px at a 16 px rem. The zero
        // minimum width lets the label become narrower than its text, which the truncation needs.
        label.text_size(rem(0.8125f))
            .line_height(rem(0.8125f * 1.3846f))
            .font_weight(400)
            .whitespace_nowrap()
            .truncate()
            .min_w(px(0));
        uikit::Box row;
        row.id(uikit::ElementId("sidebar-tag-" + tag.name))
            .accessible_name(tag.name)
            .flex_row()
            .items_center()
            .h(rem(2))
            .padding_x(rem(0.75f))
            .gap(rem(0.5f))
            .rounded(6)
            .overflow_hidden()
            .cursor(uikit::CursorStyle::PointingHand)
            .text_color(active ? palette.accent : palette.text)
            .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
            .child(tag_dot(tag.name, tag.color, palette))
            .child(uikit::Box().flex_1().min_w(px(0)).overflow_hidden().child(std::move(label)))
            .on_click([listener = tag_row_click_listener(tag.name, cx)](const uikit::ClickEvent& click,
                                                                        uikit::EventCx& ecx) mutable {
                // Other buttons are dropped here; the right one has its own handler below, on the
                // press instead of the click.
                if (click.button == uikit::MouseButton::Left) listener(click, ecx);
            })
            .on_mouse_down(uikit::MouseButton::Right,
                           [listener = tag_row_menu_listener(tag.name, cx)](const uikit::MouseDownEvent& press,
                                                                            uikit::EventCx& ecx) mutable {
                               // Stopped before the menu opens, so that handlers further out do
                               // not also act on this press.
                               ecx.stop_propagation();
                               listener(press, ecx);
                           });
        if (active) row.bg(palette.accent_tint());
        section.child(std::move(row));
    }
    return section;
}

}  // namespace quillon::app::ui::sidebar
