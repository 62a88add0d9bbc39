#pragma once

#include <cstdint>
#include <vector>

#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

namespace quillon::app::window::panes {

// Ends the terminal sessions of `ids`, in order (ids the window does not know are
// skipped), and gives the keyboard back to the file list.
void close_terminal_sessions(QuillonWindow& w, const std::vector<std::uint64_t>& ids, uikit::Window& window,
                             uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::panes
