/*
 * Turns the state of the two extraction dialogs into plain TypedDialog values, with labels from
 * the catalogue's "archive" section; nothing here draws or changes the dialog.
 */
#include "app/ui/dialogs/archive_dialogs.h"

#include <string>
#include <utility>

#include "app/settings/format.h"
#include "core/categories.h"
#include "core/utf8.h"

namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::ArchivePassword& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::copy_text(catalog, "archive", "password_title");
    const std::string item = lossy_utf8(name_component(dialog.archive.native()));
    out.body.push_back(text_part(
        settings::fill_placeholder(settings::copy_text(catalog, "archive", "password_note"), "{item}", item)));
    out.body.push_back(field_part(dialog.password_input, dialog.password_error));
    // The label names what the next click does, so it reads hide_password while the password is
    // shown. The id and the action stay the same in both states.
    out.body.push_back(
        link_part("password-reveal",
                  settings::copy_text(catalog, "archive", dialog.password_shown ? "hide_password" : "show_password"),
                  BodyAction::reveal_archive_password));
    out.confirm_label = settings::copy_text(catalog, "archive", "extract");
    return out;
}

TypedDialog typed_content(const app::window::ArchiveIncomplete& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::copy_text(catalog, "archive", "incomplete_title");
    // The raw whole_count goes to counted_str for the wording and format_count's text fills
    // {count} below, so both must come from the same number or the sentence and its figure
    // disagree.
    std::string note = settings::fill_placeholder(
        settings::counted_str(catalog, "archive", "incomplete_note", dialog.whole_count), "{item}", dialog.item);
    out.body.push_back(
        text_part(settings::fill_placeholder(note, "{count}", settings::format_count(dialog.whole_count))));
    out.confirm_label = settings::copy_text(catalog, "archive", "keep_recovered");
    return out;
}

}  // namespace quillon::app::ui::dialogs
