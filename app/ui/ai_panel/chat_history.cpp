/*
 * Builds the scrolling list of saved chats from the summaries it is given and the view's own
 * flags. Which chat is being asked about, whether "clear all" is asking and where the list is
 * scrolled all live in the view; clicks go to its handlers, and a later frame shows the outcome.
 * The row, question and clear controls come from the shared row helpers, which receive finished
 * texts and listeners. Wheel and pointer events share one guard cell with the render, which
 * decides whether rows react to the pointer.
 */
#include "app/ui/ai_panel/chat_history.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_rows.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/scroll_box.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/list.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;
using ai::HoverGuardCell;

namespace {

using uikit::px;
using uikit::rem;

constexpr float kRowHeight = 32;
// Each row opens a group under this name, and its delete cross is given the same name to listen
// to. The two must stay equal or the cross would never be revealed.
constexpr std::string_view kRowGroup = "ai-history-row";

using hub::ai_text;

// The list's body text: Inter 0.8125 rem, weight 400, on a 1.125 rem line.
uikit::Box& list_text(uikit::Box& box) {
    return box.font_family("Inter").text_size(rem(0.8125f)).font_weight(400).line_height(rem(1.125f));
}

uikit::Box empty_note(const ChatView& view, const settings::ExtendedPalette& palette) {
    uikit::Box note;
    list_text(note)
        .id("ai-history-empty")
        .p(rem(0.75f))
        .text_color(palette.text_muted)
        .child(uikit::Text(ai_text(view.catalog, "no_chats")));
    return note;
}

uikit::Box clear_all(const ChatView& view, std::size_t count, const settings::ExtendedPalette& palette,
                     ChatViewCx& cx) {
    // The question goes through two steps: `counted_str` picks the wording for the count, then the
    // number replaces the placeholder. With three chats, "{count}" in that wording becomes "3".
    ClearAllTexts texts{
        .label = ai_text(view.catalog, "clear_all"),
        .question = settings::fill_placeholder(settings::counted_str(view.catalog, "ai", "clear_all_confirm", count),
                                               "{count}", std::to_string(count)),
        .confirm = ai_text(view.catalog, "delete_chat_yes"),
        .cancel = ai_text(view.catalog, "cancel"),
    };
    // All three listeners are made on every frame, though the control attaches either `ask` or the
    // other two, depending on whether it is asking.
    ClearAllHandlers handlers{
        .ask = cx.listener(
            [](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) { ask_clear_all(v, vcx); }),
        .confirm = cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            confirm_clear_all_chats(v, vcx);
        }),
        .cancel = cx.listener(
            [](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) { cancel_clear_all(v, vcx); }),
    };
    uikit::Box holder;
    // `enabled` can be a constant because this is called only for a list with at least one chat;
    // the empty list shows its note instead.
    holder.mt(rem(0.5f)).child(clear_all_control("ai-history", std::move(texts), palette,
                                                 ClearAllState{.asking = view.confirm_clear_all, .enabled = true},
                                                 std::move(handlers)));
    return holder;
}

// The controls inside a row act on their own: the row under them never opens the chat.
template <typename F>
ClickHandler row_control_click(ChatViewCx& cx, F action) {
    // The row has its own click handler that opens the chat. Without stopping the event first, a
    // click on the cross or on an answer would also reach the row and open the chat being asked
    // about.
    return cx.listener([action](ChatView& v, const uikit::ClickEvent&, uikit::EventCx& event, ChatViewCx& vcx) {
        event.stop_propagation();
        action(v, vcx);
    });
}

