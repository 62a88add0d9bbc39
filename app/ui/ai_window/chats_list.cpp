/*
 * Turns the window's state into the sidebar's elements on each call: the saved chats are grouped
 * by the search text and the clock, then laid out as rows between the controls above and the page
 * links below. Input handlers change that state or call the hub, and notify asks for the redraw
 * that shows the result. Within a frame, the rows and the list record their bounds in one shared
 * RowPlaces, which the chat menu's backdrop later searches. Window fields pick what a row holds:
 * renaming puts a text field in it, delete_ask a question, and chat_menu lays a menu over the
 * whole sidebar.
 */
#include "app/ui/ai_window/chats_list.h"

#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/ai/window/state/ai_window.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_rows.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "core/unicode.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::ai_window {

using ai::window::state::AiWindow;
using ai::window::state::AiWindowCx;
using ai::window::state::ChatGroup;
using ai::window::state::ChatsListTime;
using ai::window::state::group_saved_chats;
using ai::window::state::kChatGroupCount;
using ai::window::state::kChatPage;
using ai::window::state::kKnowledgePage;
using ai::window::state::kPrivacyPage;
using ai::window::state::kProvidersPage;
using ai::window::state::SavedChatGroups;
using ai::window::state::system_chats_list_time;
using ui::ai_panel::chat_delete_cross;
using ui::ai_panel::clear_all_control;
using ui::ai_panel::ClearAllHandlers;
using ui::ai_panel::ClearAllState;
using ui::ai_panel::ClearAllTexts;
using ui::ai_panel::ClickHandler;
using ui::ai_panel::DeleteCross;
using ui::ai_panel::inline_confirm;
using ui::ai_panel::InlineConfirmTexts;
namespace hub = ai::hub;
namespace {

using uikit::px;
using uikit::rem;
namespace hover = ::quillon::uikit;

// In pixels. The sidebar also sets shrink_0, so the flex row around it cannot squeeze it below
// this width.
constexpr float kSidebarWidth = 220;
// Names the row's group and is handed to its delete cross as row_group. The cross refers to its
// row by this string, so both uses must stay the same.
constexpr std::string_view kRowGroup = "ai-window-chat-row";

// Looks the key up on every call, so a label follows a change of the window's copy at the next
// render.
std::string chats_text(const AiWindow& w, std::string_view key) {
    return hub::ai_text(w.copy, key);
}

// The sidebar's body text: Inter 0.8125 rem, weight 400, on a 1.125 rem line.
uikit::Box& body_text(uikit::Box& box) {
    // Hands back the box it was given, so callers start a chain with it and add their own layout
    // after the font settings.
    return box.font_family("Inter").text_size(rem(0.8125f)).font_weight(400).line_height(rem(1.125f));
}

// Where the rows lay in the window this frame, and the visible part of the list: what a
// right press on the menu's backdrop finds the row under the pointer with.
struct RowPlaces {
    // Empty until the list's on_bounds has run; until then row_at finds nothing.
    std::optional<uikit::Bounds<float>> list;
    // Chat id and bounds, in the order the rows report them. Entries are only appended here, which
    // is why each render starts with a new RowPlaces instead of reusing the last one.
    std::vector<std::pair<std::string, uikit::Bounds<float>>> rows;

