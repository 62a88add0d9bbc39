/*
 * Provides the delete cross, the inline yes or no question and the "clear all" control that lists
 * of chats are built from. These functions hold no state: whether a question is showing is decided
 * by the caller, and each click runs a handler the caller passed in. Both kinds of answer buttons
 * set their own id and size and then go through `choice_button`, which gives them a common look.
 * The crosses turn from grey to red by opacity alone, driven by named hover groups, so no handler
 * or redraw request is needed here for it.
 */
#include "app/ui/ai_panel/chat_rows.h"

#include <utility>

#include <fmt/format.h>

#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {
namespace {

using uikit::CursorStyle;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

// A group name ties a box to the parts inside it that react when it is hovered. The cross and the
// clear button have separate names, so that each reveals only its own red icon.
constexpr const char* kCrossGroup = "ai-history-cross";
constexpr const char* kClearAllGroup = "ai-clear-all";

// The one text style of these controls.
uikit::Box& small_text(uikit::Box& box) {
    return box.font_family("Inter").text_size(rem(0.625f)).font_weight(500).line_height(rem(0.875f));
}

uikit::Svg cross_icon(Rgba colour) {
    return ui::components::icon(fs::Icon::X, fs::IconWeight::Regular, colour, 12);
}

// An overlay over its parent, shown only while the group is under the pointer.
uikit::Box shown_on_group_hover(const char* group, uikit::Element content) {
    // The overlay is absolute and fills its parent, so the parent has to be `relative`, as both
    // users here are. It is always in the tree and merely transparent, which keeps the layout the
    // same when it appears.
    uikit::Box overlay;
    overlay.absolute()
        .inset(px(0))
        .flex_row()
        .items_center()
        .justify_center()
        .opacity(0)
        .group_hover(group, [](uikit::StylePatch& s) { s.opacity(1); })
        .child(std::move(content));
    return overlay;
}

// What both kinds of choice buttons share once their id and size are set: the look of
// the choice, the label as the only child and as the accessible name, the click.
uikit::Box& choice_button(uikit::Box& button, std::string label, ConfirmChoice choice,
                          const settings::ExtendedPalette& palette, ClickHandler on_click) {
    // The caller's id, height, padding and corners are left alone; this adds only the shared part
    // and returns the same box.
    small_text(button).flex_row().items_center().cursor(CursorStyle::PointingHand).role(uikit::Role::Button);
    if (choice == ConfirmChoice::primary) {
        button.bg(palette.danger).text_color(palette.panel).hover([](uikit::StylePatch& s) { s.opacity(0.9f); });
    } else {
        button.text_color(palette.text_muted).hover([fill = palette.surface_raised](uikit::StylePatch& s) {
            s.bg(fill);
        });
    }
    // The calls of a chain run from left to right, so the accessible name reads `label` before it
    // is moved into the text. Swapping the two would name the button with a moved-from string.
    button.accessible_name(label).child(uikit::Text(std::move(label))).on_click(std::move(on_click));
    return button;
}

// `share` scales the palette colour's own alpha: 0.14 of an opaque colour gives 0.14, and of one
// at 0.5 gives 0.07.
Rgba danger_at(const settings::ExtendedPalette& palette, float share) {
    return settings::with_alpha(palette.danger, palette.danger.a * share);
}

}  // namespace

uikit::Box chat_delete_cross(DeleteCross cross, const settings::ExtendedPalette& palette, ClickHandler on_click) {
    // This grey cross fades out on the same group hover that fades the red overlay in, so only one
    // of the two is seen at a time.
    uikit::Box grey;
    grey.flex_row()
        .items_center()
        .justify_center()
        .group_hover(kCrossGroup, [](uikit::StylePatch& s) { s.opacity(0); })
        .child(cross_icon(palette.text_muted));

    uikit::Box root;
    // There are two levels of hover: the row's group makes the whole button visible, and the
    // button's own group turns it red. While hidden it still takes up its 20 px, so the title
    // beside it does not change width when the pointer enters the row.
    root.id(uikit::ElementId(cross.id))
        .group(kCrossGroup)
        .relative()
        .size(px(20))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .cursor(CursorStyle::PointingHand)
        .rounded(5)
        .opacity(0)
        .group_hover(std::move(cross.row_group), [](uikit::StylePatch& s) { s.opacity(1); })
        // The cross is its own group, so being over it is being over the group.
        .hover([tint = danger_at(palette, 0.14f)](uikit::StylePatch& s) { s.bg(tint); })
        .role(uikit::Role::Button)
        .accessible_name(std::move(cross.label))
        .on_click(std::move(on_click))
        .child(std::move(grey))
        .child(shown_on_group_hover(kCrossGroup, cross_icon(palette.danger)));
    return root;
}

