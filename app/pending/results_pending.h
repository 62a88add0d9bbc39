#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "app/window/overlay_menu.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"

namespace quillon::search {
struct SearchHit;
}
namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app {
struct ThemePalette;
}
namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the results area reads and calls before the virtual views and the
// workspace view land. The calls log at debug level under quillon::pending; the tag
// names the work that replaces each.
namespace quillon::app::pending {

// What a tab's virtual view has gathered so far: whether its rows are still being
// gathered, since when (the view's last reload), and the items it could no longer find,
// which its rows draw dimmed. Held by the window per tab id; nothing gathers and nothing
// fills it until the views land. [DR2]
struct VirtualViewFields {
    bool virtual_view_loading = false;
    std::optional<uikit::TimePoint> virtual_view_started;
    std::set<std::filesystem::path> view_missing;
};

// The entries of a result row's menu for the row's hit; none yet. [DR2]
std::vector<state::OverlayMenuItem> network_item_menu(state::QuillonWindow& w, const ::quillon::search::SearchHit& hit);

// The workspace view in place of the results area; hands the container back empty. [WM1]
uikit::Element render_workspace_view(state::QuillonWindow& w, const ThemePalette& palette, uikit::Box container,
                                     uikit::Window& window, uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::pending
