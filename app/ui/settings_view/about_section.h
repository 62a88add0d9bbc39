#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The About section of the settings page: the version, the privacy statement and the
// open-source notices, which View writes into the user's data folder and opens.
namespace quillon::app::ui::settings_view {

// An empty element when the words keep none of its rows.
uikit::Element render_about_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                    const SearchWords& words, uikit::Ctx<app::window::QuillonWindow>& cx);

// The sibling application's Open button: a task that ends at once, for this platform has
// nothing to open it with.
void open_tarnwel(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);

// The program's open-source notices: every library and asset it is built from with its
// licence, the icons' artwork notice, and the licence texts.
std::string third_party_notices();

// Where the notices file goes: "Quillon" in the user's data folder (`xdg_data_home` when
// it is an absolute path, else ".local/share" in `home`), or in the temporary folder
// (`tmpdir`, else "/tmp") without a home folder.
std::filesystem::path notices_folder_from(const std::optional<std::string>& xdg_data_home,
                                          const std::optional<std::string>& home,
                                          const std::optional<std::string>& tmpdir);
// The same for this process.
std::filesystem::path notices_folder();

// Writes the notices to "THIRD_PARTY_NOTICES.txt" in `folder`, made with its parents
// first, replacing the file that was there; answers the file or what went wrong.
std::expected<std::filesystem::path, std::string> write_notices(const std::filesystem::path& folder);

// View: the notices written afresh and opened with the desktop's default application; a
// failure to write is logged and opens nothing.
void view_licences(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
