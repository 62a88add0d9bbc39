#include "app/ui/dialogs/frame.h"
#include "app/window/dialog_actions.h"

#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/text_field.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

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
void note_press(uikit::Box& button, WindowCx& cx) {
    button.on_mouse_down(uikit::MouseButton::Left,
                         cx.listener([](app::window::QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&,
                                        WindowCx&) { w.chrome->dialog_press_serial = w.modal.serial(); }));
}

bool pressed_on_shown_dialog(const app::window::QuillonWindow& w, const uikit::ClickEvent& click) {
    return click.keyboard || w.chrome->dialog_press_serial == w.modal.serial();
}

uikit::Box text_box(uikit::Rgba colour, std::string text) {
    uikit::Box box;
    box.text_color(colour).child(uikit::Text(std::move(text)));
    return box;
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

uikit::Box& note_style(uikit::Box& box) {
    box.font_family("Inter").text_size(rem(0.75f)).font_weight(400).line_height(rem(1));
    return box;
}

uikit::Box dialog_field(uikit::App& app, const uikit::Handle<components::TextInput>& input,
                        std::optional<std::string> note, bool dark, bool show_caret) {
    const DialogColours colours = dialog_colours(dark);
    uikit::Box field_box;
    field_box.id("dialog-field")
        .h(px(34))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .rounded(6)
        .border(1)
        .border_color(colours.border)
        .bg(colours.field)
        .track_focus(app.read(input).focus_handle)
        .child(components::text_field(app, input, show_caret, std::nullopt, settings::theme_palette(dark)));
    uikit::Box block;
    block.flex_col().gap(rem(0.25f)).child(std::move(field_box));
    if (note) {
        uikit::Box line = text_box(colours.note, std::move(*note));
        block.child(std::move(note_style(line).id("dialog-field-note")));
    }
    return block;
}

uikit::Box dialog_card(float width, const DialogColours& colours) {
    const uikit::Rgba shade{0, 0, 0, 0.1f};
    uikit::Box card;
    card.role(uikit::Role::Dialog)
        .flex_col()
        .w(px(width))
        .p(rem(1))
        .gap(rem(0.75f))
        .rounded(8)
        .border(1)
        .border_color(colours.border)
        .bg(colours.card)
        .shadow({{shade, {0, 10}, 15, -3}, {shade, {0, 4}, 6, -1}});
    return card;
}

uikit::Box dialog_buttons(bool dark, std::string confirm_label, std::optional<std::string> cancel_label,
                          bool destructive, bool enabled, WindowCx& cx) {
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
            .on_click(cx.listener(
                [](app::window::QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, WindowCx& wcx) {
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
        .on_click(cx.listener(
            [](app::window::QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, WindowCx& wcx) {
                if (pressed_on_shown_dialog(w, click)) app::window::confirm_modal(w, ecx.window(), wcx);
            }));
    note_press(confirm, cx);
    if (enabled)
        confirm.hover([](uikit::StylePatch& p) { p.opacity(0.9f); });
    else
        confirm.opacity(0.4f);
    row.child(std::move(confirm));
    return row;
}

std::string dialogs_text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "dialogs", key);
}

uikit::Box dialog_note_line(uikit::Rgba colour, const settings::CopyCatalog& catalog, std::string_view key) {
    uikit::Box line = text_box(colour, dialogs_text(catalog, key));
    note_style(line);
    return line;
}

uikit::Box dialog_body_text(uikit::Rgba colour, const settings::CopyCatalog& catalog, std::string_view key) {
    uikit::Box line = text_box(colour, settings::fill_product_name(dialogs_text(catalog, key)));
    body_style(line);
    return line;
}

std::string path_text(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

}  // namespace quillon::app::ui::dialogs
