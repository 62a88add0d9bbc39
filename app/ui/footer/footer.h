#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/selection_size.h"
#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "app/window/result_bar.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The status bar at the foot of every main window, rebuilt on every frame in two strips:
// the result strip with its bar "echo-bar", which shows the result line of the last
// command (or, without one, the folder's status line) and the "copy-path" button; and the
// footer row with the breadcrumbs' place and the tool group.
namespace quillon::app::ui::footer {

using FooterCx = uikit::Ctx<app::window::QuillonWindow>;

// A result line cut at its first ". ": the head before the full stop and the tail after
// the space; a head that quotes a reason after ": " keeps the full stop. Without one, the
// head is the whole line less one final full stop and the tail is empty.
struct MessageParts {
    std::string_view head;
    std::string_view tail;
};
MessageParts split_message(std::string_view message);

// Whether `message` is the line that announced the newest undo step, byte for byte.
bool is_undo_offer(const app::window::QuillonWindow& w, std::string_view message);

// One result line: its head in the text colour and weight 600, its tail in the bar's
// muted text and, when `allow_undo` and the line announced the newest undo step, the
// "undo-link" that takes the step back.
uikit::Element undo_link(const app::window::QuillonWindow& w, std::string_view message, bool allow_undo,
                         const settings::ThemePalette& palette, FooterCx& cx);

// The change detection at the start of every status bar render: a new result line gets a
// new generation, the previous one becomes the leaving line, and the timers that drop the
// leaving line after 280 ms and empty the result line after 4 s (8 s for the undo offer)
// start.
void detect_echo_change(app::window::QuillonWindow& w, FooterCx& cx);
// The timers' bodies: each changes the window only while `generation` is still its
// newest; the emptying also leaves a result line the window keeps (`echo_keep`).
void drop_leaving_echo(app::window::QuillonWindow& w, app::window::ResultBar& bar, std::uint64_t generation);
void expire_echo(app::window::QuillonWindow& w, app::window::ResultBar& bar, std::uint64_t generation);

// Puts the current folder on the clipboard as text and flashes "copy-path".
void copy_folder_path(app::window::QuillonWindow& w, FooterCx& cx);

// The result strip and the footer row, in this order.
std::vector<uikit::Element> render_footer(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                          uikit::Window& window, FooterCx& cx);

}  // namespace quillon::app::ui::footer
