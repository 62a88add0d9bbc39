/*
 * Draws the edit-info dialog as one card, built top to bottom from the dialog state it is handed.
 * Titles, labels and warnings come from the "edit_info" section of the copy catalog, and the
 * editable text lives in the input each row refers to, not in the elements made here. The one
 * click handler set up here changes the window's state through the files host and asks for a
 * redraw, so the next drawing shows the new tick.
 */
#include "app/ui/dialogs/edit_info_dialog.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/files/metadata_dialog.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/host.h"
#include "app/window/fwd.h"
#include "app/window/hosts/files_host.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {
namespace {

using uikit::px;

constexpr float kTickBox = 14;

// The text doubles as the accessible name, which has to be set before the string is moved into the
// Text element.
uikit::Box text_line(std::string text, float size, uikit::Rgba colour) {
    uikit::Box line;
    line.font_family("Inter").text_size(px(size)).text_color(colour).accessible_name(text);
    line.child(uikit::Text(std::move(text)));
    return line;
}

// One path is titled by its last name, made printable by lossy_utf8 since a file name need not be
// valid UTF-8; any other number of paths is titled by the count.
std::string title_text(const app::window::EditInfoDialog& dialog, const settings::CopyCatalog& catalog) {
    if (dialog.paths.size() == 1)
        return settings::fill_placeholder(settings::copy_text(catalog, "edit_info", "title_one"), "{name}",
                                          lossy_utf8(last_path_name(dialog.paths.front().native())));
    return settings::fill_placeholder(settings::copy_text(catalog, "edit_info", "title_many"), "{count}",
                                      std::to_string(dialog.paths.size()));
}

uikit::Box field_row(const app::window::InfoRow& row, std::size_t index, const settings::CopyCatalog& catalog,
                     const DialogColours& colours, bool dark, bool show_caret, WindowCx& cx) {
    uikit::App& app = cx.app();
    uikit::Box label =
        text_line(settings::copy_text(catalog, "edit_info", files::info_field_key(row.field)), 12, colours.text);
    // A fixed label width that does not shrink keeps the fields of all rows aligned.
    label.w(px(110)).shrink_0();
    uikit::Box field = dialog_field(app, row.input, std::nullopt, dark, show_caret);
    // `relative` makes the field the reference for the absolute "Mixed" mark, and the zero minimum
    // width lets long content shrink to the row instead of widening it.
    field.relative().flex_1().min_w(px(0));
    // The handle is checked before app.read uses it. The mark is drawn over the field and is not
    // part of its text, so it cannot be taken for a typed value; once the input holds even one
    // character, the next drawing leaves it out.
    if (row.mixed && row.input.is_valid() && app.read(row.input).text.empty()) {
        uikit::Box mixed = text_line(settings::copy_text(catalog, "edit_info", "mixed"), 13, colours.muted);
        mixed.id(uikit::ElementId("edit-info-mixed", index)).absolute().left(px(10)).top(px(8));
        field.child(std::move(mixed));
    }
    uikit::Box line;
    line.id(uikit::ElementId("edit-info-row", index))
        .flex_row()
        .items_center()
        .gap(px(8))
        .child(std::move(label))
        .child(std::move(field));
    return line;
}

// The box and its label share one click target, the row. `label` can be moved in the chain because
// the calls run left to right: accessible_name has read it before the later child call takes it.
uikit::Box location_row(bool ticked, const settings::CopyCatalog& catalog, const DialogColours& colours, bool dark,
                        WindowCx& cx) {
    std::string label = settings::copy_text(catalog, "edit_info", "remove_location");
    uikit::Box box;
    box.id("edit-info-location-box").size(px(kTickBox)).shrink_0().border(1).rounded(4).border_color(colours.border);
    if (ticked) box.bg(uikit::rgb8(dark ? 0x9fbfae : 0x3d6b55));
    uikit::Box row;
    row.id("edit-info-location")
        .role(uikit::Role::CheckBox)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .gap(px(8))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(box))
        .child(text_line(std::move(label), 13, colours.text))
        .on_click(window_click(cx, [](app::window::QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) {
            files::toggle_remove_location(app::window::hosts::files_host(w).ref());
            wcx.notify();
        }));
    return row;
}

}  // namespace

uikit::Element render_edit_info_dialog(const app::window::EditInfoDialog& dialog, const settings::CopyCatalog& catalog,
                                       bool dark, bool show_caret, WindowCx& cx) {
    const DialogColours colours = dialog_colours(dark);
    std::string title = title_text(dialog, catalog);
    uikit::Box card = dialog_card(480, colours);
    card.id("edit-info-dialog").accessible_name(title);

    // The card's accessible name was set from `title` above, so the string can be given away here.
    uikit::Box heading = text_line(std::move(title), 11, colours.text);
    card.child(std::move(heading.id("dialog-title").font_weight(500)));

    // The index becomes part of the row and mark ids, which keeps them distinct within the card
    // but ties them to the row order.
    for (std::size_t i = 0; i < dialog.rows.size(); ++i)
        card.child(field_row(dialog.rows[i], i, catalog, colours, dark, show_caret, cx));

    // One picture among the files is enough for the location tick to appear, even if the rest are
    // of other kinds.
    if (std::ranges::find(dialog.kinds, tools::InfoKind::Picture) != dialog.kinds.end())
        card.child(location_row(dialog.remove_location, catalog, colours, dark, cx));

    if (dialog.reading)
        card.child(
            text_line(settings::copy_text(catalog, "edit_info", "reading"), 12, colours.muted).id("edit-info-reading"));

    // While confirming, the warning line appears and the button below changes its label from
    // "apply" to "rewrite"; the fields above stay drawn. Three paths give the "confirm" text with
    // 3 filled in, a single path its own text without a count.
    if (dialog.confirming) {
        std::string warning = dialog.paths.size() == 1
                                  ? settings::copy_text(catalog, "edit_info", "confirm_one")
                                  : settings::fill_placeholder(settings::copy_text(catalog, "edit_info", "confirm"),
                                                               "{count}", std::to_string(dialog.paths.size()));
        card.child(text_line(std::move(warning), 13, uikit::rgb8(dark ? 0xc97b6b : 0xb05543)).id("edit-info-confirm"));
    }

    card.child(dialog_buttons(dark, settings::copy_text(catalog, "edit_info", dialog.confirming ? "rewrite" : "apply"),
                              dialogs_text(catalog, "cancel"), dialog.confirming, true, cx));
    return uikit::Element(std::move(card));
}

}  // namespace quillon::app::ui::dialogs
