#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/window/modal.h"
#include "uikit/element/element.h"

// The dialogs of the slot that take typed input or offer links: what each one shows,
// worked out from its payload and the catalogue alone, and the card the host draws from
// that. The kinds' own modules say what their dialogs hold; this room lays it out and
// attaches the listeners.
namespace quillon::app::ui::dialogs {

// What a link or a row of a dialog body does when clicked.
enum class BodyAction : std::uint8_t {
    none,
    reveal_archive_password,  // ArchivePassword's "password-reveal"
    reveal_password,          // the "password-reveal" of a server login or a disk
    connect_as_guest,         // "credentials-guest"
    connect_recent,           // a ("recent-server", index) row
};

// How one piece of a dialog body is drawn.
enum class PartKind : std::uint8_t {
    text,     // body text, wrapping
    small,    // 0.75 rem text
    heading,  // the title's size, weight 500
    field,    // an optional small label above, the field box, and the note under it
    link,     // small text in the accent colour, clickable
    row,      // a clickable line of body text that lights up under the pointer
};

// One piece of a dialog body, top to bottom.
struct BodyPart {
    PartKind kind = PartKind::text;
    std::string text;                            // the words; for a field its label (empty: none)
    bool muted = true;                           // text in the muted colour, else inherited
    std::optional<std::string> note;             // field: the refusal shown under it
    uikit::Handle<components::TextInput> input;  // field
    std::string id;                              // link: its element id
    BodyAction action = BodyAction::none;        // link and row
    std::size_t index = 0;                       // row: its position, also in its element id
};

// The pieces by kind. A field's label stands above it (none when empty); its note, the
// refusal of what was typed, under it.
BodyPart text_part(std::string text, bool muted = true);
BodyPart small_part(std::string text);
BodyPart heading_part(std::string text);
BodyPart field_part(uikit::Handle<components::TextInput> input, std::optional<std::string> note,
                    std::string label = {});
BodyPart link_part(std::string id, std::string text, BodyAction action);
BodyPart row_part(std::string text, BodyAction action, std::size_t index);

// A dialog of the shared card: what its title, body and buttons say.
struct TypedDialog {
    std::vector<BodyPart> lead;  // above the title (the recent servers)
    std::string title;
    std::vector<BodyPart> body;
    float gap_rem = 0.5f;  // between the body's pieces
    std::string confirm_label;
    std::string cancel_label;
    bool destructive = false;
};

// The content of the kinds drawn in the shared card with typed input, links or rows;
// none for every other kind.
std::optional<TypedDialog> typed_dialog_content(const app::window::Modal& modal, const settings::CopyCatalog& catalog);

// The body of a typed dialog as one element, with its links and rows listening.
uikit::Element typed_dialog_body(const std::vector<BodyPart>& parts, float gap_rem, bool dark, bool show_caret,
                                 WindowCx& cx);

// The kinds drawn by their own renders or cards: the checksum, edit-info and batch-rename
// dialogs, the metadata cleaner's own card and the compress dialog. None for the rest.
// `show_caret` is the window's caret flag.
std::optional<uikit::Element> render_own_dialog(const app::window::Modal& modal, const settings::CopyCatalog& catalog,
                                                bool dark, bool show_caret, WindowCx& cx,
                                                uikit::Size<float> content_size);

// A file's stem as a title shows it: the last component without its last extension; a
// name whose only dot opens it and ".." are kept whole; no last component gives "".
std::string file_stem(const std::filesystem::path& path);

// The field block of a payload's input, or only the note for an input never made.
uikit::Box field_block(uikit::App& app, const uikit::Handle<components::TextInput>& input,
                       std::optional<std::string> note, bool dark, bool show_caret);

}  // namespace quillon::app::ui::dialogs
