/*
 * Translates the closed choices of the settings to their words in the file and back. One list per
 * enumeration serves both directions: a word's position in the list is the number of its
 * enumerator. The order of a list must therefore match the header's enumeration, and a new
 * enumerator needs its word at the same position.
 */
#include "app/settings/setting_words.h"

#include <iterator>

namespace quillon::app::settings {
namespace {

// The primary template has no body, so using an enumeration without a list of its own fails to
// compile.
template <class E>
struct Words;
template <>
struct Words<Theme> {
    static constexpr std::string_view list[] = {"light", "dark"};
};
template <>
struct Words<ViewMode> {
    static constexpr std::string_view list[] = {"compact", "details", "preview", "grid"};
};
template <>
struct Words<HiddenMode> {
    static constexpr std::string_view list[] = {"hide", "show", "only"};
};
template <>
struct Words<IconStyle> {
    static constexpr std::string_view list[] = {"flat", "glass"};
};
template <>
struct Words<WorkspaceGroup> {
    static constexpr std::string_view list[] = {"none", "folder"};
};
template <>
struct Words<SidebarMode> {
    static constexpr std::string_view list[] = {"places", "workspaces"};
};
template <>
struct Words<TimeFormat> {
    // "24h" stands first because twenty_four_hour has the number 0.
    static constexpr std::string_view list[] = {"24h", "12h"};
};
template <>
struct Words<EnterKeyAction> {
    static constexpr std::string_view list[] = {"rename", "open"};
};
template <>
struct Words<SearchScope> {
    static constexpr std::string_view list[] = {"folder", "subfolders", "home"};
};
template <>
struct Words<InfoKey> {
    static constexpr std::string_view list[] = {"option", "command"};
};
template <>
struct Words<WindowState> {
    static constexpr std::string_view list[] = {"windowed", "maximized", "fullscreen"};
};

}  // namespace

// HiddenMode 2 gives "only" and "only" gives 2 back. A number past the end of the list, such as a
// HiddenMode of 3, gives an empty word instead of a read out of bounds.
#define QUILLON_SETTING_WORDS(Enum)                                                                  \
    std::string_view setting_word(Enum value) {                                                      \
        const auto index = static_cast<std::size_t>(value);                                          \
        return index < std::size(Words<Enum>::list) ? Words<Enum>::list[index] : std::string_view(); \
    }                                                                                                \
    template <>                                                                                      \
    std::optional<Enum> setting_from_word<Enum>(std::string_view word) {                             \
        for (std::size_t i = 0; i < std::size(Words<Enum>::list); ++i)                               \
            if (Words<Enum>::list[i] == word) return static_cast<Enum>(i);                           \
        return std::nullopt;                                                                         \
    }

// An enumeration declared in the header needs a line here as well; without it, calls to its two
// functions compile but do not link.
QUILLON_SETTING_WORDS(Theme)
QUILLON_SETTING_WORDS(ViewMode)
QUILLON_SETTING_WORDS(HiddenMode)
QUILLON_SETTING_WORDS(IconStyle)
QUILLON_SETTING_WORDS(WorkspaceGroup)
QUILLON_SETTING_WORDS(SidebarMode)
QUILLON_SETTING_WORDS(TimeFormat)
QUILLON_SETTING_WORDS(EnterKeyAction)
QUILLON_SETTING_WORDS(SearchScope)
QUILLON_SETTING_WORDS(InfoKey)
QUILLON_SETTING_WORDS(WindowState)

#undef QUILLON_SETTING_WORDS

}  // namespace quillon::app::settings
