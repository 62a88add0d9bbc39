/*
 * Renders the chips of a tab strip and its new-tab button, and builds the menu that a right press
 * on a chip opens. The event handlers that need the window hold it weakly and go through one
 * wrapper, which upgrades the handle, runs the handler inside an update and notifies if a redraw
 * was asked for. Chip handlers know their tab by id, so they still name the right one after tabs
 * have moved. Direct actions go to the browse and files hosts, while menu entries carry commands
 * to be run later.
 */
#include "app/ui/tab_strip/tab_strip.h"

#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/browse/tabs.h"
#include "app/files/dnd.h"
#include "app/places/git_status.h"
#include "app/settings/command_ids.h"
#include "app/settings/keybindings.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/drag_feedback.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/drag/drag_previews.h"
#include "app/ui/git_pill/git_pill.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/panes/drag_tracking.h"
#include "app/window/quit.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::tab_strip {
namespace {

using namespace std::chrono_literals;
using app::window::QuillonWindow;

constexpr auto kTooltipDelay = 500ms;

// The close button's cross: a fixed grey of each look.
uikit::Rgba close_grey(settings::Theme theme) {
    return theme == settings::Theme::dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F);
}

// The tab's folder, for files dropped on its chip; none for a tab that is gone.
std::optional<std::filesystem::path> tab_folder(const QuillonWindow& w, std::uint64_t tab_id) {
    // The window keeps the tab it shows apart from the others, so both places have to be searched.
    // The folder is returned as a copy, which stays valid if the tabs change afterwards.
    if (w.tab.id == tab_id) return w.tab.folder;
    for (const scan::TabState& tab : w.other_tabs)
        if (tab.id == tab_id) return tab.folder;
    return std::nullopt;
}

// Files dropped on a chip go into its tab's folder, shown or not, whatever view the tab
// shows over it.
void drop_files(QuillonWindow& w, std::uint64_t tab_id, const std::vector<std::filesystem::path>& paths,
                const uikit::Modifiers& held) {
    // A tab can close while a drag is under way; then there is no folder and nothing is dropped,
    // but the redraw below is still asked for.
    if (const auto folder = tab_folder(w, tab_id))
        files::drop_items_into(app::window::hosts::files_host(w).ref(), paths, *folder, held);
    w.redraw();
}

// A middle click or the close button: the tab goes, or, for the window's last tab, the
// window closes after the quit confirmation.
void close_from_chip(QuillonWindow& w, std::uint64_t tab_id, uikit::Window& window, WindowCx& cx) {
    if (!browse::close_tab(app::window::hosts::browse_host(w).ref(), tab_id)) app::window::close_window(w, window, cx);
    if (w.take_redraw()) cx.notify();
}

// Turns a handler taking the window, its context and the event's arguments into a callback that
// fits the element's event hooks. The callback holds only a weak handle, so a stored element
// doesn't keep the window alive, and an event that arrives after the window is gone does nothing.
template <typename F>
auto on_window(uikit::WeakHandle<QuillonWindow> weak, F fn) {
    return [weak, fn = std::move(fn)](auto&&... args) mutable {
        auto strong = weak.upgrade();
        if (!strong) return;
        // The event context has to be the last argument, as it is in the click, press, drop and
        // drag-move handlers here. The tuple holds only references, so the arguments can still be
        // handed to the handler below.
        uikit::EventCx& ecx = std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...));
        ecx.app().update(*strong, [&](QuillonWindow& w, WindowCx& cx) {
            fn(w, cx, args...);
            // A handler that changes what is drawn has to ask the window for a redraw; without
            // that no notify follows from here.
            if (w.take_redraw()) cx.notify();
        });
    };
}

}  // namespace

