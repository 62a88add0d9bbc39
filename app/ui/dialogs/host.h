#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/ui/dialogs/frame.h"
#include "app/window/fwd.h"
#include "archive/compress.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The dialog host: draws the dialog the window's slot holds, every frame, from its
// payload alone, and runs what the dialogs' links, rows and chips do to the window.
namespace quillon::app::ui::dialogs {

// The open dialog as one element: the shared card with its title, body and button row,
// or nothing for the kinds other dialogs draw. `content_size` is the window's content
// area, which the sheets that size themselves take.
uikit::Element render_dialog(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx,
                             uikit::Size<float> content_size);

// The click listener of a piece of what the slot shows (a dialog's, the palette's, the
// shortcut map's): runs `action` on the window while it lives.
uikit::Listener<uikit::ClickEvent> window_click(
    WindowCx& cx, std::function<void(app::window::QuillonWindow&, uikit::EventCx&, WindowCx&)> action);

// "password-reveal" of the archive password: flips `password_shown` and masks the field
// exactly while it is clear. With another kind open only the window redraws.
void toggle_password_shown(app::window::QuillonWindow& w, WindowCx& cx);

// Ends a click on the conflict dialog (after its answer): the keyboard goes back to the
// window once the slot is empty.
void after_conflict_click(app::window::QuillonWindow& w, uikit::EventCx& event, WindowCx& cx);

// Makes `target` a control of the conflict question shown under the slot's `serial`: its
// press is noted, and its click runs `action`, then after_conflict_click, only when the
// press began on that question (a key's click always does).
void conflict_control(uikit::Box& target, std::uint64_t serial, WindowCx& cx,
                      std::function<void(app::window::QuillonWindow&)> action);

// The secure erase's tick: flips `understood` and clears the hint. Nothing for any other
// kind.
void toggle_understood(app::window::QuillonWindow& w, WindowCx& cx);

// A ("recent-server", index) row: the slot is emptied and that address is connected to,
// whatever the field holds.
void connect_recent_server(app::window::QuillonWindow& w, std::size_t index, uikit::Window& window, WindowCx& cx);

// "credentials-guest": the prompt is taken out and its address connected to as a guest
// with an empty password, whatever was typed.
void connect_as_guest(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// "password-reveal" of a server login or a disk: flips `reveal` and masks the field
// exactly while it is clear. With another kind open only the window redraws.
void toggle_password_reveal(app::window::QuillonWindow& w, WindowCx& cx);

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
