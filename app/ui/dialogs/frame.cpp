/*
 * Builds the boxes and strings that dialogs are put together from: styled lines, the text field
 * block, the card and the catalogue texts. No state is kept between calls; each box is made from
 * the arguments and handed over by value, so the caller can go on adding to it. The line helpers
 * first make a coloured box and then set its font through note_style or body_style.
 */
#include "app/ui/dialogs/frame.h"
#include "app/window/dialogs/dialog_actions.h"

#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/window/chrome_record.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using uikit::px;
using uikit::rem;

namespace {

uikit::Box text_box(uikit::Rgba colour, std::string text) {
    uikit::Box box;
    box.text_color(colour).child(uikit::Text(std::move(text)));
    return box;
}

}  // namespace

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
    // A note that is given but empty still adds its line; only std::nullopt leaves the field box
    // as the block's one child.
    if (note) {
        uikit::Box line = text_box(colours.note, std::move(*note));
        // note_style returns the box it was given, so the id and the move act on `line` itself,
        // not on a copy.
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

std::string dialogs_text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "dialogs", key);
}

// A "{product_name}" in the text stays as written here; dialog_body_text is the one that fills it
// in.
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
    // For display only: names that differ just in their invalid bytes can come out as the same
    // text, so the result must not be turned back into a path.
    return lossy_utf8(path.native());
}

}  // namespace quillon::app::ui::dialogs
