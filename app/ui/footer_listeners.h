#pragma once

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::state {
class QuillonWindow;
}

// Listener bodies of the status bar that other views attach: the Refresh button of the
// sidebar's Storage section. (The git pill's click, `copy_branch_name`, lives with the
// pill.)
namespace quillon::app::ui::footer {

// The Storage section's "refresh-storage": the mounted network shares are looked for
// again in the background.
void refresh_storage_click(state::QuillonWindow& w, uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::ui::footer