    // The pointer leads into `rows`, so it holds only while this object lives and no row is added.
    // The caller copies the id at once.
    const std::string* row_at(uikit::Point<float> point) const {
        // A row scrolled past the edge can still have bounds out there. With the list from y 120
        // to 400 and a row from 410 to 440, a press at 420 is inside the row but outside the list,
        // and must find nothing.
        if (!list || !list->contains(point)) return nullptr;
        for (const auto& [id, bounds] : rows)
            if (bounds.contains(point)) return &id;
        // Group headers and the 1 px gaps between rows belong to no row and end up here.
        return nullptr;
    }
};

// A click inside a row acts on its own: the row never opens the chat under it.
template <typename F>
ClickHandler row_control(AiWindowCx& cx, F action) {
    // The action is copied into the listener and runs after the render has returned, so it must
    // capture its ids by value.
    return cx.listener([action](AiWindow& w, const uikit::ClickEvent&, uikit::EventCx& event, AiWindowCx& wcx) {
        // The control sits inside the row, whose own on_click opens the chat. Without this,
        // answering the delete question would also open the chat it was about.
        event.stop_propagation();
        action(w, wcx);
    });
}

void open_row_chat(AiWindow& w, const std::string& id, AiWindowCx& cx) {
    // The page is switched too, so a click made while, say, the knowledge page is up leads back to
    // the chat.
    w.page = kChatPage;
    w.chat_menu.reset();
    hub::on_open_chat(cx.app(), w.hub, id);
    cx.notify();
}

// Takes the id by value because one caller passes a string that lives in RowPlaces; the copy is
// then moved into the window's state.
void open_chat_menu(AiWindow& w, std::string id, uikit::Point<float> at, uikit::EventCx& event, AiWindowCx& cx) {
    // There is one slot, so opening a menu replaces any menu already open. The press position
    // becomes the menu's left and top at the next render.
    w.chat_menu = std::pair{std::move(id), at};
    event.stop_propagation();
    cx.notify();
}

// Enter saves and Escape gives up; other keys go to the text input. What is handled stops here,
// because the row lies inside the chats list, whose key handler would otherwise act on the same
// key. A key the input does not use goes on to that handler.
void rename_key_down(AiWindow& w, const uikit::KeyDownEvent& key, uikit::EventCx& event, AiWindowCx& cx) {
    if (key.key == "enter" || key.key == "return") {
        // "  Trip plan " is saved as "Trip plan". A text of nothing but white space trims to
        // empty: the field closes and the chat keeps its title.
        const std::string title(unicode::trim_white_space(cx.app().read(w.rename_input).text));
        if (w.renaming && !title.empty()) hub::on_rename_chat(cx.app(), w.hub, *w.renaming, title);
        // Must come after the hub call, which still reads the chat's id through this optional.
        w.renaming.reset();
        event.stop_propagation();
        cx.notify();
    } else if (key.key == "escape") {
        // No hub call on this path, so the old title stays.
        w.renaming.reset();
        event.stop_propagation();
        cx.notify();
    } else if (ui::components::input_key_down(cx.app(), w.rename_input, key)) {
        event.stop_propagation();
    }
}

// Keeps its 44 px in a short window: it does not shrink, while the chats list may shrink to
// nothing and gives up the height instead.
uikit::Box header(uikit::Window& window, const settings::ExtendedPalette& palette) {
    uikit::Box box;
    box.id("ai-window-chats-header")
        .relative()
        .h(px(44))
        .shrink_0()
        .flex_row()
        .items_center()
        .pl(px(4))
        // Taking the window by its sidebar's top moves it.
        .child(ui::components::control_area(uikit::WindowControlArea::Drag))
        .child(ui::components::ai_mark_icon(window, uikit::ElementId("ai-mark-window"), palette, false, 18));
    return box;
}

// The border scales the colour's own alpha by 0.7 instead of setting a fixed one: an alpha of 1
// becomes 0.7 and 0.5 becomes 0.35, so a theme's fainter border stays fainter here too.
uikit::Box new_chat_button(const AiWindow& w, const settings::ExtendedPalette& palette, AiWindowCx& cx) {
    uikit::Box button;
    body_text(button)
        .id("ai-window-new-chat")
        .role(uikit::Role::Button)
        .accessible_name(chats_text(w, "new_chat"))
        .h(px(32))
        .shrink_0()
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(10)
        .border(1)
        .border_color(settings::with_alpha(palette.slot(6), palette.slot(6).a * 0.7f))
        .bg(palette.slot(1))
        .hover([fill = palette.slot(2)](uikit::StylePatch& p) { p.bg(fill); })
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(cx.listener([](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            // Needed for the same reason as in open_row_chat: the button can be pressed while
            // another page is showing.
            self.page = kChatPage;
            hub::on_new_chat(wcx.app(), self.hub);
            wcx.notify();
        }))
        .child(ui::components::icon(fs::Icon::Plus, fs::IconWeight::Regular, palette.slot(8), 14))
        .child(uikit::Text(chats_text(w, "new_chat")));
    return button;
}

// Only edits the search_input model and does no filtering. render_ai_chats_list reads that model's
// text when it groups the chats. The box tracks the input's own focus handle, so its key listener
// follows that input's focus.
uikit::Box search_box(const AiWindow& w, const settings::ExtendedPalette& palette, bool search_focused,
                      AiWindowCx& cx) {
    uikit::Text placeholder(chats_text(w, "search_chats"));
    placeholder.text_color(palette.slot(12));
    uikit::Box box;
    body_text(box)
        .id("ai-window-search")
        .h(px(30))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(8)
        .bg(palette.slot(1))
        .border(1)
        .border_color(palette.slot(6))
        .track_focus(cx.app().read(w.search_input).focus_handle)
        .on_key_down(
            cx.listener([](AiWindow& self, const uikit::KeyDownEvent& key, uikit::EventCx& event, AiWindowCx& wcx) {
                // Keys the input does not use travel on to the sidebar's ancestors. They do not
                // pass the list's key handler, since the list is this box's sibling and not its
                // parent.
                if (ui::components::input_key_down(wcx.app(), self.search_input, key)) event.stop_propagation();
            }))
        .child(ui::components::icon(fs::Icon::MagnifyingGlass, fs::IconWeight::Regular, palette.slot(5), 13))
        .child(ui::components::text_field(cx.app(), w.search_input, search_focused,
                                          uikit::Element(std::move(placeholder)), palette));
    return box;
}

// The group's key makes both the element id and the label, so two groups with the same key would
// end up with the same id.
uikit::Box group_header(const AiWindow& w, ChatGroup group, const settings::ExtendedPalette& palette) {
    uikit::Box box;
    box.id(uikit::ElementId(fmt::format("ai-window-group-{}", chat_group_key(group))))
        .padding_x(rem(0.5f))
        .pt(rem(0.75f))
        .pb(rem(0.25f))
        .font_family("Inter")
        .text_size(rem(0.625f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.slot(12))
        .child(uikit::Text(chats_text(w, chat_group_key(group))));
    return box;
}

// The row holds one of three things, tested in this order: the rename field, the delete question,
// or the title with its cross. If both renaming and delete_ask name this chat, the rename field
// wins. `i` is the row's place counted over all the groups, the number highlighted_chat is
// compared with.
uikit::Box chat_row(AiWindow& w, const ::quillon::ai::ChatSummary& chat, std::size_t i, const std::string& open_id,
                    const settings::ExtendedPalette& palette, const std::shared_ptr<RowPlaces>& places,
                    AiWindowCx& cx) {
    uikit::Box row;
    // The listeners below each keep their own copy of the id. `chat` is a reference used for this
    // render, and the saved chats may have changed by the time a click arrives.
    body_text(row)
        .id(uikit::ElementId(fmt::format("ai-window-chat-{}", chat.id)))
        .group(std::string(kRowGroup))
        .role(uikit::Role::Button)
        .accessible_name(chat.title)
        .h(px(30))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .rounded(8)
        .cursor(uikit::CursorStyle::PointingHand)
        .on_bounds(
            [places, id = chat.id](uikit::Bounds<float> bounds, uikit::App&) { places->rows.emplace_back(id, bounds); })
        .on_click(cx.listener([id = chat.id](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&,
                                             AiWindowCx& wcx) { open_row_chat(self, id, wcx); }))
        .on_mouse_down(
            uikit::MouseButton::Right,
            cx.listener([id = chat.id](AiWindow& self, const uikit::MouseDownEvent& press, uikit::EventCx& event,
                                       AiWindowCx& wcx) { open_chat_menu(self, id, press.position, event, wcx); }));
    // The open chat's fill beats the highlight. If chat 2 is both open and highlighted, it gets
    // slot 15 on the chat page; on any other page the open mark is dropped and the same row gets
    // slot 2.
    if (chat.id == open_id && w.page == kChatPage)
        row.bg(palette.slot(15));
    else if (w.highlighted_chat && *w.highlighted_chat == i)
        row.bg(palette.slot(2));
    // While the guard holds hover back, the row gets no hover style at all, so rows sliding under
    // a resting pointer during a scroll do not light up one after another.
    if (w.chats_hover_guard.hover_enabled()) row.hover([fill = palette.slot(2)](uikit::StylePatch& p) { p.bg(fill); });

    // An empty optional equals no id, so this one comparison also covers the case that nothing is
    // being renamed.
    if (w.renaming == chat.id) {
        // The search box passes its real focus state here; this field passes true, so it is drawn
        // as focused for as long as the renaming lasts. It has no placeholder.
        uikit::Box field = ui::components::text_field(cx.app(), w.rename_input, true, std::nullopt, palette);
        field.w(uikit::frac(1));
        uikit::Box holder;
        // The zero minimum width lets the holder become narrower than its text, so a long title
        // stays within the row.
        holder.id("ai-window-chat-rename-field")
            .flex_row()
            .items_center()
            .w(uikit::frac(1))
            .min_w(px(0))
            .track_focus(cx.app().read(w.rename_input).focus_handle)
            .on_key_down(cx.listener([](AiWindow& self, const uikit::KeyDownEvent& key, uikit::EventCx& event,
                                        AiWindowCx& wcx) { rename_key_down(self, key, event, wcx); }))
            .child(std::move(field));
        row.child(std::move(holder));
        return row;
    }
    // The question takes the title's place inside the same 30 px row, so the rows below do not
    // move when it appears or goes.
    if (w.delete_ask == chat.id) {
        row.child(inline_confirm(chat.id,
                                 InlineConfirmTexts{.question = chats_text(w, "delete_chat_ask"),
                                                    .yes = chats_text(w, "delete_chat_yes"),
                                                    .no = chats_text(w, "cancel")},
                                 palette,
                                 row_control(cx,
                                             [id = chat.id](AiWindow& self, AiWindowCx& wcx) {
                                                 // Clearing this first is fine because the deletion
                                                 // uses the id captured by the listener, not the one
                                                 // in delete_ask. No question is then left behind for
                                                 // a chat that is gone.
                                                 self.delete_ask.reset();
                                                 hub::on_delete_chat(wcx.app(), self.hub, id);
                                                 wcx.notify();
                                             }),
                                 row_control(cx, [](AiWindow& self, AiWindowCx& wcx) {
                                     self.delete_ask.reset();
                                     wcx.notify();
                                 })));
        return row;
    }

    uikit::Box title;
    // Takes the width the cross leaves over. The zero minimum width is what allows a long title to
    // be cut instead of pushing the cross out of the row.
    title.flex_1().min_w(px(0)).overflow_hidden().whitespace_nowrap().truncate().child(uikit::Text(chat.title));
    row.child(std::move(title))
        .child(chat_delete_cross(DeleteCross{.id = fmt::format("ai-window-chat-delete-{}", chat.id),
                                             .row_group = std::string(kRowGroup),
                                             .label = chats_text(w, "delete_chat")},
                                 palette, row_control(cx, [id = chat.id](AiWindow& self, AiWindowCx& wcx) {
                                     // The cross itself does not call the hub's on_delete_chat;
                                     // that call sits behind the "yes" of the question above.
                                     ask_chat_delete(self, id, wcx);
                                 })));
    return row;
}

// Nests three boxes: the column of headers and rows, the scroll box that moves it, and an outer
// box that stays in place and takes the focus and the keys.
uikit::Box chats(AiWindow& w, const SavedChatGroups& grouped, const settings::ExtendedPalette& palette,
                 const std::shared_ptr<RowPlaces>& places, AiWindowCx& cx) {
    const std::string open_id = cx.app().read(w.hub).chat.id;
    uikit::Box content;
    content.flex_col()
        .gap(px(1))
        // The scroll box stops a wheel it used, so the pause listens here, where the wheel
        // lands first.
        .on_scroll_wheel(
            cx.listener([](AiWindow& self, const uikit::ScrollWheelEvent& wheel, uikit::EventCx&, AiWindowCx& wcx) {
                // Read before the pause begins, so only the wheel event that starts a pause asks
                // for a redraw. Three ticks in a row with the pointer at rest give one notify, not
                // three.
                const bool was_enabled = self.chats_hover_guard.hover_enabled();
                hover::pause_hover(self.chats_hover_guard, wheel.position);
                if (was_enabled) wcx.notify();
            }))
        .on_mouse_move(
            cx.listener([](AiWindow& self, const uikit::MouseMoveEvent& move, uikit::EventCx&, AiWindowCx& wcx) {
                // Redraws only when the pause has really ended; ordinary pointer moves over the
                // list cost nothing.
                if (hover::end_hover_pause(self.chats_hover_guard, move.position)) wcx.notify();
            }));
    // Not reset between groups, and a group's header does not count. Groups of 2, 0 and 3 chats
    // number their rows 0 and 1, then 2, 3 and 4.
    std::size_t i = 0;
    // The cast below relies on ChatGroup's values running from 0 in the order of `groups`; that
    // order is also the order on screen.
    for (std::size_t g = 0; g < kChatGroupCount; ++g) {
        // A group without chats gets no header either, so a search that matches nothing leaves the
        // list blank.
        if (grouped.groups[g].empty()) continue;
        content.child(group_header(w, static_cast<ChatGroup>(g), palette));
        for (const ::quillon::ai::ChatSummary* chat : grouped.groups[g])
            content.child(chat_row(w, *chat, i++, open_id, palette, places, cx));
    }

    // The scroll state belongs to the window, not to this box, which is built anew each time; that
    // is how the position outlasts a redraw.
    ui::components::ScrollBox scroll(uikit::ElementId("ai-window-chats-scroll"), w.chats_scroll, std::move(content));
    // Without the zero minimum height the flex layout could hold the box at the full height of its
    // rows, leaving nothing to scroll.
    scroll.flex_1().min_h(px(0));

    // The key listener runs after `grouped` is gone, so it needs ids of its own. Sharing one
    // constant vector saves copying every id whenever the listener is copied.
    auto visible = std::make_shared<const std::vector<std::string>>(grouped.visible_ids);
    uikit::Box list;
    // The bounds are taken from this box because it does not move with the rows: they are the
    // visible area that row_at tests first.
    list.id("ai-window-chats")
        .key_context("AiWindowChats")
        .track_focus(w.focus_handle)
        .flex_1()
        .min_h(px(0))
        .flex_col()
        .on_bounds([places](uikit::Bounds<float> bounds, uikit::App&) { places->list = bounds; })
        .on_key_down(cx.listener(
            [visible](AiWindow& self, const uikit::KeyDownEvent& key, uikit::EventCx& event, AiWindowCx& wcx) {
                // Gets the ids as they were drawn, after the search, so the keys work on the rows
                // the user sees. A key it does not use goes on upward.
                if (chats_list_keys(self, *visible, key.key, wcx)) event.stop_propagation();
            }))
        .child(std::move(scroll));
    return list;
}

// `page` is both where the click leads and what marks the link as current, so each link needs the
// page constant that fits its label.
uikit::Box page_link(const AiWindow& w, std::string_view id, fs::Icon icon, std::string_view key, std::uint8_t page,
                     const settings::ExtendedPalette& palette, AiWindowCx& cx) {
    uikit::Box link;
    body_text(link)
        .id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(chats_text(w, key))
        .h(px(30))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(8)
        .hover([fill = palette.slot(2)](uikit::StylePatch& p) { p.bg(fill); })
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(cx.listener([page](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            show_page(self, page, wcx);
        }))
        .child(ui::components::icon(icon, fs::IconWeight::Regular, palette.slot(5), 14))
        .child(uikit::Text(chats_text(w, key)));
    // The same fill as the open chat's row. That row takes it only on the chat page, so a link and
    // a row are not marked at the same time.
    if (w.page == page) link.bg(palette.slot(15));
    return link;
}

// Only passes the click on. The menu stays on screen for as long as chat_menu is set in the
// window, so clearing that is up to the handler.
uikit::Box menu_item(const AiWindow& w, std::string_view id, std::string_view key,
                     const settings::ExtendedPalette& palette, ClickHandler on_click) {
    uikit::Box item;
    body_text(item)
        .id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(chats_text(w, key))
        .padding_x(rem(0.5f))
        .padding_y(rem(0.25f))
        .rounded(5)
        .hover([fill = palette.slot(2)](uikit::StylePatch& p) { p.bg(fill); })
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(std::move(on_click))
        .child(uikit::Text(chats_text(w, key)));
    return item;
}

// Returns the backdrop with the menu inside it. `id` refers to the string in w.chat_menu, which a
// click may reset or replace, so the items' listeners capture copies.
uikit::Box chat_menu(const AiWindow& w, const std::string& id, uikit::Point<float> at,
                     const settings::ExtendedPalette& palette, const std::shared_ptr<RowPlaces>& places,
                     AiWindowCx& cx) {
    // As a child of the backdrop, the menu must stop its own presses: a left press passed on to
    // the backdrop would reset chat_menu before the item's click came through.
    uikit::Box menu;
    menu.id("ai-window-chat-menu")
        .absolute()
        .left(px(at.x))
        .top(px(at.y))
        .min_w(px(140))
        .flex_col()
        .p(rem(0.25f))
        .rounded(8)
        .border(1)
        .border_color(palette.slot(6))
        .bg(palette.slot(1))
        .shadow(ui::components::medium_shadow())
        .occlude()
        // Presses on the menu are its own; only its items act.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .on_mouse_down(uikit::MouseButton::Right,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(menu_item(w, "ai-window-chat-rename", "rename_chat", palette,
                         cx.listener([id](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx& event,
                                          AiWindowCx& wcx) { start_chat_rename(self, id, event.window(), wcx); })))
        .child(menu_item(w, "ai-window-chat-delete", "delete_chat", palette,
                         cx.listener([id](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
                             ask_chat_delete(self, id, wcx);
                         })));

