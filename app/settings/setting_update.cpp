#include "app/settings/setting_update.h"

#include <cstdint>
#include <optional>

#include "app/settings/start_paths.h"

namespace quillon::app::settings {
namespace {

// The largest value byte of a setting; none for the texts of 23 to 25, which carry no value.
std::optional<std::uint8_t> largest_value(SettingId setting) {
    switch (setting) {
        case SettingId::view:
            return 3;
        case SettingId::sort:
            return 4;
        case SettingId::hidden:
        case SettingId::search_scope:
            return 2;
        case SettingId::sidebar_place:
        case SettingId::dock_place:
            return standard_place_count - 1;
        case SettingId::editor:
        case SettingId::terminal:
        case SettingId::terminal_shell:
            return std::nullopt;
        default:
            return 1;  // the flags and the two-way choices
    }
}

}  // namespace

bool setting_value_in_range(const SettingChoice& choice) {
    if (static_cast<int>(choice.setting) >= setting_id_count) return false;
    const std::optional<std::uint8_t> largest = largest_value(choice.setting);
    return !largest || choice.value <= *largest;
}

}  // namespace quillon::app::settings
