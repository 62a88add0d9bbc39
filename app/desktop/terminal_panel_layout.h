#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop/terminal_panel_record.h"
#include "uikit/app.h"

namespace quillon::terminal {
class TerminalSession;
}  // namespace quillon::terminal

// The terminal panel's measures and words, which the window's panel
// (app/window/panes/terminal_panel.h) and its view share: its sizes and animation lengths, what
// "cd here" offers and the line it writes, the height it takes and its header.
namespace quillon::app::desktop {

// Sizes of the panel, in px.
inline constexpr float kDefaultHeight = 240;
inline constexpr float kSmallestHeight = 120;
// The open and collapse animation, in seconds.
inline constexpr double kOpenSeconds = 0.22;
inline constexpr double kCollapseSeconds = 0.18;

// What "cd here" can do for the current tab.
enum class CdHere : std::uint8_t { none = 0, offer = 1, busy = 2, unsafe = 3 };

// The session of the terminal whose view holds `focus`; none without a focus or a match.
std::shared_ptr<terminal::TerminalSession> find_terminal_view(const std::map<std::uint64_t, TabTerminal>& tabs,
                                                              std::optional<uikit::FocusId> focus,
                                                              const uikit::App& app);

// The line that moves a shell of `shell_kind` into `folder`, ending with a carriage return.
std::string cd_here_line(std::uint8_t shell_kind, std::string_view folder);

// The panel's height in whole px for the setting, the viewport height and the factor.
float panel_height(std::optional<std::uint16_t> setting, float viewport_height, float factor);
// The header's opacity for the factor: invisible through the first quarter of the slide.
float header_opacity(float factor);
// The header's label: the folder's last name, or the whole path ("/").
std::string header_label(const std::filesystem::path& folder);

}  // namespace quillon::app::desktop
