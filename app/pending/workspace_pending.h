#pragma once

#include <cstdint>

#include "app/browse/browser.h"
#include "app/files/undo_steps.h"
#include "uikit/app.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for window code the workspace operations call before later work supplies it.
// Each logs its call at debug level under quillon::pending and does nothing else; the
// tag names the work that replaces it.
namespace quillon::app::pending {

// Puts back the window's records that an undo or redo step restores: an alias, the pins,
// the workspaces, settings, tags or a file type's application. [JB4]
void apply_undo_restore(state::QuillonWindow& w, files::UndoRestore restore);

}  // namespace quillon::app::pending
