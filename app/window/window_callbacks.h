#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "app/ai/main_window_calls.h"
#include "app/settings/start_paths.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// How code outside the main window's own listeners reaches it: the start-up, other
// windows, tasks and application-level actions run these updates through the window's
// handle. Each runs once on the main thread; a window that is gone runs nothing, and its
// arguments are dropped.
namespace quillon::app::window {

class QuillonWindow;

using WindowRef = uikit::WindowHandle<QuillonWindow>;

// Whether the window's root focus handle takes the keyboard focus afterwards.
enum class TakeFocus : std::uint8_t { no, yes };

// Shows the folder with the named items selected (leaving any search on the way).
void show_items(uikit::App& app, const WindowRef& window, const std::filesystem::path& folder,
                const std::vector<std::string>& names, TakeFocus focus);

// The assistant window's providers page: the settings page, then the window in front.
void show_assistant_settings(uikit::App& app, const WindowRef& window);

// The main windows open now: the active one first, then the others in window order.
std::vector<WindowRef> main_windows(uikit::App& app);

// An update is ready: its notice becomes the result line.
void show_update_notice(uikit::App& app, const WindowRef& window, std::string text);

// One line of the dock menu: a sidebar place, or a pinned path.
using DockLine = std::variant<settings::PlaceKind, std::filesystem::path>;
void dock_open(uikit::App& app, const WindowRef& window, DockLine line);

// The assistant's suggestion chips and menus: the folder task of chip kind `kind` (0 a
// question, no task; 1 organize, 2 tidy, 3 reorganize from scratch, 4 clean-up).
void start_folder_task(uikit::App& app, const WindowRef& window, std::uint8_t kind, std::filesystem::path folder);

// The assistant window's reveal: the settings view closes first, then the item is shown
// selected in its folder.
void reveal(uikit::App& app, const WindowRef& window, std::filesystem::path path);

// The user's answer to a settings proposal: "decline" (0) and "apply" (1) go to the
// assistant's settings tool; "undo" (2) takes back the newest step when it is a settings
// change made by the assistant, and does nothing otherwise; any other byte does nothing.
using ai::kApplySettingsAnswer;
using ai::kDeclineSettingsAnswer;
using ai::kUndoSettingsAnswer;
void answer_settings_proposal(uikit::App& app, const WindowRef& window, std::uint8_t answer);

// The chat's task cards: the window comes to the front; nothing of it changes.
void bring_to_front(uikit::App& app, const WindowRef& window);

}  // namespace quillon::app::window
