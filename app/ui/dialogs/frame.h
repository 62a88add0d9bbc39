#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/ui/components/fwd.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/dialogs/dialog_buttons.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The pieces every dialog of the window's slot is built from: the text field block, the
// button row with its cancel handler, and the text helpers.
namespace quillon::app::ui::dialogs {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The cancel button's handler is the dialog slot's own (app/window/dialogs/dialog_actions.h);
// the colours, the body text and the button row are the slot's (app/window/dialogs/dialog_buttons.h).
using app::window::dialogs::body_style;
using app::window::dialogs::cancel_dialog;
using app::window::dialogs::dialog_buttons;
using app::window::dialogs::dialog_colours;
using app::window::dialogs::DialogColours;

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

// The text of `key` in the catalogue's [dialogs].
std::string dialogs_text(const settings::CopyCatalog& catalog, std::string_view key);
// A note line with the text of `key` in [dialogs].
uikit::Box dialog_note_line(uikit::Rgba colour, const settings::CopyCatalog& catalog, std::string_view key);
// A body paragraph with the text of `key` in [dialogs], "{product_name}" filled in.
uikit::Box dialog_body_text(uikit::Rgba colour, const settings::CopyCatalog& catalog, std::string_view key);
// A path or name as text, invalid UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace quillon::app::ui::dialogs
