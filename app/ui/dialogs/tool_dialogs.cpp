/*
 * Turns the cloud-only question, the conversion options, the compress dialog and the metadata
 * cleaner into titles, labels and elements. The first three fill a `TypedDialog` through overloads
 * of `typed_content`, picked by payload type in `typed_dialog_content`. The cleaner takes another
 * path and draws its whole card: `strip_card` decides the words and `render_strip_dialog` lays
 * them out. No state is kept between calls; results come from the dialog and catalog passed in.
 */
#include "app/ui/dialogs/tool_dialogs.h"

#include <utility>

#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/compress_dialog.h"
#include "app/ui/dialogs/host.h"
#include "app/window/fwd.h"
#include "archive/compress.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using uikit::px;
using uikit::rem;

namespace {

// The metadata cleaner's "Replace Originals": an outlined button in the destructive
// colour whose border takes the accent under the pointer.
uikit::Box replace_button(const settings::CopyCatalog& catalog, const DialogColours& colours, WindowCx& cx) {
    // Used twice below: the accessible name reads it, then the final `child` call moves it away,
    // so that call has to stay last.
    std::string label = settings::copy_text(catalog, "strip_metadata", "replace");
    // Copied out because the hover handler runs after this function has returned, when the
    // caller's `colours` may be gone.
    const uikit::Rgba accent = colours.confirm;
    uikit::Box button;
    body_style(button)
        .id("strip-replace")
        .h(rem(2))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(6)
        .border(1)
        .border_color(colours.border)
        .text_color(colours.confirm_danger)
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(label)
        .hover([accent](uikit::StylePatch& p) { p.border_color(accent); })
        .on_click(window_click(cx, [](app::window::QuillonWindow& w, uikit::EventCx& ecx,
                                      WindowCx& wcx) { strip_in_place(w, ecx.window(), wcx); }))
        .child(uikit::Text(std::move(label)));
    return button;
}

}  // namespace

TypedDialog typed_content(const app::window::CloudOnly& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    // Stands in for a missing outcome. It must be a named local that lives as long as `cloud`,
    // which may refer to it.
    const std::vector<std::filesystem::path> none;
    const std::vector<std::filesystem::path>& cloud = dialog.outcome ? dialog.outcome->cloud_items : none;
    // A single "report.pdf" puts "report" in the title; three items put "3" there. An empty list
    // also takes the count form, with "0", so `front()` is reached only when there is an item.
    out.title =
        cloud.size() == 1
            ? settings::fill_placeholder(dialogs_text(catalog, "cloud_title_one"), "{name}", file_stem(cloud.front()))
            : settings::fill_placeholder(dialogs_text(catalog, "cloud_title"), "{count}", std::to_string(cloud.size()));
    out.body.push_back(text_part(dialogs_text(catalog, "cloud_body")));
    // The cancel label is left alone here; `typed_dialog_content` fills it in afterwards.
    out.confirm_label = dialogs_text(catalog, "cloud_download");
    return out;
}

TypedDialog typed_content(const app::window::ConvertOptions& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::copy_text(catalog, "convert", "options_title");
    out.gap_rem = 0.25f;
    // The error travels as the field's note, so it is drawn with the input and not as a separate
    // paragraph.
    out.body.push_back(field_part(dialog.quality_input, dialog.quality_error));
    out.body.push_back(text_part(settings::copy_text(catalog, "convert", "options_note")));
    out.confirm_label = settings::copy_text(catalog, "convert", "options_save");
    return out;
}

// The payload is unnamed because only its type matters: it selects this overload. The body list
// stays empty.
TypedDialog typed_content(const app::window::Compress&, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::copy_text(catalog, "archive", "compress_title");
    out.confirm_label = settings::copy_text(catalog, "archive", "compress");
    return out;
}

uikit::Element compress_body(const app::window::Compress& dialog, const settings::CopyCatalog& catalog, bool dark,
                             bool show_caret, WindowCx& cx) {
    uikit::App& app = cx.app();
    // The validity test comes first so that `read` is not reached with an invalid handle. A
    // missing field and an empty one both count as no password, while a single space counts as
    // one.
    const bool has_password = dialog.password_input.is_valid() && !app.read(dialog.password_input).text.empty();
    // The casts check nothing, so the numbers stored in the dialog must match the values of the
    // archive enums.
    return render_compress_dialog(
        uikit::Element(field_block(app, dialog.name_input, std::nullopt, dark, show_caret)),
        uikit::Element(field_block(app, dialog.password_input, std::nullopt, dark, show_caret)),
        static_cast<archive::ArchiveFormat>(dialog.format), static_cast<archive::CompressLevel>(dialog.level),
        has_password, catalog, dark, cx);
}

StripCard strip_card(const app::window::StripRequest& request, const settings::CopyCatalog& catalog) {
    StripCard out;
    out.title = request.items.size() == 1
                    ? settings::fill_placeholder(settings::copy_text(catalog, "strip_metadata", "title_one"), "{name}",
                                                 file_stem(request.items.front()))
                    : settings::fill_placeholder(settings::copy_text(catalog, "strip_metadata", "title_many"),
                                                 "{count}", std::to_string(request.items.size()));
    out.notes.push_back("what");
    // With three items and two cleanable in place, both notes and the replace button appear. With
    // three of three the "reencoded" note drops out; with none of three that note stays and the
    // button goes.
    if (request.in_place_count < request.items.size()) out.notes.push_back("reencoded");
    if (request.in_place_count != 0) out.notes.push_back("replace_note");
    out.replace = request.in_place_count != 0;
    return out;
}

// Returned by value without an id, so the caller can add one that suits its place in the card.
uikit::Box strip_note(const settings::CopyCatalog& catalog, std::string_view key, uikit::Rgba colour) {
    uikit::Box line;
    body_style(line).text_color(colour).child(uikit::Text(settings::copy_text(catalog, "strip_metadata", key)));
    return line;
}

uikit::Element render_strip_dialog(const app::window::StripRequest& request, const settings::CopyCatalog& catalog,
                                   bool dark, WindowCx& cx) {
    const DialogColours colours = dialog_colours(dark);
    StripCard content = strip_card(request, catalog);
    uikit::Box card = dialog_card(480, colours);
    // Reads the title before it is moved into the text element below; swapping the two would lose
    // the card's accessible name.
    card.id("dialog-card").accessible_name(content.title);

    uikit::Box title;
    title.id("dialog-title")
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(colours.text)
        .child(uikit::Text(std::move(content.title)));
    card.child(std::move(title));

    uikit::Box notes;
    notes.flex_col().gap(rem(0.25f));
    // The key doubles as the line's id, which works because `strip_card` adds each key at most
    // once.
    for (const std::string& key : content.notes)
        notes.child(strip_note(catalog, key, colours.muted).id(uikit::ElementId("strip-note", key)));
    card.child(std::move(notes));

    uikit::Box footer;
    footer.flex_row().items_end().justify_between();
    // The empty box holds the left slot when there is no replace button. With a single child, the
    // space-between layout would put the button row at the left edge.
    footer.child(content.replace ? replace_button(catalog, colours, cx) : uikit::Box());
    footer.child(dialog_buttons(dark, settings::copy_text(catalog, "strip_metadata", "copies"),
                                dialogs_text(catalog, "cancel"), false, true, cx));
    card.child(std::move(footer));
    return uikit::Element(std::move(card));
}

}  // namespace quillon::app::ui::dialogs
