#pragma once

#include <optional>
#include <string>

// The short description of the running program and its machine that the session
// header logs and "Copy Diagnostics" puts on the clipboard.
namespace quillon::app::settings::logging {

// The settings as the report names them: fixed English words, the same in every language.
struct DiagnosticsSettings {
    std::string view = "Compact";         // "Compact", "Details", "Preview", "Grid"
    std::string sort = "Name";            // "Name", "Modified", "Created", "Size", "Kind"
    std::string hidden = "Hide";          // "Hide", "Show", "Only"
    std::string enter = "Rename";         // "Rename", "Open"
    std::string scope = "Folder";         // "Folder", "Subfolders", "Home"
    std::string icons = "Glass";          // "Glass", "Flat"
    std::optional<std::string> editor;    // none: "auto"
    std::optional<std::string> terminal;  // none: "auto"
    bool auto_update = true;
};

// The facts of the machine the report reads; each has a fixed substitute when unreadable.
struct SystemFacts {
    std::optional<std::string> os_release;      // /etc/os-release
    std::optional<std::string> kernel_release;  // /proc/sys/kernel/osrelease
    bool appimage = false;                      // `APPIMAGE` set
    std::string executable;                     // the running program's path
    std::optional<std::string> lang;
    std::optional<std::string> desktop;
    std::optional<std::string> session;
    bool wayland = false;  // `WAYLAND_DISPLAY` set
    bool x11 = false;      // `DISPLAY` set
};

SystemFacts gather_system_facts();

// The PRETTY_NAME of an os-release text without its surrounding quotes, "Linux" without one.
std::string os_pretty_name(const std::optional<std::string>& os_release);

// "system package", "development build" or "portable" for the program's path.
std::string install_kind(std::string_view executable);

// The report lines, joined by "\n" without a final line end.
std::string format_diagnostics(const SystemFacts& facts, const DiagnosticsSettings& settings, bool debug);
std::string diagnostics_report(const DiagnosticsSettings& settings);

}  // namespace quillon::app::settings::logging
