#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/open_with.h"
#include "app/settings/copy.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/base/geometry.h"

// The window's side of Open With: opening an item with an application in the
// background, picking any file as the application, the confirmation and change of the
// desktop's default, the program's own choice per kind (its chooser popup) and per
// extension (the rows of the Open With popup and its two submenus).
namespace quillon::app::window::secondary {

// Which per-extension submenu the Open With popup opens.
enum class TypeMenu : std::uint8_t { always, desktop_default };

// The application the program itself uses for the item under the window's settings.
std::optional<std::filesystem::path> app_chosen_for(const window::QuillonWindow& w, const std::filesystem::path& item);

// Opens the item with the application in the background; a failure shows
// "Could not open {item} in another app" and is logged, success shows nothing.
void open_with_app(window::QuillonWindow& w, const std::filesystem::path& app, const std::filesystem::path& item,
                   window::commands::MenuWindowCx& cx);
// The same where no context of the window is at hand: through the window's own entity.
void open_with_app(window::QuillonWindow& w, const std::filesystem::path& app, const std::filesystem::path& item);
// Asks the path chooser for one application and opens the item with the first answer;
// a cancelled, failed or empty answer does nothing.
void pick_open_with_app(window::QuillonWindow& w, const std::filesystem::path& item,
                        window::commands::MenuWindowCx& cx);

// Puts the confirmation of making the application the desktop's default for the item's
// type into the dialog slot; an item without extension does nothing, one without a MIME
// type says so.
void ask_system_default(window::QuillonWindow& w, const std::filesystem::path& item, const std::filesystem::path& app);
// The confirmed change: runs xdg-mime in the background and reports to the window; a
// success updates the kinds' desktop defaults, the extension's own choice ("system") and
// records an undo step.
void apply_system_default(window::QuillonWindow& w, window::OpenWithSystem request, window::commands::MenuWindowCx& cx);

// Opens the chooser of the kind's application as a popup at `click`.
void open_with_app_items(window::QuillonWindow& w, desktop::AppKind kind, uikit::Point<float> click,
                         window::commands::MenuWindowCx& cx);
// Stores the kind's application, or gives the kind back to the desktop's default.
void set_kind_app(window::QuillonWindow& w, desktop::AppKind kind, const std::optional<std::filesystem::path>& app);

// The Open With action: for one selected item that is not a folder, opens the popup at
// the quick view's anchor of that item, else beside the sidebar.
void show_open_with(window::QuillonWindow& w, window::commands::MenuWindowCx& cx);
// The asynchronous Open With menu of the item.
void open_with_menu(window::QuillonWindow& w, const std::filesystem::path& item, window::commands::MenuWindowCx& cx);
// The asynchronous per-extension submenu of the item; nothing without an extension.
void open_type_app_menu(window::QuillonWindow& w, const std::filesystem::path& item, TypeMenu which,
                        window::commands::MenuWindowCx& cx);

// The rows of the Open With popup, the always submenu and the desktop-default submenu
// for the applications found and the first item; none without items.
std::vector<window::commands::OverlayMenuItem> open_with_rows(const window::QuillonWindow& w,
                                                              const std::vector<std::filesystem::path>& apps,
                                                              const std::vector<std::filesystem::path>& items);
std::vector<window::commands::OverlayMenuItem> type_always_rows(const window::QuillonWindow& w,
                                                                const std::vector<std::filesystem::path>& apps,
                                                                const std::vector<std::filesystem::path>& items);
std::vector<window::commands::OverlayMenuItem> type_system_rows(const window::QuillonWindow& w,
                                                                const std::vector<std::filesystem::path>& apps,
                                                                const std::vector<std::filesystem::path>& items);

// Stores the application always used for the extension, or removes the extension's entry.
void set_type_default_app(window::QuillonWindow& w, const std::string& extension,
                          const std::optional<std::filesystem::path>& app);

// The [open_with] text of `key` with {ext} and {product_name} filled.
std::string open_with_text(const settings::CopyCatalog& catalog, std::string_view key, std::string_view extension);

}  // namespace quillon::app::window::secondary
