#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_types.h"

// Opening items with applications the user or the program's own settings chose: the
// kinds of file the program keeps an application for, which application it uses for an
// item, an application's display name, starting it, and making it the desktop's default
// for a MIME type. An application is named by a path: a desktop entry when its extension
// is exactly "desktop", any other file a program run with the item as its argument.
namespace quillon::app::desktop {

// The kinds of file the program keeps its own application choice for, in index order.
enum class AppKind : std::uint8_t { code_editor, text, markdown, image, pdf, video, audio, archive };

inline constexpr std::array<AppKind, 8> kAppKinds = {AppKind::code_editor, AppKind::text,   AppKind::markdown,
                                                     AppKind::image,       AppKind::pdf,    AppKind::video,
                                                     AppKind::audio,       AppKind::archive};

// The kind of index `index` (0 to 7); none beyond.
std::optional<AppKind> app_kind_at(std::uint8_t index);
// The kind's key in `default_apps` and in the catalogue's [open_with] section.
std::string_view app_kind_key(AppKind kind);
// The MIME type that stands for the kind when asking which applications handle it.
std::string_view kind_mime_type(AppKind kind);

// The text after the last dot of the path's file name, ASCII-lower-cased; none without a
// file name, for "..", without a dot, when the dot opens the name, when nothing follows
// it, or when that text is not valid UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& path);

// Whether the application is a desktop entry: its extension is exactly "desktop".
bool is_desktop_entry(const std::filesystem::path& app);

// The application's display name: its desktop entry's Name, else the file stem, else
// the whole path.
std::string desktop_app_name(const std::filesystem::path& app);

// The kind of an item, from its file name alone; none for names of no kind.
std::optional<AppKind> item_app_kind(const std::filesystem::path& item);

// The application the program itself uses for the item: the extension's choice, else the
// kind's, each only while its file exists; "system" for the extension stops at once.
// None means the desktop's default.
std::optional<std::filesystem::path> app_chosen_for(const settings::Settings& settings,
                                                    const std::filesystem::path& item);

// Starts the application on the file without waiting: a desktop entry through its Exec
// line, any other path as the program with the file as its one argument. Errors are
// short texts: the reading error, "not an application", "nothing to run", or the
// system's start error.
std::expected<void, std::string> launch_with_app(const std::filesystem::path& app, const std::filesystem::path& file);

// Makes the application the desktop's default for `mime_type` through xdg-mime and
// reads the default back; "the desktop kept its previous choice" when it did not change.
std::expected<void, std::string> set_system_default_app(std::string_view mime_type, const std::filesystem::path& app);

// The desktop's default application of each kind, read on the spot; none where it has none.
std::map<AppKind, std::optional<std::filesystem::path>> system_default_apps();

// The desktop files offered for the first item's MIME type, the desktop's default first;
// empty without items or without a MIME type.
std::vector<std::filesystem::path> open_with_lookup(const std::vector<std::filesystem::path>& items);

}  // namespace quillon::app::desktop
