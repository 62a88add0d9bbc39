#pragma once

#include "app/window/fwd.h"

// Whether the quick view is open, and closing it: the window's record of the shown item
// and what was loaded for it.
namespace quillon::app::window::panes {

// Whether the quick view shows an item (its folder peek and file peek included).
bool quick_view_open(const QuillonWindow& w);
// Whether the quick view hands its item to the file peek (the item's facts were loaded).
bool file_peek_shown(const QuillonWindow& w);
// Closes the quick view: the item and what was loaded for it are dropped and both
// held-space marks cleared. Nothing when it is closed already.
void close_quick_view(QuillonWindow& w);

}  // namespace quillon::app::window::panes
