#pragma once

#include <cstdint>

#include "app/browse/browser.h"
#include "uikit/app.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for window code the workspace operations call before later work supplies it.
// Each logs its call at debug level under quillon::pending and does nothing else; the
// tag names the work that replaces it.
namespace quillon::app::pending {

// The Export… button of a workspace: asks for a folder and starts the export of the
// workspace into it, or says there is nothing to export. [TP4]
void click_workspace_export(state::QuillonWindow& w, std::uint64_t id, uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::pending