// Builds one chip: label, git marks, close button and, on the shown tab, an underline, followed by
// the handlers for press, click, drag and drop. The children are added in the order they stand in
// the row. Title, theme and index are taken at build time, so the chip has to be rendered again
// when any of them changes.
uikit::Element render_tab_chip(QuillonWindow& w, WindowCx& cx, uikit::Window& window, std::size_t index,
                               std::uint64_t tab_id, bool shown, const settings::ThemePalette& palette) {
    const std::string title = app::window::tab_title(w, tab_id);
    // The group name holds the tab's id, so hovering one chip reveals that chip's close button and
    // no other.
    const std::string group = fmt::format("tab-group-{}", tab_id);
    const auto weak = cx.weak_handle();

    uikit::Text label(title);
    // The zero minimum width lets the label shrink below its natural width in the flex row;
    // otherwise a long title would push the close button out instead of being truncated.
    label.font_family("Inter").text_size(uikit::rem(0.75f)).whitespace_nowrap().truncate().min_w(uikit::px(0));
    if (shown) label.font_weight(500);

    // The button is hidden by opacity rather than left out, so it keeps its room and the label
    // doesn't shift on hover. It stops only the left press; a middle or right press over it is
    // left to the chip's own handlers.
    uikit::Box close;
    close.id(uikit::ElementId("tab-close", tab_id))
        .role(uikit::Role::Button)
        .accessible_name(settings::copy_text(w.catalog, "actions", "close_tab"))
        .size(uikit::px(kCloseButtonSize))
        .shrink_0()
        .rounded(4)
        .items_center()
        .justify_center()
        .opacity(0)
        .group_hover(group, [](uikit::StylePatch& s) { s.opacity(1); })
        .hover([bg = palette.slot(2)](uikit::StylePatch& s) { s.bg(bg); })
        .child(components::icon(fs::Icon::X, fs::IconWeight::Regular, close_grey(w.theme), 12))
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); })
        .on_click(on_window(
            weak, [tab_id](QuillonWindow& w, WindowCx& cx, const uikit::ClickEvent& click, uikit::EventCx& ecx) {
                if (click.button != uikit::MouseButton::Left) return;
                // Without this the click would go on to the chip, whose click handler activates
                // the very tab being closed.
                ecx.stop_propagation();
                close_from_chip(w, tab_id, ecx.window(), cx);
            }));

    uikit::Box chip;
    chip.id(uikit::ElementId("tab", tab_id))
        .group(group)
        .role(uikit::Role::Tab)
        .accessible_name(title)
        .relative()
        .flex_row()
        .items_center()
        .h(uikit::px(kChipHeight))
        .min_w(uikit::px(kChipMinWidth))
        .max_w(uikit::px(kChipMaxWidth))
        .flex_1()
        .pl(uikit::rem(0.75f))
        .pr(uikit::rem(0.25f))
        .gap(uikit::rem(0.5f))
        .rounded(6)
        .border(1)
        .border_color(palette.slot(7))
        .text_color(palette.slot(shown ? 4 : 5));
    // The shown chip has a fixed background and no hover style; the others change their background
    // and text colour under the pointer.
    if (shown) {
        chip.bg(palette.slot(1));
    } else {
        chip.hover([bg = palette.slot(2), text = palette.slot(4)](uikit::StylePatch& s) { s.bg(bg).text_color(text); });
    }
    components::highlight_drops<scan::TabDrag, scan::DraggedItems>(chip, components::DropLook::fill(palette.slot(9)));

    chip.child(std::move(label));
    // The request is made for each chip rendered, shown or not, and its result decides whether the
    // small mark appears. The full pill below belongs to the shown tab alone, and an empty element
    // from it is not added.
    if (places::request_git_pill(app::window::hosts::places_host(w).ref(), tab_id))
        chip.child(git_pill::git_superscript(window, tab_id));
    if (shown)
        if (uikit::Element pill = git_pill::git_pill(w, tab_id, palette, window)) chip.child(std::move(pill));
    chip.child(std::move(close));
    // Placed absolutely against the chip, which is relative for this, so the mark takes no room in
    // the row. Its id comes from the tab and not from the position, which ties the fade to the tab
    // even when the chip moves.
    if (shown) {
        uikit::Box mark;
        mark.absolute()
            .bottom(uikit::px(0))
            .left(uikit::px(10))
            .right(uikit::px(10))
            .h(uikit::px(2))
            .rounded(9999)
            .bg(palette.slot(8));
        chip.child(components::with_fade(window, std::move(mark), uikit::ElementId("tab-mark", tab_id),
                                         components::anim::tab_mark.spec));
    }

    // The press stays with the chip: nothing behind it (the title bar) sees it. The middle
    // and right buttons act on their press.
    chip.on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); })
        .on_mouse_down(
            uikit::MouseButton::Middle,
            on_window(weak,
                      [tab_id](QuillonWindow& w, WindowCx& cx, const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
                          ecx.stop_propagation();
                          close_from_chip(w, tab_id, ecx.window(), cx);
                      }))
        .on_mouse_down(uikit::MouseButton::Right,
                       on_window(weak,
                                 [tab_id](QuillonWindow& w, WindowCx& cx, const uikit::MouseDownEvent& press,
                                          uikit::EventCx& ecx) {
                                     ecx.stop_propagation();
                                     tab_context_menu(w, tab_id, press.position, cx);
                                 }))
        .on_click(on_window(weak,
                            [tab_id](QuillonWindow& w, WindowCx&, const uikit::ClickEvent& click, uikit::EventCx&) {
                                // The middle and right buttons have already acted on their press,
                                // so a click of theirs must not activate the tab as well.
                                if (click.button == uikit::MouseButton::Left)
                                    browse::activate_tab(app::window::hosts::browse_host(w).ref(), tab_id);
                            }))
        .on_drag<scan::TabDrag>([drag = scan::TabDrag{title, tab_id, w.theme}](const uikit::DragStartEvent&,
                                                                               uikit::EventCx&) { return drag; },
                                [](const scan::TabDrag& drag, const uikit::DragStartEvent&, uikit::EventCx&) {
                                    // The payload carries title, id and theme from the time the
                                    // chip was built. Neither drag callback needs the window,
                                    // which is why they go without the wrapper.
                                    return drag::tab_drag_preview(drag);
                                })
        .on_drop<scan::TabDrag>(on_window(
            weak,
            [index](QuillonWindow& w, WindowCx&, const scan::TabDrag& drag, uikit::Modifiers, uikit::EventCx&) {
                // The dragged tab comes from the payload, while the target is the position this
                // chip had when it was rendered. A tab dropped here therefore takes a place in the
                // strip and is not tied to this chip's tab.
                browse::move_tab_within_pane(app::window::hosts::browse_host(w).ref(), drag.tab_id, index);
            }))
        .on_drop<scan::DraggedItems>(on_window(
            weak,
            [tab_id](QuillonWindow& w, WindowCx&, const scan::DraggedItems& items, uikit::Modifiers held,
                     uikit::EventCx&) {
                // The payload's list may be null; it then counts as an empty list of paths.
                drop_files(w, tab_id, items.items ? *items.items : std::vector<std::filesystem::path>{}, held);
            }))
        .on_drop<uikit::ExternalPaths>(on_window(
            weak, [tab_id](QuillonWindow& w, WindowCx&, const uikit::ExternalPaths& dropped, uikit::Modifiers held,
                           uikit::EventCx&) { drop_files(w, tab_id, dropped.paths, held); }))
        .on_drag_move<scan::DraggedItems>(
            on_window(weak, [tab_id](QuillonWindow& w, WindowCx&, const uikit::DragMoveEvent<scan::DraggedItems>& event,
                                     uikit::EventCx&) {
                // Only a move within this chip's bounds may make its tab the spring target; a move
                // elsewhere is ignored here.
                if (app::window::panes::inside(event.bounds, event.position))
                    files::note_spring_target(app::window::hosts::files_host(w).ref(), files::SpringTab{tab_id},
                                              event.move);
            }));
    return chip;
}

