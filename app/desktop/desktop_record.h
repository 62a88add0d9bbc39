#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/desktop/open_with.h"
#include "app/desktop/tarnwel_presence.h"
#include "app/desktop/terminal_panel_record.h"
#include "linux/exec.h"
#include "linux/exec_requests.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"

namespace quillon::app::desktop {

// Whether the other program's default is known: no 0, yes 1, not known yet 2.
inline constexpr std::uint8_t kDefaultManagerUnknown = 2;

// What the window knows of the desktop around it: the programs found installed, the
// Share and Services menus' availability, application icons, the default applications,
// the default file manager, the sibling application and the terminal panel.
struct DesktopRecord {
    std::vector<quillon_linux::CodeEditor> code_editors;  // in probe order; the first is used
    std::vector<quillon_linux::TerminalApp> terminal_apps;
    bool share_senders_available = false;
    bool services_available = false;
    // Application icons by desktop file path (no picture: the application has no usable
    // icon), the paths in the order they were first stored, and those being looked up.
    std::unordered_map<std::string, std::shared_ptr<const uikit::Image>> app_icons;
    std::deque<std::string> app_icon_order;
    std::unordered_set<std::string> app_icons_pending;
    // The desktop's default application per kind as last looked up (every opening of the
    // settings page reads all eight again), and the point where the quick view asks the
    // Open With popup of its item to open.
    std::map<AppKind, std::optional<std::filesystem::path>> system_default_apps;
    std::optional<std::pair<std::filesystem::path, uikit::Point<float>>> open_with_anchor;
    // Whether the sibling application is installed; none until the settings view probes.
    std::optional<TarnwelPresence> tarnwel_presence;
    std::uint8_t default_manager_state = kDefaultManagerUnknown;
    // The terminal panel below the file lists.
    TerminalPanelRecord terminal_panel;
};

}  // namespace quillon::app::desktop
