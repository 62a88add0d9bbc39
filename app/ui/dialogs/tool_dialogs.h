#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/modal.h"
#include "archive/compress.h"

// The dialogs of the file tools and the cloud guard: the cloud-only question, the picture
// quality of conversions and the metadata cleaner with its own card; and the small
// listeners the tools' dialogs attach.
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

// "Replace Originals": the open cleaner is taken out of the slot and the pictures are
// cleaned in place. Without a cleaner, or with nothing to clean in place, only the focus
// goes back.
void strip_in_place(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// An algorithm chosen in the checksum dialog: another one than shown is stored and the
// computation starts again; the one shown, or another open kind, changes nothing.
void choose_checksum_algorithm(app::window::QuillonWindow& w, std::uint8_t algorithm, WindowCx& cx);

// A compress dialog's chip: stores the value in the dialog while it is open; the window is
// drawn again either way. A format without a password hides the password field, so the
// keyboard it held moves to the name field.
void choose_compress_format(app::window::QuillonWindow& w, archive::ArchiveFormat format, uikit::Window& window,
                            WindowCx& cx);
void choose_compress_level(app::window::QuillonWindow& w, archive::CompressLevel level, WindowCx& cx);

// "checksum-copy": the checksum dialog's values go to the clipboard; the window is drawn
// again when that changed what it shows.
void copy_checksum_values(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
