/*
 * Lays out the chat view's top bar as two groups pushed to opposite ends: the mark, title and
 * status dot on the left, the tool buttons on the right. It is rebuilt from the view and the flags
 * it is given, and the only thing that carries over between frames is the animations, which are
 * found again by their ids. A click does no work here: it becomes an update of the view that calls
 * one of the view's handlers. `in_ai_window` decides how many buttons there are, `panel_expanded`
 * and `history` how some of them look.
 */
#include "app/ui/ai_panel/chat_header.h"

#include <string>
#include <string_view>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;

namespace {

using uikit::px;
using uikit::rem;
using uikit::Rgba;

constexpr float kHeaderHeight = 48;
constexpr float kMarkSize = 28;
constexpr float kDotSize = 6;
constexpr float kDotGlowBlur = 6;
constexpr float kDotGlowShare = 0.6f;
constexpr float kButtonIcon = 15;

using hub::ai_text;

settings::Theme header_look(const ChatView& view) {
    return view.dark ? settings::Theme::dark : settings::Theme::light;
}

// A click on a header button, run as an update of the view.
template <typename F>
uikit::Listener<uikit::ClickEvent> header_click(ChatViewCx& cx, F action) {
    // `action` is copied into the listener, which runs after this frame's function has returned;
    // the lambdas passed in capture nothing and work on the view they are handed at click time.
    return cx.listener(
        [action](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) { action(v, vcx); });
}

// Amber while an answer is written, red when the chat's last answer failed, the accent
// when a provider answers the chat, quiet otherwise; the glow is the same colour, fainter.
uikit::Element status_dot(const settings::ExtendedPalette& palette, bool answer_in_flight, bool provider_ready,
                          bool last_failed, uikit::Window& window) {
    // The order of the tests is the priority. With an answer in flight the dot is amber even if
    // the last one failed, and without a provider it is quiet even then; red needs both a ready
    // provider and no answer in flight.
    const Rgba colour = answer_in_flight  ? palette.warning
                        : !provider_ready ? palette.border
                        : last_failed     ? palette.danger
                                          : palette.accent_solid;
    uikit::Box dot;
    // The glow scales the colour's own alpha instead of replacing it: an alpha of 1 gives a glow
    // of 0.6, an alpha of 0.5 gives 0.3. It therefore stays fainter than the dot for a translucent
    // palette colour too.
    dot.size(px(kDotSize))
        .shrink_0()
        .rounded(9999)
        .bg(colour)
        .shadow({uikit::BoxShadow{.color = settings::with_alpha(colour, colour.a * kDotGlowShare),
                                  .offset = {0, 0},
                                  .blur = kDotGlowBlur,
                                  .spread = 0}});
    const auto& pulse = ui::components::anim::ai_status_pulse;
    // The dot pulses only while an answer is in flight; otherwise, or with animations switched
    // off, it is returned still, under a fixed id of its own.
    if (!answer_in_flight || app::settings::animations_off.load()) return dot.id("ai-status-dot");
    return ui::components::with_fade(window, std::move(dot), pulse.id, pulse.spec, app::settings::breathe_sine);
}

// The two texts have to sit on lines of the same height. The name uses 1.125 rem directly; the
// engraved label takes a factor of its size, and 0.8125 × 1.384615 is the same 1.125 rem. Changing
// one size means working out that factor again.
uikit::Box title(const ChatView& view, const settings::ExtendedPalette& palette) {
    uikit::Box line;
    line.flex_row()
        .items_center()
        .gap(px(4))
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .font_weight(500)
        .text_color(palette.text_muted)
        .child(uikit::Text(std::string(settings::kProductName)))
        .child(ai_engraved_label(ai_text(view.catalog, "menu"),
                                 EngravedStyle{.size_rem = 0.8125f, .line_height = 1.384615f, .weight = 400}, palette));
    return line;
}

// The arrow of the new-chat button turns once after every reset: the reset count keys its
// animation, so each new chat starts a new clock.
uikit::Element new_chat_icon(const ChatView& view, const settings::ExtendedPalette& palette, uikit::Window& window) {
    uikit::Svg arrow =
        ui::components::icon(fs::Icon::ArrowClockwise, fs::IconWeight::Regular, palette.text_muted, kButtonIcon);
    const auto& spin = ui::components::anim::ai_new_spin;
    // A count of 0 means there has been no reset yet, so the arrow does not turn when the view
    // first appears.
    if (view.reset_count == 0 || app::settings::animations_off.load()) return arrow;
    return ui::components::with_icon_motion(window, std::move(arrow), uikit::ElementId(spin.id, view.reset_count),
                                            spin.spec, app::settings::spin_once);
}

uikit::Box tool_buttons(const ChatView& view, const settings::ExtendedPalette& palette, uikit::Window& window,
                        ChatViewCx& cx) {
    const settings::Theme look = header_look(view);
    // The lambda captures by reference and is called only inside this function. Ids are written as
    // literals by the callers and must differ from each other, since each button's tooltip is
    // registered under its id.
    const auto tool = [&](std::string_view id, fs::Icon icon, std::string_view key) {
        return circle_icon_button(window, uikit::ElementId(std::string(id)), icon, ai_text(view.catalog, key), palette,
                                  look);
    };

    uikit::Box group;
    group.id("ai-header-tools").flex_row().items_center().gap(px(2));

    // This button is not made with `tool`, because its icon may be wrapped in an animation,
    // whereas `circle_icon_button` takes a plain icon.
    uikit::Box new_chat = circle_button(window, "ai-new-chat", ai_text(view.catalog, "new_chat"), palette, look);
    new_chat.child(new_chat_icon(view, palette, window)).on_click(header_click(cx, [](ChatView& v, ChatViewCx& vcx) {
        on_new_chat_click(v, vcx);
    }));
    group.child(std::move(new_chat));

    if (!view.in_ai_window) {
        uikit::Box history = tool("ai-history", fs::Icon::ClockCounterClockwise, "history");
        // Pressed while the list is open.
        if (view.history) history.bg(palette.surface_raised);
        history.on_click(header_click(cx, [](ChatView& v, ChatViewCx& vcx) { toggle_history(v, vcx); }));
        group.child(std::move(history));
    }

    group.child(
        tool("ai-settings", fs::Icon::Gear, "settings").on_click(header_click(cx, [](ChatView& v, ChatViewCx& vcx) {
            on_open_settings(v, vcx);
        })));
    // In the separate window the group ends here with two buttons, new chat and settings. The
    // panel has also received the history button above and goes on with pop out, expand or
    // restore, the divider and close.
    if (view.in_ai_window) return group;

    group.child(
        tool("ai-pop-out", fs::Icon::AppWindow, "pop_out").on_click(header_click(cx, [](ChatView& v, ChatViewCx& vcx) {
            on_pop_out(v, vcx);
        })));
    // The icon and the label switch together while the id stays the same, so it remains one button
    // in both states and its click is a plain toggle.
    const bool expanded = view.panel_expanded;
    group.child(tool("ai-expand", expanded ? fs::Icon::ArrowsInSimple : fs::Icon::ArrowsOutSimple,
                     expanded ? "restore" : "expand")
                    .on_click(header_click(cx, [](ChatView& v, ChatViewCx& vcx) { on_toggle_expand(v, vcx); })));
    uikit::Box divider;
    divider.id("ai-header-divider").w(px(1)).h(px(16)).shrink_0().ml(px(4)).mr(px(4)).bg(palette.border);
    group.child(std::move(divider));
    group.child(tool("ai-close", fs::Icon::X, "close").on_click(header_click(cx, [](ChatView& v, ChatViewCx& vcx) {
        on_close_view(v, vcx);
    })));
    return group;
}

}  // namespace

uikit::Element render_chat_header(ChatView& view, const settings::ExtendedPalette& palette, bool answer_in_flight,
                                  bool provider_ready, bool last_failed, uikit::Window& window, ChatViewCx& cx) {
    uikit::Box left;
    // The zero minimum width lets this group shrink in a narrow panel; the tool buttons keep their
    // size because each of them refuses to shrink.
    left.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .min_w(px(0))
        .child(ui::components::ai_mark_icon(window, "ai-mark-chat-header", palette, false, kMarkSize))
        .child(title(view, palette))
        .child(status_dot(palette, answer_in_flight, provider_ready, last_failed, window));

    uikit::Box header;
    header.id("ai-chat-header")
        .h(px(kHeaderHeight))
        .shrink_0()
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .child(std::move(left))
        .child(tool_buttons(view, palette, window, cx));
    return header;
}

}  // namespace quillon::app::ui::ai_panel