uikit::Box inline_confirm(std::string_view suffix, InlineConfirmTexts texts, const settings::ExtendedPalette& palette,
                          ClickHandler on_yes, ClickHandler on_no) {
    uikit::Box question;
    // The question takes what the two buttons leave and is the only part that gives way: in a
    // narrow row it is cut, while the buttons refuse to shrink and remain usable.
    question.flex_1()
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_color(palette.danger)
        .child(uikit::Text(std::move(texts.question)).truncate());

    uikit::Box root;
    small_text(root).flex_1().min_w(px(0)).flex_row().items_center().gap(rem(0.25f));
    root.child(std::move(question))
        .child(inline_confirm_button(suffix, "yes", std::move(texts.yes), ConfirmChoice::primary, palette,
                                     std::move(on_yes)))
        .child(inline_confirm_button(suffix, "no", std::move(texts.no), ConfirmChoice::secondary, palette,
                                     std::move(on_no)));
    return root;
}

uikit::Box inline_confirm_button(std::string_view suffix, std::string_view kind, std::string label,
                                 ConfirmChoice choice, const settings::ExtendedPalette& palette,
                                 ClickHandler on_click) {
    uikit::Box button;
    // The id joins the kind and the suffix, so "yes" with suffix "3" becomes "ai-history-yes-3".
    // The suffix must differ between rows to keep the ids apart.
    button.id(uikit::ElementId(fmt::format("ai-history-{}-{}", kind, suffix)))
        .h(px(20))
        .padding_x(rem(0.5f))
        .shrink_0()
        .rounded(5);
    choice_button(button, std::move(label), choice, palette, std::move(on_click));
    return button;
}

uikit::Box clear_all_control(std::string_view prefix, ClearAllTexts texts, const settings::ExtendedPalette& palette,
                             ClearAllState state, ClearAllHandlers handlers) {
    // Asking counts only while the control is enabled. If it is disabled with `asking` still set,
    // the plain dimmed button is shown and there is nothing to confirm.
    if (state.asking && state.enabled) {
        uikit::Box choices;
        choices.flex_row()
            .gap(rem(0.5f))
            .child(clear_confirm_button(prefix, "confirm", std::move(texts.confirm), ConfirmChoice::primary, palette,
                                        std::move(handlers.confirm)))
            .child(clear_confirm_button(prefix, "cancel", std::move(texts.cancel), ConfirmChoice::secondary, palette,
                                        std::move(handlers.cancel)));
        uikit::Box ask;
        small_text(ask)
            .id(uikit::ElementId(fmt::format("{}-clear-ask", prefix)))
            .flex_col()
            .gap(rem(0.5f))
            .padding_y(rem(0.5f))
            .padding_x(rem(0.75f))
            .rounded(8)
            .bg(danger_at(palette, 0.08f))
            .child(uikit::Box().text_color(palette.danger).child(uikit::Text(std::move(texts.question))))
            .child(std::move(choices));
        return ask;
    }

    uikit::Box icon_box;
    icon_box.relative().size(px(12)).shrink_0().child(cross_icon(palette.text_muted));
    // The red icon is added only when enabled, so a disabled button stays grey under the pointer.
    if (state.enabled) icon_box.child(shown_on_group_hover(kClearAllGroup, cross_icon(palette.danger)));

    uikit::Box button;
    // `prefix` keeps the controls of different lists apart: "ai-history" gives "ai-history-clear"
    // here, and "ai-history-clear-ask" for the question.
    small_text(button)
        .id(uikit::ElementId(fmt::format("{}-clear", prefix)))
        .group(kClearAllGroup)
        .role(uikit::Role::Button)
        .accessible_name(texts.label)
        .h(px(28))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(8)
        .text_color(palette.text_muted)
        .child(std::move(icon_box))
        .child(uikit::Text(std::move(texts.label)));
    if (state.enabled) {
        // The button is its own group, so being over it is being over the group.
        button.cursor(CursorStyle::PointingHand)
            .hover([wash = danger_at(palette, 0.14f)](uikit::StylePatch& s) { s.bg(wash); })
            .on_click(std::move(handlers.ask));
    } else {
        // No click handler is attached in this state, so `handlers.ask` is simply dropped; the
        // button keeps its role and name but does nothing.
        button.opacity(0.4f).cursor(CursorStyle::OperationNotAllowed);
    }
    return button;
}

uikit::Box clear_confirm_button(std::string_view prefix, std::string_view kind, std::string label, ConfirmChoice choice,
                                const settings::ExtendedPalette& palette, ClickHandler on_click) {
    uikit::Box button;
    // The kind ends the id, as in "ai-history-clear-confirm" and "ai-history-clear-cancel", so two
    // buttons under one prefix need different kinds.
    button.id(uikit::ElementId(fmt::format("{}-clear-{}", prefix, kind))).h(px(24)).padding_x(rem(0.75f)).rounded(6);
    // The border belongs to this variant alone: the secondary answer of `inline_confirm_button`
    // has none. The primary one is already marked out by its fill.
    if (choice == ConfirmChoice::secondary) button.border(1).border_color(palette.border);
    choice_button(button, std::move(label), choice, palette, std::move(on_click));
    return button;
}

}  // namespace quillon::app::ui::ai_panel
