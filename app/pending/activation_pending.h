#pragma once

#include "uikit/app.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for the steps the window's activation observer runs before their owners land.
// Each logs its call at debug level under quillon::pending; the tag names the work that
// replaces it.
namespace quillon::app::pending {

// Drops the cut marks of items that are no longer on the clipboard. [CB4]
void clear_cut_marks(state::QuillonWindow& w, uikit::Ctx<state::QuillonWindow>& cx);
// Re-checks in the background which entries of the copy list still exist. [CB4]
void check_copy_list(state::QuillonWindow& w, uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::pending
