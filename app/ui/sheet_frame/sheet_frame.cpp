/*
 * Assembles a sheet's card from a header, a scrolling body and a button row, and caps its size by
 * the window's. The caller's frame is taken by value and consumed: its body and button labels are
 * moved into the parts, while its title and id are read several times. The finished card is
 * returned directly when animations are off, and otherwise inside a holder that carries the
 * entrance.
 */
#include "app/ui/sheet_frame/sheet_frame.h"

#include <algorithm>
#include <utility>

#include "app/ai/provider_form/form.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/window/dialogs/dialog_buttons.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::sheet_frame {

using ai::provider_form::provider_icon;

using uikit::px;
using uikit::rem;

namespace {

// Side of the bordered square around a provider's icon; the assistant's mark has no square and
// uses its own smaller size.
constexpr float kHeaderIcon = 24;
constexpr float kMarkSize = 18;

uikit::Element header_icon(const AiSheetFrame& frame, const settings::ExtendedPalette& palette, uikit::Window& window) {
    if (!frame.header_kind)
        return ui::components::ai_mark_icon(window, uikit::ElementId("ai-mark-sheet"), palette, false, kMarkSize);
    uikit::Box square;
    square.id("ai-sheet-kind")
        .size(px(kHeaderIcon))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(7)
        .border(1)
        .border_color(palette.border)
        .child(provider_icon(*frame.header_kind, palette.text));
    return uikit::Element(std::move(square));
}

}  // namespace

uikit::Size<float> sheet_max_size(uikit::Size<float> window_size) {
    // A window of 1000 by 700 gives 952 by 652, while one 40 wide gives 0 rather than -8.
    return {std::max(window_size.width - kSheetWindowMargin, 0.0f),
            std::max(window_size.height - kSheetWindowMargin, 0.0f)};
}

uikit::Element ai_sheet_frame(uikit::Size<float> window_size, AiSheetFrame frame, bool dark, uikit::Window& window,
                              SheetCx& cx) {
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    const app::window::dialogs::DialogColours colours = app::window::dialogs::dialog_colours(dark);
    const uikit::Size<float> most = sheet_max_size(window_size);

    uikit::Box title;
    // The zero minimum width lets a long title shrink below its natural width in the header row.
    title.id("ai-sheet-title")
        .accessible_name(frame.title)
        .font_family("Inter")
        .font_weight(600)
        .text_size(rem(0.875f))
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .min_w(px(0))
        .child(uikit::Text(frame.title));
    uikit::Box header;
    header.id("ai-sheet-header")
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .shrink_0()
        .child(header_icon(frame, palette, window))
        .child(std::move(title));

    uikit::Box content;
    content.flex_col().child(std::move(frame.body));
    // The scroll handle comes from the caller, so the scroll position does not depend on this box,
    // which is built anew on each call.
    ui::components::ScrollBox body(uikit::ElementId("ai-sheet-body"), frame.body_scroll, std::move(content));
    // The body may shrink below its content's height, whereas the header and the buttons may not
    // shrink. When the card reaches its largest height, the body alone gives way and scrolls, and
    // the buttons stay in view.
    body.grow(1).shrink(1).min_h(px(0));

    uikit::Box buttons =
        app::window::dialogs::dialog_buttons(dark, std::move(frame.confirm_label), std::move(frame.back_label),
                                             frame.destructive, frame.confirm_enabled, cx);
    buttons.shrink_0();

    uikit::Box card;
    // The wanted width yields to the window: a 560 px sheet in a window 500 wide is capped at 452.
    card.id(uikit::ElementId(frame.id))
        .role(uikit::Role::Dialog)
        .accessible_name(frame.title)
        .relative()
        .flex_col()
        .w(px(frame.width))
        .max_w(px(most.width))
        .max_h(px(most.height))
        .p(rem(1.25f))
        .gap(rem(0.75f))
        .rounded(18)
        .overflow_hidden()
        .border(1)
        .border_color(palette.border)
        .bg(colours.card)
        .font_family("Inter")
        .child(std::move(header))
        .child(std::move(body))
        .child(std::move(buttons));

    // Relaxed order is enough, since only the flag's own value is used here and no other data is
    // published through it.
    if (app::settings::animations_off.load(std::memory_order_relaxed)) return uikit::Element(std::move(card));
    // The entrance runs on a holder, so the card keeps its own id. Its offset is a relative
    // top, not a margin: in the centred layer a margin would move the card half as far.
    uikit::Box holder;
    // The holder repeats the card's limits so that the extra layer is bounded by the window as
    // well.
    holder.relative().flex_col().max_w(px(most.width)).max_h(px(most.height)).child(std::move(card));
    return ui::components::animate(
        window, std::move(holder), uikit::ElementId(ui::components::sheet_enter_id(frame.id)),
        ui::components::anim::sheet_enter.spec, [](uikit::Box b, float t) {
            // Opacity and offset come from the same `t`, so the fade and the rise stay in step.
            const app::settings::FadeOffset look = app::settings::quart_rise_10(t);
            b.opacity(static_cast<float>(look.opacity)).top(px(static_cast<float>(look.offset)));
            return b;
        });
}

}  // namespace quillon::app::ui::sheet_frame