uikit::Box chat_row(const ChatView& view, const ::quillon::ai::ChatSummary& chat, std::size_t position, bool hover_on,
                    const settings::ExtendedPalette& palette, ChatViewCx& cx) {
    uikit::Box row;
    // Element ids follow the position, so row 2 is "ai-history-2" whichever chat it shows. The
    // click handlers instead copy the chat's id, so they act on the chat that was drawn and do not
    // depend on `chats` living on.
    row.id(uikit::ElementId(fmt::format("ai-history-{}", position)))
        .group(std::string(kRowGroup))
        .role(uikit::Role::Button)
        .accessible_name(chat.title)
        .h(px(kRowHeight))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(8)
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(cx.listener([id = chat.id](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            open_history_chat(v, vcx, id);
        }));
    if (chat.id == view.shown_chat_id) row.bg(palette.accent_wash);
    // Leaving the hover style out altogether, rather than undoing it, is what keeps a row plain
    // after a wheel turn. The tint of the open chat is set separately and remains.
    if (hover_on) row.hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); });

    const std::string suffix = std::to_string(position);
    // The question takes the place of both the title and the cross, hence the early return. Since
    // `history_confirm` is compared with the chat's id, the question stays with its chat if the
    // order of the list changes.
    if (view.history_confirm == chat.id) {
        row.child(inline_confirm(
            suffix,
            InlineConfirmTexts{.question = ai_text(view.catalog, "delete_chat_ask"),
                               .yes = ai_text(view.catalog, "delete_chat_yes"),
                               .no = ai_text(view.catalog, "cancel")},
            palette,
            row_control_click(cx, [id = chat.id](ChatView& v, ChatViewCx& vcx) { confirm_delete_chat(v, vcx, id); }),
            row_control_click(cx, [](ChatView& v, ChatViewCx& vcx) { cancel_delete_chat(v, vcx); })));
        return row;
    }

    // The title takes the width the cross leaves. With a zero minimum a long title is cut on one
    // line instead of pushing the cross out of the row.
    uikit::Box title;
    list_text(title)
        .id(uikit::ElementId(fmt::format("ai-history-title-{}", position)))
        .flex_1()
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .truncate()
        .child(uikit::Text(chat.title));
    row.child(std::move(title))
        .child(chat_delete_cross(DeleteCross{.id = fmt::format("ai-history-delete-{}", position),
                                             .row_group = std::string(kRowGroup),
                                             .label = ai_text(view.catalog, "delete_chat")},
                                 palette, row_control_click(cx, [id = chat.id](ChatView& v, ChatViewCx& vcx) {
                                     ask_delete_chat(v, vcx, id);
                                 })));
    return row;
}

}  // namespace

uikit::Element render_chat_history(ChatView& view, const std::vector<::quillon::ai::ChatSummary>& chats,
                                   const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    // After a wheel turn the rows under a still pointer keep their plain look until the
    // pointer moves.
    const bool hover_on = !view.history_hover_guard->scrolling;
    uikit::Box content;
    // The two handlers form a pair: a wheel turn stores the pointer's position and sets
    // `scrolling`, and a mouse move clears it once `ends_hover_pause` accepts the distance between
    // that position and the new one. The wheel handler holds only the guard, not the view, so it
    // asks the window for a frame; the move handler has the view's context and notifies through
    // it.
    content.flex_col()
        .gap(px(2))
        .padding_y(rem(0.5f))
        .padding_x(rem(0.75f))
        .on_scroll_wheel(
            [guard = view.history_hover_guard](const uikit::ScrollWheelEvent& wheel, uikit::EventCx& event) {
                *guard = HoverGuardCell{.scrolling = true, .pointer = wheel.position};
                event.window().request_frame();
            })
        .on_mouse_move(
            cx.listener([](ChatView& v, const uikit::MouseMoveEvent& move, uikit::EventCx&, ChatViewCx& vcx) {
                HoverGuardCell& guard = *v.history_hover_guard;
                if (!guard.scrolling || !uikit::ends_hover_pause(guard.pointer, move.position)) return;
                guard.scrolling = false;
                vcx.notify();
            }));
    if (chats.empty()) {
        content.child(empty_note(view, palette));
    } else {
        content.child(clear_all(view, chats.size(), palette, cx));
        for (std::size_t i = 0; i < chats.size(); ++i)
            content.child(chat_row(view, chats[i], i, hover_on, palette, cx));
    }

    ui::components::ScrollBox scroll("ai-history-list", view.history_scroll, std::move(content));
    // The zero minimum height, here and on the outer box, lets the list become shorter than its
    // rows; otherwise it would grow with them and have nothing to scroll.
    scroll.flex_1().min_h(px(0));

    uikit::Box list;
    list.flex_1().min_h(px(0)).flex_col().child(std::move(scroll));
    if (app::settings::animations_off.load()) return list;
    const auto& drop = ui::components::anim::ai_history_drop;
    // The reset count is part of the animation's id, so a reset gives a new id and the drop plays
    // again, while ordinary frames continue the running one. Each step sets the opacity and the
    // top margin from the same progress `t`.
    return ui::components::animate(
        window, std::move(list), uikit::ElementId(drop.id, view.reset_count), drop.spec, [](uikit::Box box, float t) {
            const app::settings::FadeOffset step = app::settings::quart_drop_8(t);
            box.opacity(static_cast<float>(step.opacity)).mt(px(static_cast<float>(step.offset)));
            return box;
        });
}

}  // namespace quillon::app::ui::ai_panel
