#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings/keybinding_types.h"
#include "app/settings/setting_words.h"
#include "app/settings/start_paths.h"
#include "app/window/fwd.h"
#include "fs/icons.h"
#include "uikit/fwd.h"

// The command palette: the ranked list of at most nine rows built from the window's state
// and the typed text, the background listing of a folder's subfolders that path
// completion reads, and the palette's opening, stepping, completing and confirming.
namespace quillon::app::window::commands {

using PaletteCx = uikit::Ctx<window::QuillonWindow>;

// What confirming a row does. Two actions are equal when their kinds and payloads are
// (paths by components).
namespace palette_action {
struct Navigate {
    std::filesystem::path path;
    friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct OpenPin {
    std::filesystem::path path;
    friend bool operator==(const OpenPin&, const OpenPin&) = default;
};
struct OpenPlace {
    settings::PlaceKind place = settings::PlaceKind::Home;
    friend bool operator==(const OpenPlace&, const OpenPlace&) = default;
};
struct RunBinding {
    settings::CommandId command{};
    friend bool operator==(const RunBinding&, const RunBinding&) = default;
};
struct Connect {
    std::string address;
    friend bool operator==(const Connect&, const Connect&) = default;
};
struct Ask {
    std::string sentence;
    friend bool operator==(const Ask&, const Ask&) = default;
};
}  // namespace palette_action

using PaletteAction = std::variant<palette_action::Navigate, palette_action::OpenPin, palette_action::OpenPlace,
                                   palette_action::RunBinding, palette_action::Connect, palette_action::Ask>;

// One row of the palette.
struct PaletteEntry {
    std::string title;   // the text the matcher searches
    std::string detail;  // the dimmer second text; may be empty
    std::string hint;    // shown at the right end: a key label, "↵" for a typed folder
    PaletteAction action;
    std::string_view group;  // [palette] key of the group title; empty: no group
    bool ai_mark = false;    // the assistant mark instead of an icon (the ask entry)
    fs::Icon icon = fs::Icon::Folder;
};

inline constexpr std::size_t kPaletteRows = 9;
inline constexpr std::size_t kPaletteRecentLimit = 8;

// The list for the raw text of the palette's field, from the window's state alone, and
// the folder whose subfolder listing it needs but neither holds nor has asked for.
struct PaletteList {
    std::vector<PaletteEntry> entries;
    std::optional<std::filesystem::path> wanted_listing;
};
PaletteList build_palette_list(const window::QuillonWindow& w, std::string_view raw);

// The list the palette shows for `raw`, in display order. In path mode it asks for the
// listing of the folder typed when that listing is neither held nor asked for.
std::vector<PaletteEntry> palette_entries(window::QuillonWindow& w, std::string_view raw, PaletteCx& cx);

// The first 5,000 subfolder names of `folder` the directory gives, with the hidden mode
// applied; none for a folder that cannot be read.
std::vector<std::string> list_palette_folder(const std::filesystem::path& folder, settings::HiddenMode hidden);

// Lists `folder` on the background executor and hands the names to
// `palette_folder_listed` on the main thread.
void palette_folder_task(window::QuillonWindow& w, const std::filesystem::path& folder, settings::HiddenMode hidden,
                         PaletteCx& cx);

// Keeps a finished listing when it is the one asked for last, and redraws; drops it
// otherwise.
void palette_folder_listed(window::QuillonWindow& w, const std::filesystem::path& folder,
                           std::vector<std::string> names, PaletteCx& cx);

// ---- Input and confirmation, while the dialog slot holds the palette.

enum class PalettePrefill : std::uint8_t { none, current_folder };

// Opens a fresh palette in the slot, empty or holding the focused pane's folder followed
// by "/", with its field focused.
void open_palette(window::QuillonWindow& w, PalettePrefill prefill, uikit::Window& window, PaletteCx& cx);

// The highlighted row's index; none while the slot holds no palette.
std::optional<std::size_t> palette_highlighted(const window::QuillonWindow& w);
// The palette field's text; empty while the slot holds no palette.
std::string palette_text(const window::QuillonWindow& w, PaletteCx& cx);

// The field changed: the first row is highlighted again.
void palette_input_changed(window::QuillonWindow& w, PaletteCx& cx);

enum class PaletteStep : std::uint8_t { up, down };
// Up and Down: the highlight moves one row, stopping at either end.
void palette_step(window::QuillonWindow& w, PaletteStep step, PaletteCx& cx);

// Tab: a typed path whose highlighted row is a folder becomes that folder followed by "/".
void palette_complete(window::QuillonWindow& w, PaletteCx& cx);

// Enter (the highlighted row) or a click (the row at `index`): closes the palette, records
// the action among the recent ones and runs it. Nothing happens when the row is not there.
void palette_confirm(window::QuillonWindow& w, std::optional<std::size_t> index, uikit::Window& window, PaletteCx& cx);

}  // namespace quillon::app::window::commands
