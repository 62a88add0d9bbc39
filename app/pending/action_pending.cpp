#include "app/pending/action_pending.h"

#include <fmt/format.h>

#include "app/pending/window_pending.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::pending {
namespace {

// The call's name and its arguments, one space apart.
template <typename... Args>
void note(std::string_view name, const Args&... args) {
    std::string line(name);
    ((line += ' ', line += args), ...);
    QLOG_DEBUG(kLog, "{}", line);
}

template <typename T>
requires std::is_integral_v<T> std::string describe(T number) {
    return fmt::format("{}", +number);
}
std::string describe(const std::vector<std::filesystem::path>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        out += item.string();
    }
    return out;
}
template <typename T>
std::string describe(const std::optional<T>& value) {
    return value ? describe(*value) : std::string("none");
}

}  // namespace

void toggle_ai_panel(window::QuillonWindow&) {
    note("toggle_ai_panel");
}

void open_ai_window(window::QuillonWindow&) {
    note("open_ai_window");
}

void ai_context_menu(window::QuillonWindow&, std::uint8_t action, const std::vector<std::filesystem::path>& items) {
    note("ai_context_menu", describe(action), describe(items));
}

}  // namespace quillon::app::pending
