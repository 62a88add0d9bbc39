#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/start_paths.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"
#include "uikit/input/focus.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The standard places of the sidebar (opening, hiding, which folder is which place) and
// the names of the user's own that places, drives, storage folders and pins take in the
// in-place name field.
namespace quillon::app::places {

class PlacesHost;
struct PlacesRecord;

// ---- Places.

// The place whose key is `key` ("home"); none for any other text.
std::optional<settings::PlaceKind> place_kind_of_key(std::string_view key);
// The place's label in the catalogue section `places`, for this platform.
std::string place_label(const settings::CopyCatalog& catalog, settings::PlaceKind place);
// The first place (trash left out) whose folder is `path`, compared by components.
std::optional<settings::PlaceKind> place_kind_of_path(const std::filesystem::path& path,
                                                      const std::filesystem::path& home);

// Opens the place in the active pane: a folder is entered, a virtual view shown, an
// application opened by the desktop.
void open_place(PlacesHost& host, settings::PlaceKind place);

// Shows or hides the place in the sidebar and saves the settings.
void set_place_hidden(PlacesHost& host, settings::PlaceKind place, bool show);

// ---- The name field.

// Where a name field stands: a place, drive or storage row of the sidebar, the storage
// names of the settings page, or a pin row.
enum class RenameSite : std::uint8_t { Sidebar, Settings, Pin };

// The name field open on one entry: its path, the entry's own name, the reason the last
// confirmation was refused, and the text input.
struct PlaceRename {
    std::filesystem::path path;
    std::string default_name;
    std::optional<std::string> error;
    uikit::Handle<ui::components::TextInput> input;
    RenameSite site = RenameSite::Sidebar;
};

// The focus of the open name field's input; none while none is open or the window has no
// handle.
std::optional<uikit::FocusHandle> place_rename_focus(const PlacesRecord& places, const scan::TabHost& tabs);

// Opens the field on the entry with its current name, dropping any field open before.
void start_place_rename(PlacesHost& host, const std::filesystem::path& path, RenameSite site, uikit::Window& ui);
// Escape: the field closes and nothing is stored.
void cancel_place_rename(PlacesHost& host, uikit::Window& ui);
// Enter: the trimmed text becomes the label or alias (the entry's own name, or nothing,
// removes it); a text with a path separator is refused and the field stays open.
void apply_place_alias(PlacesHost& host, uikit::Window& ui);
// Sets (or, with none, removes) the path's alias and saves the settings; undo and redo
// call it too. The key is the path without repeated or trailing "/" and "." parts, in the
// form alias_of reads.
void set_place_alias(PlacesHost& host, const std::filesystem::path& path, std::optional<std::string> alias);
// "Remove alias": the path's alias goes and the result line says so, alias or not.
void reset_place_alias(PlacesHost& host, const std::filesystem::path& path);

}  // namespace quillon::app::places
