#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/dialog_actions.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The pieces every dialog of the window's slot is built from: the text field block, the
// button row with its cancel handler, and the text helpers.
namespace quillon::app::ui::dialogs {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The colours of the dialogs in one look.
struct DialogColours {
    uikit::Rgba card;            // the card's background
    uikit::Rgba border;          // card, field and cancel borders
    uikit::Rgba field;           // the field box
    uikit::Rgba note;            // the note under a field
    uikit::Rgba confirm;         // the confirm button
    uikit::Rgba confirm_danger;  // the confirm button of a destructive kind
    uikit::Rgba confirm_text;
    uikit::Rgba cancel_hover;
    uikit::Rgba muted;  // body text
    uikit::Rgba text;   // the facts line
    uikit::Rgba tile;   // the Trash tile's background
};
DialogColours dialog_colours(bool dark);

// Body text: "Inter" 0.8125 rem, weight 400, line height 1.125 rem.
uikit::Box& body_style(uikit::Box& box);
// Note lines: "Inter" 0.75 rem, weight 400, line height 1 rem.
uikit::Box& note_style(uikit::Box& box);

// A field box (34 px, clicking anywhere in it focuses the input) holding the input's text
// field, and under it `note` in the note colour when given. `show_caret` is the window's
// caret flag, handed on unchanged.
uikit::Box dialog_field(uikit::App& app, const uikit::Handle<components::TextInput>& input,
                        std::optional<std::string> note, bool dark, bool show_caret);

// The card of the dialogs that draw their own contents (the metadata cleaner, edit info,
// checksums): `width` px wide, 1 rem padding, 0.75 rem between its children, rounded
// 8 px, bordered and raised. The caller gives it its id and name.
uikit::Box dialog_card(float width, const DialogColours& colours);

// The row at the dialog's foot: "dialog-cancel" (only with a label), then
// "dialog-confirm", packed at the end. A click on the confirm reaches the confirm handler
// whenever its press began on the dialog the slot still holds (a press notes the slot's
// serial; one begun on a dialog since replaced does nothing); `enabled` only changes how
// it looks (40 % when clear). Neither takes focus.
uikit::Box dialog_buttons(bool dark, std::string confirm_label, std::optional<std::string> cancel_label,
                          bool destructive, bool enabled, WindowCx& cx);

// The cancel button's handler is the dialog slot's own (app/window/dialog_actions.h).
using app::window::cancel_dialog;

// The text of `key` in the catalogue's [dialogs].
std::string dialogs_text(const settings::CopyCatalog& catalog, std::string_view key);
// A note line with the text of `key` in [dialogs].
uikit::Box dialog_note_line(uikit::Rgba colour, const settings::CopyCatalog& catalog, std::string_view key);
// A body paragraph with the text of `key` in [dialogs], "{product_name}" filled in.
uikit::Box dialog_body_text(uikit::Rgba colour, const settings::CopyCatalog& catalog, std::string_view key);
// A path or name as text, invalid UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace quillon::app::ui::dialogs
