/*
 * Lays out the body of the compress dialog from the current choices and the two field elements
 * passed in. Each choice is a row of chips whose clicks go through window_click to
 * choose_compress_format or choose_compress_level. Nothing is updated here: a new choice shows
 * once the body is rendered again with the new values. The format also decides whether the
 * password part exists at all.
 */
#include "app/ui/dialogs/compress_dialog.h"

#include <string>
#include <utility>

#include "app/files/archive_actions.h"
#include "app/settings/theme.h"
#include "app/ui/dialogs/host.h"
#include "app/ui/dialogs/tool_dialogs.h"
#include "app/window/fwd.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using archive::ArchiveFormat;
using archive::CompressLevel;
using uikit::rem;

namespace {

// A section's label above its control, in the muted colour.
uikit::Box section_label(std::string text, const settings::ThemePalette& palette) {
    uikit::Box label;
    label.font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.slot(5))
        .child(uikit::Text(std::move(text)));
    return label;
}

// Takes the control by value and moves it into the box, so the caller's element is used up by the
// call.
uikit::Box section(std::string label, uikit::Element control, const settings::ThemePalette& palette) {
    uikit::Box box;
    box.flex_col().gap(rem(0.375f)).child(section_label(std::move(label), palette)).child(std::move(control));
    return box;
}

// One small rounded chip; the current value's is filled.
uikit::Box chip(std::string id, std::string label, bool selected, const settings::ThemePalette& palette) {
    // The colour is copied into a local so that the hover closure holds the value itself and not a
    // reference to the palette, which is a local of the render function.
    const uikit::Rgba hover_fill = palette.slot(2);
    uikit::Box box;
    box.id(uikit::ElementId(id))
        .font_family("Inter")
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .h(rem(1.5f))
        .padding_x(rem(0.625f))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .text_color(selected ? palette.slot(4) : palette.slot(5))
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(label);
    // The selected chip keeps a steady fill; the others get a fill only under the pointer.
    if (selected)
        box.bg(palette.slot(1));
    else
        box.hover([hover_fill](uikit::StylePatch& p) { p.bg(hover_fill); });
    box.child(uikit::Text(std::move(label)));
    return box;
}

// The row wraps, so chips that do not fit the width continue on the next line.
uikit::Box chip_row() {
    uikit::Box row;
    row.flex_row().flex_wrap().gap(rem(0.25f));
    return row;
}

}  // namespace

uikit::Element render_compress_dialog(uikit::Element name_field, uikit::Element password_field, ArchiveFormat format,
                                      CompressLevel level, bool has_password, const settings::CopyCatalog& catalog,
                                      bool dark, WindowCx& cx) {
    const settings::ThemePalette palette = settings::theme_palette(dark);
    uikit::Box body;
    body.flex_col().gap(rem(0.75f));
    body.child(section(settings::copy_text(catalog, "archive", "name"), std::move(name_field), palette));

    uikit::Box formats = chip_row();
    // The setting name is both the visible label and the end of the id, so renaming a format's
    // setting also changes its chip's id and text.
    for (const ArchiveFormat offered : files::kCompressFormats) {
        const std::string label(files::format_setting_name(offered));
        // The closure copies the loop's value, since the click comes after the loop variable is
        // gone.
        formats.child(chip("compress-format-" + label, label, offered == format, palette)
                          .on_click(window_click(
                              cx, [offered](app::window::QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
                                  choose_compress_format(w, offered, ecx.window(), wcx);
                              })));
    }
    body.child(section(settings::copy_text(catalog, "archive", "format"), uikit::Element(std::move(formats)), palette));

    uikit::Box levels = chip_row();
    for (const CompressLevel offered : files::kCompressLevels) {
        // The level's setting name serves as the key in the catalogue's "archive" section, so a
        // level added to kCompressLevels needs an entry there under that name.
        const std::string label = settings::copy_text(catalog, "archive", files::level_setting_name(offered));
        levels.child(
            chip("compress-level-" + label, label, offered == level, palette)
                .on_click(window_click(cx, [offered](app::window::QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) {
                    choose_compress_level(w, offered, wcx);
                })));
    }
    body.child(section(settings::copy_text(catalog, "archive", "level"), uikit::Element(std::move(levels)), palette));

    // The password field is moved into the body only for a format that takes one. Otherwise the
    // element is left out of the body, along with its label and the note.
    if (files::format_takes_password(format)) {
        body.child(
            section(settings::copy_text(catalog, "archive", "password_optional"), std::move(password_field), palette));
        // The note needs both conditions: it goes away when the password is cleared and when
        // another format is chosen, even if that format takes a password too.
        if (format == ArchiveFormat::Zip && has_password) {
            std::string note =
                settings::fill_product_name(settings::copy_text(catalog, "archive", "zip_password_note"));
            uikit::Box line;
            line.id("compress-zip-note")
                .font_family("Inter")
                .text_size(rem(0.75f))
                .font_weight(400)
                .text_color(palette.slot(5))
                .accessible_name(note)
                .child(uikit::Text(std::move(note)));
            body.child(std::move(line));
        }
    }
    return uikit::Element(std::move(body));
}

}  // namespace quillon::app::ui::dialogs