// Joins the command's name with its keystroke. Only the first key bound to the action is shown,
// even if there are several, and an action without a key adds no keystroke text.
std::string new_tab_label(const QuillonWindow& w) {
    const std::optional<std::string_view> key = settings::first_key(settings::keys_for_action(w.bindings, "new_tab"));
    return settings::copy_text(w.catalog, "commands", "new_tab") + " " +
           (key ? settings::keystroke_label(*key) : std::string());
}

// The same label serves as accessible name and tooltip, so both tell the current key binding. It
// is worked out at each rendering.
uikit::Element render_new_tab_button(QuillonWindow& w, WindowCx& cx, uikit::Window& window) {
    const settings::ThemePalette palette = settings::theme_palette(w.theme);
    const std::string label = new_tab_label(w);
    uikit::Box button;
    button.id("new-tab")
        .role(uikit::Role::Button)
        .accessible_name(label)
        .size(uikit::rem(2))
        .shrink_0()
        .rounded(6)
        .items_center()
        .justify_center()
        .text_color(palette.slot(5))
        .hover([bg = palette.slot(2), text = palette.slot(4)](uikit::StylePatch& s) { s.bg(bg).text_color(text); });
    // The icon can be unavailable; a plain "+" then keeps the button recognisable.
    if (auto plus = components::themed_icon(w.chrome->icons, w.theme, fs::Icon::Plus, false)) {
        button.child(uikit::Img(std::move(plus)).size(uikit::px(20)));
    } else {
        button.child(uikit::Text("+"));
    }
    // The click dispatches the new_tab command instead of opening a tab itself, so the button
    // holds no tab logic of its own.
    button.on_click(on_window(
        cx.weak_handle(), [](QuillonWindow& w, WindowCx& cx, const uikit::ClickEvent& click, uikit::EventCx& ecx) {
            if (click.button == uikit::MouseButton::Left)
                app::window::commands::dispatch_command(w, settings::CommandId::new_tab,
                                                        settings::CommandFrom::listener, ecx.window(), cx);
        }));
    uikit::tooltip(window, button, "new-tab", kTooltipDelay, components::tooltip_builder(label, w.theme));
    return button;
}

