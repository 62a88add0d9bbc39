// The Tags section: one row per tag of the tag list, most recently used first, each
// opening the view of the items that carry it and offering its menu of tag edits.
#include <algorithm>
#include <optional>
#include <utility>

#include "app/places/tag_menu.h"
#include "app/places/tags.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/ui/sidebar/sidebar_pieces.h"
#include "app/window/state.h"
#include "app/window/virtual_view_runs.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::sidebar {
namespace {

using app::window::OverlayMenuItem;
using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

namespace command = app::window::command;

// A click on a tag row: the settings page gives way to the view of the tag's items.
void open_tag_view(QuillonWindow& w, const std::string& name, WindowCx& cx) {
    w.settings_open = false;
    app::window::reload_virtual_view(w, browse::VirtualView{browse::VirtualView::Kind::tag, name}, cx);
    w.redraw();
}

// The tag's colour dot in its 20 px slot; a ring for a tag without colour.
uikit::Element tag_dot(const std::string& name, TagColor color, const settings::ThemePalette& palette) {
    uikit::Box dot;
    dot.id(uikit::ElementId("tag-dot", name)).size(px(10)).rounded(9999);
    if (color == TagColor::none)
        dot.border(1).border_color(palette.text_muted);
    else
        dot.bg(uikit::rgb8(tag_display_rgb(color)));
    return uikit::Box().size(px(20)).shrink_0().flex_row().items_center().justify_center().child(std::move(dot));
}

}  // namespace

std::vector<OverlayMenuItem> tag_row_menu(const QuillonWindow& w, const std::string& name) {
    const auto entry = std::ranges::find(w.settings.tags, name, &settings::TagEntry::name);
    const std::optional<TagColor> current =
        entry == w.settings.tags.end() ? std::nullopt : std::optional<TagColor>(entry->color);

    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::entry(settings::copy_text(w.catalog, "menu", "rename_tag"),
                                          app::window::command::RenameTag{name}));
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(w.catalog, "menu", "tag_color")));
    for (std::uint8_t n = 0; n <= static_cast<std::uint8_t>(TagColor::orange); ++n) {
        const auto color = static_cast<TagColor>(n);
        OverlayMenuItem row = OverlayMenuItem::entry(settings::copy_text(w.catalog, "tags", tag_color_key(color)),
                                                     app::window::command::SetTagColor{name, n});
        row.icon = places::tag_swatch(color);
        row.checked = current == color;
        rows.push_back(std::move(row));
    }
    rows.push_back(OverlayMenuItem::separator());
    rows.push_back(OverlayMenuItem::entry(settings::copy_text(w.catalog, "menu", "delete_tag"),
                                          app::window::command::DeleteTag{name}));
    return rows;
}

void open_tag_row_menu(QuillonWindow& w, const std::string& name, uikit::Point<float> at, WindowCx& cx) {
    app::window::open_overlay_menu(w, app::window::overlay_menu_of(tag_row_menu(w, name), at), cx);
    w.redraw();
}

uikit::Element tags_body(QuillonWindow& w, const settings::ThemePalette& palette, WindowCx& cx) {
    const browse::VirtualView* view = shown_view(w);
    const auto weak = cx.weak_handle();
    uikit::Box section;
    section.flex_col();
    for (const settings::TagEntry& tag : places::sort_tags(w.settings.tags)) {
        const bool active = view && view->kind == browse::VirtualView::Kind::tag && view->text == tag.name;
        uikit::Text label(tag.name);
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
            .on_click([weak, name = tag.name](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
                if (click.button != uikit::MouseButton::Left) return;
                with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) { open_tag_view(win, name, wcx); });
            })
            .on_mouse_down(uikit::MouseButton::Right,
                           [weak, name = tag.name](const uikit::MouseDownEvent& press, uikit::EventCx& ecx) {
                               ecx.stop_propagation();
                               with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) {
                                   open_tag_row_menu(win, name, press.position, wcx);
                               });
                           });
        if (active) row.bg(palette.accent_tint());
        section.child(std::move(row));
    }
    return section;
}

}  // namespace quillon::app::ui::sidebar
