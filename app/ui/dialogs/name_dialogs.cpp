/*
 * Builds the content of three small dialogs as TypedDialog values, each with a title, one body
 * part and a confirm label. The type of the dialog payload picks the overload. Texts come from the
 * copy catalog, and user data enters through placeholders or the fields; nothing is kept between
 * calls.
 */
#include "app/ui/dialogs/name_dialogs.h"

#include <string>

#include "app/ui/dialogs/frame.h"

namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::RenameTag& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::fill_placeholder(dialogs_text(catalog, "rename_tag_title"), "{name}", dialog.tag);
    // This dialog passes no error to its field, unlike the new-workspace one, which hands on
    // dialog.error.
    out.body.push_back(field_part(dialog.name_input, std::nullopt));
    out.confirm_label = dialogs_text(catalog, "rename_tag");
    return out;
}

TypedDialog typed_content(const app::window::NewWorkspace& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::copy_text(catalog, "workspaces", "new_title");
    out.body.push_back(field_part(dialog.name, dialog.error));
    out.confirm_label = settings::copy_text(catalog, "workspaces", "new_confirm");
    return out;
}

TypedDialog typed_content(const app::window::DeleteWorkspace& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title =
        settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "delete_title"), "{name}", dialog.name);
    // Exactly one item takes its own text as it stands. Other counts, zero included, are written
    // into {count}: 12 items put "12" there.
    const std::string body = dialog.item_count == 1
                                 ? settings::copy_text(catalog, "workspaces", "delete_body_one")
                                 : settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "delete_body"),
                                                              "{count}", std::to_string(dialog.item_count));
    out.body.push_back(text_part(body));
    out.confirm_label = settings::copy_text(catalog, "workspaces", "delete_confirm");
    out.destructive = true;
    return out;
}

}  // namespace quillon::app::ui::dialogs