    // The backdrop blocks the sidebar behind it: a left press there only closes the menu,
    // and a right press on a row moves the menu to that row.
    uikit::Box backdrop;
    // Absolute and full size, so it fills the sidebar, its nearest positioned ancestor, and not
    // the whole window.
    backdrop.id("ai-window-chat-menu-backdrop")
        .absolute()
        .left(px(0))
        .top(px(0))
        .size_full()
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, cx.listener([](AiWindow& self, const uikit::MouseDownEvent&,
                                                                uikit::EventCx& event, AiWindowCx& wcx) {
            self.chat_menu.reset();
            event.stop_propagation();
            wcx.notify();
        }))
        .on_mouse_down(uikit::MouseButton::Right,
                       cx.listener([places](AiWindow& self, const uikit::MouseDownEvent& press, uikit::EventCx& event,
                                            AiWindowCx& wcx) {
                           // The backdrop covers the rows, so their own right-press listeners do
                           // not run and the row is looked up by position. With the menu open for
                           // one chat, a press at (60, 210) on another row sets chat_menu to that
                           // row's id and that point. Where there is no row, the menu stays as it
                           // is.
                           if (const std::string* row = places->row_at(press.position))
                               open_chat_menu(self, *row, press.position, event, wcx);
                       }))
        .child(std::move(menu));
    return backdrop;
}

}  // namespace

