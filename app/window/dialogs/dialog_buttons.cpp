#include "app/window/dialogs/dialog_buttons.h"

#include <utility>

#include "app/settings/theme.h"
#include "app/window/chrome_record.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "uikit/element/text.h"

namespace quillon::app::window::dialogs {

using uikit::px;
using uikit::rem;

namespace {

// The button row's buttons: 2 rem high, 0.75 rem across each side, radius 0.375 rem.
uikit::Box button_box(std::string label) {
    uikit::Box button;
    button.h(rem(2))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(label);
    body_style(button).child(uikit::Text(std::move(label)));
    return button;
}

// A press on a button of the row notes the slot's serial; the click that ends it acts
// only while the slot still holds that value. A press on one dialog released after another
// took the slot (in the same place, so drawn with the same element) does nothing.
void note_press(uikit::Box& button, DialogCx& cx) {
    button.on_mouse_down(uikit::MouseButton::Left,
                         cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&, DialogCx&) {
                             w.chrome->dialog_press_serial = w.modal->serial();
                         }));
}

bool pressed_on_shown_dialog(const QuillonWindow& w, const uikit::ClickEvent& click) {
    return click.keyboard || w.chrome->dialog_press_serial == w.modal->serial();
}

}  // namespace

DialogColours dialog_colours(bool dark) {
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    DialogColours c;
    c.card = uikit::rgb8(dark ? 0x34312B : 0xFFFDFA);
    c.border = palette.border;
    c.field = palette.background;
    c.note = palette.danger;
    c.confirm = palette.accent_solid;
    c.confirm_danger = palette.danger;
    c.confirm_text = palette.background;
    c.cancel_hover = palette.surface_raised;
    c.muted = palette.text_muted;
    c.text = palette.text;
    c.tile = palette.surface;
    return c;
}

uikit::Box& body_style(uikit::Box& box) {
    box.font_family("Inter").text_size(rem(0.8125f)).font_weight(400).line_height(rem(1.125f));
    return box;
}

uikit::Box dialog_buttons(bool dark, std::string confirm_label, std::optional<std::string> cancel_label,
                          bool destructive, bool enabled, DialogCx& cx) {
    const DialogColours colours = dialog_colours(dark);
    uikit::Box row;
    row.flex_row().justify_end().gap(rem(0.5f)).pt(rem(0.25f));
    if (cancel_label) {
        uikit::Box cancel = button_box(std::move(*cancel_label));
        const uikit::Rgba hover = colours.cancel_hover;
        cancel.id("dialog-cancel")
            .border(1)
            .border_color(colours.border)
            .hover([hover](uikit::StylePatch& p) { p.bg(hover); })
            .on_click(
                cx.listener([](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, DialogCx& wcx) {
                    if (pressed_on_shown_dialog(w, click)) cancel_dialog(w, ecx.window(), wcx);
                }));
        note_press(cancel, cx);
        row.child(std::move(cancel));
    }
    uikit::Box confirm = button_box(std::move(confirm_label));
    confirm.id("dialog-confirm")
        .bg(destructive ? colours.confirm_danger : colours.confirm)
        .text_color(colours.confirm_text)
        // The enabled flag only changes the look: the confirm handler decides what a confirm
        // of the open kind does.
        .on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, DialogCx& wcx) {
            if (pressed_on_shown_dialog(w, click)) confirm_modal(w, ecx.window(), wcx);
        }));
    note_press(confirm, cx);
    if (enabled)
        confirm.hover([](uikit::StylePatch& p) { p.opacity(0.9f); });
    else
        confirm.opacity(0.4f);
    row.child(std::move(confirm));
    return row;
}

}  // namespace quillon::app::window::dialogs
