#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app/settings/settings_types.h"
#include "app/settings/start_paths.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

// The one way a main window comes into existence: its size and place from the saved
// geometry, its options, the platform window and the window entity as its root, and what
// the user is told when no window can be had at all.
namespace quillon::app::window {

inline constexpr uikit::Size<float> kDefaultWindowSize{1100, 720};
inline constexpr uikit::Size<float> kMinWindowSize{720, 480};
// A saved window must overlap one display by this much in each direction.
inline constexpr uikit::Size<float> kLeastDisplayOverlap{100, 100};

// Where a main window opens: none as position means centred on the primary display.
struct WindowPlacement {
    uikit::Size<float> size = kDefaultWindowSize;
    std::optional<uikit::Point<float>> position;
    uikit::WindowOptions::State state = uikit::WindowOptions::State::Windowed;

    bool operator==(const WindowPlacement&) const = default;
};

// The saved geometry raised to the minimum size and kept where it still overlaps a
// display; full screen reopens maximized. Anything else is the centred default.
WindowPlacement window_placement(const std::optional<settings::WindowGeometry>& saved,
                                 std::span<const uikit::Display> displays);

// The start paths a new window is given: the folder asked for as its start folder, unless
// QUILLON_START_DIR is set, which wins for every window.
settings::StartPaths window_paths(std::optional<std::filesystem::path> folder);

// Opens a main window on `folder` (none: the window chooses). When the platform gives no
// window and no main window is open, the program ends through report_startup_failure;
// with one open already, the user is told the same and nothing is returned.
std::optional<MainWindowHandle> open_main_window(uikit::App& app, std::optional<std::filesystem::path> folder);
// The same with the window's start paths made already.
std::optional<MainWindowHandle> open_main_window_with(uikit::App& app, settings::StartPaths paths);

// The start-up failure text of the catalogue, filled in.
std::string startup_failure_text(std::string_view error, const std::optional<std::filesystem::path>& log_folder);

// Logs the error, shows the start-up failure dialog and ends the process with code 1.
[[noreturn]] void report_startup_failure(std::string_view error);

}  // namespace quillon::app::window
