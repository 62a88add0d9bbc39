#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/modal.h"

// The dialogs of the file tools and the cloud guard: the cloud-only question, the picture
// quality of conversions and the metadata cleaner with its own card. What their buttons and
// chips do to the window is in the host.
namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::CloudOnly& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::ConvertOptions& dialog, const settings::CopyCatalog& catalog);
// The compress dialog's title and labels; its body is `compress_body`.
TypedDialog typed_content(const app::window::Compress& dialog, const settings::CopyCatalog& catalog);

// The compress dialog's body: the name and password fields, handed with the dialog's
// choices to the archive commands' body around them.
uikit::Element compress_body(const app::window::Compress& dialog, const settings::CopyCatalog& catalog, bool dark,
                             bool show_caret, WindowCx& cx);

// What the metadata cleaner's card says: its title and the keys of its note lines in
// [strip_metadata], top to bottom; "strip-replace" shows only when some picture can be
// cleaned in place.
struct StripCard {
    std::string title;
    std::vector<std::string> notes;
    bool replace = false;
};
StripCard strip_card(const app::window::StripRequest& request, const settings::CopyCatalog& catalog);

// The metadata cleaner's whole card, 480 px wide, with its footer of "strip-replace" and
// the button row.
uikit::Element render_strip_dialog(const app::window::StripRequest& request, const settings::CopyCatalog& catalog,
                                   bool dark, WindowCx& cx);

// One note line of the metadata cleaner's card: the text of `key` in [strip_metadata].
uikit::Box strip_note(const settings::CopyCatalog& catalog, std::string_view key, uikit::Rgba colour);

}  // namespace quillon::app::ui::dialogs
