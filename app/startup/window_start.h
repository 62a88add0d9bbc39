#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup/host/startup_host.h"
#include "app/startup/open_request.h"

// The window mode of the program: everything the main thread does from the moment the
// mode is known until the start routine takes over.
namespace quillon::app::startup {

// What the start routine receives.
struct StartRequest {
    std::vector<std::filesystem::path> window_plans;  // one main window per folder, in order
    std::vector<std::string> reveal;                  // items to show selected in their folder
    OpenRequestReceiver open_requests;                // requests that came or will come later
    bool service = false;                             // started by the bus: no default window
};

// The start routine: runs the user interface and returns when the program quits.
using RunApp = std::function<void(host::StartupHost&, StartRequest)>;

// The start routine: the platform, the renderer and the program's assets, then the UI
// loop with the start-up windows; returns when the program quits.
void run_app(host::StartupHost& host, StartRequest request);

// The sources of the graphics driver choice, and the start routine.
struct WindowModeOptions {
    std::filesystem::path drm_folder = "/sys/class/drm";
    std::filesystem::path mesa_egl_file = "/usr/share/glvnd/egl_vendor.d/50_mesa.json";
    RunApp run_app = startup::run_app;
};

// The variables whose presence (even empty) means the user chose the drivers.
extern const std::vector<std::string_view> driver_selection_variables;

// Sets the loader variables from the display devices unless the user chose already;
// an EGL vendor file the user set is kept. Must run while the process has one thread.
void choose_gpu_drivers(const std::filesystem::path& drm_folder, const std::filesystem::path& mesa_egl_file);

// The window mode, with the window's side of it; answers the process's exit code.
int run_window_mode(host::StartupHost& host, std::span<const std::string> raw_args, const WindowModeOptions& options);

}  // namespace quillon::app::startup
