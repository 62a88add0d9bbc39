#pragma once

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// Stand-ins for what the window's state methods and view options call before its owners
// land. Each logs its call at debug level under quillon::pending and does nothing else;
// the tag names the work that replaces it.
namespace quillon::app::pending {

// ---- The assistant hub.

// The hub follows the window's look and redraws. [WA10]
void hub_set_dark(bool dark);
// The hub takes the assistant switch and redraws; switched on while it waits to start
// (status 3), it starts its start-up task. [WA10]
void hub_set_enabled(bool on);

}  // namespace quillon::app::pending
