/*
 * Works out the terminal panel's sizes, header text and "cd here" line from the values passed in,
 * without keeping state. One animation factor drives both panel_height and header_opacity, so the
 * two move together.
 */
#include "app/desktop/terminal_panel_layout.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/terminal_view_state.h"
#include "core/utf8.h"

namespace quillon::app::desktop {

std::shared_ptr<terminal::TerminalSession> find_terminal_view(const std::map<std::uint64_t, TabTerminal>& tabs,
                                                              std::optional<uikit::FocusId> focus,
                                                              const uikit::App& app) {
    if (!focus) return nullptr;
    for (const auto& [tab, entry] : tabs)
        if (app.read(entry.view).focus_handle.id() == *focus) return entry.session;
    return nullptr;
}

std::string cd_here_line(std::uint8_t shell_kind, std::string_view folder) {
    std::string line;
    if (shell_kind == 0 || shell_kind == 1) {
        line = "Set-Location -LiteralPath '";
        for (std::size_t i = 0; i < folder.size();) {
            const DecodedChar c = decode_utf8(folder, i);
            const std::string_view piece = folder.substr(i, c.length);
            line += piece;
            // PowerShell also takes the curly marks U+2018 to U+201B as single quotes, so each is
            // doubled. Decoding first lets a mark of several bytes be repeated whole.
            if (c.code_point == U'\'' || (c.code_point >= 0x2018 && c.code_point <= 0x201B)) line += piece;
            i += c.length;
        }
        line += "'";
    } else if (shell_kind == 2) {
        line = "cd /d \"" + std::string(folder) + "\"";
    } else {
        line = "cd -- '";
        for (const char c : folder) {
            // Closes the quotes, adds an escaped quote and opens them again: a'b becomes 'a'\''b'.
            if (c == '\'')
                line += "'\\''";
            else
                line += c;
        }
        line += "'";
    }
    line += '\r';
    return line;
}

float panel_height(std::optional<std::uint16_t> setting, float viewport_height, float factor) {
    // The smallest height wins over the 70 % cap. A 300 px viewport caps a setting of 400 at 210,
    // which a factor of 0.5 turns into 105.
    const float cap = std::max(0.7f * viewport_height, kSmallestHeight);
    const float wanted = std::max(setting ? static_cast<float>(*setting) : kDefaultHeight, kSmallestHeight);
    return std::round(std::min(cap, wanted) * factor);
}

float header_opacity(float factor) {
    // A factor of 0.625 gives 0.5.
    return std::clamp((factor - 0.25f) / 0.75f, 0.0f, 1.0f);
}

std::string header_label(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.filename();
    if (name.empty() || name == "." || name == "..") return lossy_utf8(folder.native());
    return lossy_utf8(name.native());
}

}  // namespace quillon::app::desktop