// The listeners made here run after this function returns, so they hold values or shared pointers
// and no references to locals such as `grouped`.
uikit::Element render_ai_chats_list(AiWindow& w, uikit::Window& window, const settings::ExtendedPalette& palette,
                                    bool search_focused, AiWindowCx& cx) {
    // A clock set on the window replaces the system's, so the grouping can run at a chosen time.
    // Time and offset come from a single reading and therefore belong together, even around
    // midnight.
    const ChatsListTime time = w.chats_clock ? w.chats_clock() : system_chats_list_time();
    // Lower-cased before it is passed on: "Trip" reaches group_saved_chats as "trip".
    const std::string query = unicode::to_lower_full(cx.app().read(w.search_input).text);
    const SavedChatGroups grouped = group_saved_chats(w.saved_chats, query, time.now, time.offset);
    // Still empty when the listeners capture it, since on_bounds fills it during layout. They must
    // share the pointer: a copy of the struct would stay empty.
    auto places = std::make_shared<RowPlaces>();

    // Counts all saved chats, not the ones the search found. With 12 saved and none matching,
    // "Clear All" stays enabled.
    const std::size_t count = w.saved_chats.size();
    ClearAllTexts clear_texts{
        .label = chats_text(w, "clear_all"),
        .question = clear_all_question(w),
        .confirm = chats_text(w, "delete_chat_yes"),
        .cancel = chats_text(w, "cancel"),
    };
    // The question's state stays in the window and returns to the control through ClearAllState
    // below. It shows only while count is above 0, so it goes away with the last chat even if
    // confirm_clear_all is still set.
    ClearAllHandlers clear_handlers{
        .ask = cx.listener([](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            ask_clear_all(self, wcx);
        }),
        .confirm = cx.listener([](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            clear_all_confirmed(self, wcx);
        }),
        .cancel = cx.listener([](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            cancel_clear_all(self, wcx);
        }),
    };

    // Relative, so that the menu's backdrop is placed against it. The chats list alone grows with
    // the window; the header, search box, buttons and page links keep their heights.
    uikit::Box sidebar;
    sidebar.id("ai-window-sidebar")
        .relative()
        .w(px(kSidebarWidth))
        .shrink_0()
        .h(uikit::frac(1))
        .flex_col()
        .gap(rem(0.5f))
        .pl(rem(0.75f))
        .pr(rem(0.75f))
        .pb(rem(0.75f))
        .border_r(1)
        .border_color(palette.slot(6))
        .bg(palette.slot(13))
        .child(header(window, palette))
        .child(new_chat_button(w, palette, cx))
        .child(search_box(w, palette, search_focused, cx))
        .child(chats(w, grouped, palette, places, cx))
        .child(clear_all_control("ai-window", std::move(clear_texts), palette,
                                 ClearAllState{.asking = w.confirm_clear_all && count > 0, .enabled = count > 0},
                                 std::move(clear_handlers)))
        .child(uikit::Box().h(px(1)).shrink_0().bg(palette.slot(6)))
        .child(page_link(w, "ai-window-knowledge", fs::Icon::Stack, "knowledge_page", kKnowledgePage, palette, cx))
        .child(page_link(w, "ai-window-providers", fs::Icon::Gear, "providers_page", kProvidersPage, palette, cx))
        .child(page_link(w, "ai-window-privacy", fs::Icon::LockSimple, "privacy_page", kPrivacyPage, palette, cx));
    // Added last, so it lies over everything else in the sidebar; being absolute, it takes no room
    // in the column.
    if (w.chat_menu) sidebar.child(chat_menu(w, w.chat_menu->first, w.chat_menu->second, palette, places, cx));
    return sidebar;
}

}  // namespace quillon::app::ui::ai_window