// The key picks the text from the catalog's "menu" section and is separate from the command's
// name. A disabled entry stays in the list, so the menu keeps its layout whatever the tab's
// position.
app::window::commands::OverlayMenuItem tab_menu_item(const QuillonWindow& w, std::string_view key,
                                                     app::window::commands::CommandCall command, bool enabled) {
    app::window::commands::OverlayMenuItem item =
        app::window::commands::OverlayMenuItem::entry(settings::copy_text(w.catalog, "menu", key), std::move(command));
    item.enabled = enabled;
    return item;
}

// Lists what can be done with one tab, with entries enabled by its place in its own pane. Each
// command but merge_panes carries the tab's id, so it acts on the tab that was pressed, which need
// not be the shown one.
std::vector<app::window::commands::OverlayMenuItem> tab_menu_items(const QuillonWindow& w, std::uint64_t tab_id) {
    const std::optional<browse::TabPlace> place = browse::find_tab(w.panes, tab_id);
    if (!place) return {};
    // The count covers the tab's pane, not the whole window. For the tab at index 2 of 3, 2 + 1
    // equals 3, so it is the last: moving right and closing tabs to the right are disabled, while
    // moving left stays enabled.
    const std::size_t count = w.panes[place->pane].tabs.size();
    const bool first = place->index == 0;
    const bool last = place->index + 1 == count;
    const bool two_panes = w.panes.size() == 2;

    std::vector<app::window::commands::OverlayMenuItem> items;
    items.push_back(tab_menu_item(
        w, "duplicate_tab",
        app::window::commands::command_call("duplicate_tab", app::window::commands::payload::Numbered{tab_id}), true));
    items.push_back(app::window::commands::OverlayMenuItem::separator());
    items.push_back(app::window::commands::menu_entry_with_keys(
        tab_menu_item(
            w, "move_tab_left",
            app::window::commands::command_call("move_tab_left", app::window::commands::payload::Numbered{tab_id}),
            !first),
        settings::CommandId::move_tab_left, w.bindings));
    items.push_back(app::window::commands::menu_entry_with_keys(
        tab_menu_item(
            w, "move_tab_right",
            app::window::commands::command_call("move_tab_right", app::window::commands::payload::Numbered{tab_id}),
            !last),
        settings::CommandId::move_tab_right, w.bindings));
    // One command under two labels: with two panes the tab moves across, with one it opens side by
    // side. A lone tab in a single pane has the entry disabled; with two panes even a lone tab may
    // move.
    items.push_back(app::window::commands::menu_entry_with_keys(
        tab_menu_item(w, two_panes ? "move_tab_to_other_pane" : "open_side_by_side",
                      app::window::commands::command_call("move_tab_to_other_pane",
                                                          app::window::commands::payload::Numbered{tab_id}),
                      two_panes || count > 1),
        settings::CommandId::move_tab_to_other_pane, w.bindings));
    // Merging concerns the panes as a whole, so the entry is left out, not just disabled, unless
    // there are two.
    if (two_panes)
        items.push_back(tab_menu_item(w, "merge_panes", app::window::commands::command_call("merge_panes"), true));
    items.push_back(app::window::commands::OverlayMenuItem::separator());
    items.push_back(tab_menu_item(
        w, "close_tab",
        app::window::commands::command_call("close_tab", app::window::commands::payload::Numbered{tab_id}), true));
    items.push_back(app::window::commands::menu_entry_with_keys(
        tab_menu_item(
            w, "close_other_tabs",
            app::window::commands::command_call("close_other_tabs", app::window::commands::payload::Numbered{tab_id}),
            count > 1),
        settings::CommandId::close_other_tabs, w.bindings));
    // The text key and the command name differ here: "close_tabs_right" finds the label,
    // "close_tabs_to_right" names the command.
    items.push_back(tab_menu_item(
        w, "close_tabs_right",
        app::window::commands::command_call("close_tabs_to_right", app::window::commands::payload::Numbered{tab_id}),
        !last));
    return items;
}

// The items are built anew at each opening, so their enabled states match the tabs at that moment.
// For a tab that is no longer found, the list handed on is empty.
void tab_context_menu(QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> anchor, WindowCx& cx) {
    app::window::commands::open_overlay_menu(
        w, app::window::commands::overlay_menu_of(tab_menu_items(w, tab_id), anchor), cx);
}

}  // namespace quillon::app::ui::tab_strip
