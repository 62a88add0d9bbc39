#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The closed choices of settings.toml and the words the file keeps them under.
namespace quillon::app::settings {

// The numbers of every enumeration below are their codes in memory and the value bytes
// of setting_has_value; the words are the file's.
enum class Theme : std::uint8_t { light = 0, dark = 1 };
enum class ViewMode : std::uint8_t { compact = 0, details = 1, preview = 2, grid = 3 };
enum class HiddenMode : std::uint8_t { hide = 0, show = 1, only = 2 };
enum class IconStyle : std::uint8_t { flat = 0, glass = 1 };
enum class WorkspaceGroup : std::uint8_t { none = 0, folder = 1 };
enum class SidebarMode : std::uint8_t { places = 0, workspaces = 1 };
enum class TimeFormat : std::uint8_t { twenty_four_hour = 0, twelve_hour = 1 };
enum class EnterKeyAction : std::uint8_t { rename = 0, open = 1 };
enum class SearchScope : std::uint8_t { folder = 0, subfolders = 1, home = 2 };
enum class InfoKey : std::uint8_t { option = 0, command = 1 };
enum class WindowState : std::uint8_t { windowed = 0, maximized = 1, fullscreen = 2 };

std::string_view setting_word(Theme value);
std::string_view setting_word(ViewMode value);
std::string_view setting_word(HiddenMode value);
std::string_view setting_word(IconStyle value);
std::string_view setting_word(WorkspaceGroup value);
std::string_view setting_word(SidebarMode value);
std::string_view setting_word(TimeFormat value);
std::string_view setting_word(EnterKeyAction value);
std::string_view setting_word(SearchScope value);
std::string_view setting_word(InfoKey value);
std::string_view setting_word(WindowState value);

// The value a word names, matched exactly and case-sensitively; nothing for any other text.
template <class E>
std::optional<E> setting_from_word(std::string_view word);
template <>
std::optional<Theme> setting_from_word<Theme>(std::string_view word);
template <>
std::optional<ViewMode> setting_from_word<ViewMode>(std::string_view word);
template <>
std::optional<HiddenMode> setting_from_word<HiddenMode>(std::string_view word);
template <>
std::optional<IconStyle> setting_from_word<IconStyle>(std::string_view word);
template <>
std::optional<WorkspaceGroup> setting_from_word<WorkspaceGroup>(std::string_view word);
template <>
std::optional<SidebarMode> setting_from_word<SidebarMode>(std::string_view word);
template <>
std::optional<TimeFormat> setting_from_word<TimeFormat>(std::string_view word);
template <>
std::optional<EnterKeyAction> setting_from_word<EnterKeyAction>(std::string_view word);
template <>
std::optional<SearchScope> setting_from_word<SearchScope>(std::string_view word);
template <>
std::optional<InfoKey> setting_from_word<InfoKey>(std::string_view word);
template <>
std::optional<WindowState> setting_from_word<WindowState>(std::string_view word);

}  // namespace quillon::app::settings
