#include "app/ui/title_bar/tab_area.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/browse/tabs.h"
#include "app/places/git_status.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/git_pill/git_pill.h"
#include "app/ui/tab_strip/tab_strip.h"
#include "app/ui/title_bar/title_bar.h"
#include "app/ui/title_bar/toolbar.h"
#include "app/ui/title_bar/view_menus.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::title_bar {

using app::window::QuillonWindow;

namespace {

using HiddenTabs = std::vector<std::pair<std::uint64_t, std::string>>;

void stop(uikit::EventCx& ecx) {
    ecx.stop_propagation();
}

// One tab: its title, and the git marker once the tab's folder is known to be a working
// copy; the pill after it when there is one.
uikit::Box folder_title(QuillonWindow& w, std::uint64_t tab_id, const settings::ThemePalette& palette,
                        uikit::Window& window, WindowCx& cx) {
    const std::string title = app::window::tab_title(w, tab_id);
    uikit::Box name;
    name.id("folder-title")
        .accessible_name(title)
        .padding_x(uikit::rem(0.5f))
        .min_w(uikit::px(0))
        .font_family("Inter")
        .text_size(uikit::rem(0.875f))
        .font_weight(600)
        .line_height(uikit::px(18))
        .text_color(palette.slot(4))
        .whitespace_nowrap()
        .child(uikit::Text(title));

    uikit::Box row;
    row.id("folder-title-row").flex_row().items_center().gap(uikit::rem(0.25f)).overflow_x_hidden().min_w(uikit::px(0));
    row.child(std::move(name));
    if (places::request_git_pill(app::window::hosts::places_host(w).ref(), tab_id))
        row.child(git_pill::git_superscript(window, tab_id));

    uikit::Box block;
    block.child(std::move(row));
    if (uikit::Element pill = git_pill::git_pill(w, tab_id, palette, window))
        block.child(title_bar_holder(std::move(pill), cx));
    return block;
}

uikit::Element more_tabs(QuillonWindow& w, HiddenTabs hidden, const settings::ThemePalette& palette, WindowCx& cx) {
    const std::string text = settings::fill_placeholder(settings::copy_text(w.catalog, "layout", "more_tabs"),
                                                        "{count}", std::to_string(hidden.size()));
    const bool dark = w.theme == settings::Theme::dark;
    uikit::Box more;
    more.id("more-tabs")
        .role(uikit::Role::Button)
        .accessible_name(text)
        .flex_row()
        .items_center()
        .h(uikit::px(28))
        .padding_x(uikit::rem(0.5f))
        .gap(uikit::rem(0.25f))
        .shrink_0()
        .font_family("Inter")
        .text_size(uikit::rem(0.75f))
        .font_weight(400)
        .line_height(uikit::px(16))
        .text_color(palette.slot(5))
        .hover([bg = palette.slot(2)](uikit::StylePatch& p) { p.bg(bg); })
        .cursor(uikit::CursorStyle::PointingHand);
    more.child(uikit::Text(text));
    more.child(
        components::icon(fs::Icon::CaretDown, fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 12));
    more.on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { stop(ecx); });
    // The list is this frame's: the menu offers the tabs hidden when the element was built.
    more.on_click(cx.listener(
        [hidden = std::move(hidden)](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx,
                                     WindowCx& wcx) { tab_overflow_menu(w, hidden, click_anchor(click, ecx), wcx); }));
    return more;
}

// Several tabs: the chips that fit around the shown tab, then what the rest are reached by.
uikit::Box tab_row(QuillonWindow& w, const browse::Pane& pane, float room, const settings::ThemePalette& palette,
                   uikit::Window& window, WindowCx& cx) {
    const VisibleTabs visible = visible_tabs(pane.tabs.size(), pane.active, room);
    uikit::Box row;
    row.id("title-tab-row").flex_row().items_center().gap(uikit::rem(0.25f)).overflow_x_hidden().min_w(uikit::px(0));
    // Neither a press nor a drag over the chips reaches the bar's window dragging.
    row.on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { stop(ecx); });
    row.on_mouse_move([](const uikit::MouseMoveEvent&, uikit::EventCx& ecx) { stop(ecx); });
    for (std::size_t i = visible.start; i < visible.start + visible.count; ++i)
        row.child(tab_strip::render_tab_chip(w, cx, window, i, pane.tabs[i], i == pane.active, palette));

    HiddenTabs hidden;
    for (std::size_t i = 0; i < pane.tabs.size(); ++i)
        if (i < visible.start || i >= visible.start + visible.count)
            hidden.emplace_back(pane.tabs[i], app::window::tab_title(w, pane.tabs[i]));

    uikit::Box block;
    block.child(std::move(row));
    if (!hidden.empty()) block.child(more_tabs(w, std::move(hidden), palette, cx));
    return block;
}

}  // namespace

float tab_room(float bar_width, float search_claim, float buttons_claim) {
    const float room = bar_width - kTitleBarReserved - search_claim - buttons_claim;
    return std::isnan(room) ? 0 : std::max(0.0f, room);
}

VisibleTabs visible_tabs(std::size_t tab_count, std::size_t active, float room) {
    if (tab_count == 0) return {};
    const auto slots = static_cast<std::size_t>(std::floor(room / kTabSlot));
    const std::size_t fit = std::min(std::max<std::size_t>(slots, 1), tab_count);
    const std::size_t start = active + 1 >= fit ? active + 1 - fit : 0;
    return {std::min(start, tab_count - fit), fit};
}

uikit::Box render_tab_block(QuillonWindow& w, float room, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx) {
    const browse::Pane& pane = w.panes.front();
    uikit::Box block = pane.tabs.size() == 1 ? folder_title(w, pane.tabs.front(), palette, window, cx)
                                             : tab_row(w, pane, room, palette, window, cx);
    // The whole block is the group whose hover reveals the new-tab button after a single
    // title: the button itself sits inside it.
    block.id("title-tabs").flex_row().items_center().gap(uikit::rem(0.25f)).min_w(uikit::px(0)).group("title-tabs");
    return block;
}

void tab_overflow_menu(QuillonWindow& w, const HiddenTabs& hidden, uikit::Point<float> anchor, WindowCx& cx) {
    std::vector<app::window::commands::OverlayMenuItem> rows;
    rows.reserve(hidden.size());
    for (const auto& [id, title] : hidden)
        rows.push_back(app::window::commands::OverlayMenuItem::entry(
            title, app::window::commands::command_call("activate_tab", app::window::commands::payload::Numbered{id})));
    open_view_menu(w, std::move(rows), anchor, cx);
}

}  // namespace quillon::app::ui::title_bar
