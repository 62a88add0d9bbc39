#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "uikit/entity/entity.h"
#include "uikit/exec/executor.h"

namespace quillon::terminal {
class TerminalSession;
}  // namespace quillon::terminal

namespace quillon::app::desktop {

struct TerminalView;

// A tab's terminal: its shell, the view that shows it and how "cd here" quotes a folder
// for it (0xFF: a POSIX shell).
struct TabTerminal {
    std::shared_ptr<terminal::TerminalSession> session;
    uikit::Handle<TerminalView> view;
    std::uint8_t shell_kind = 0xFF;
};

// The terminal panel's open or collapse animation: when it started and for which tab.
struct TerminalAnimation {
    uikit::TimePoint start{};
    std::uint64_t tab = 0;
    bool opening = true;
};

// The window's terminal panel (app/window/panes/terminal_panel.h): each tab's terminal by tab
// id (dropping an entry ends its shell), the tabs whose panel is shown and the one open
// or collapse animation under way.
struct TerminalPanelRecord {
    std::map<std::uint64_t, TabTerminal> terminals;
    std::set<std::uint64_t> open;
    std::optional<TerminalAnimation> animation;
};

}  // namespace quillon::app::desktop
