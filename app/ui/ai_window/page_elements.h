#pragma once

#include <filesystem>
#include <optional>
#include <string>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "app/ai/hub/hub.h"
#include "app/settings/fwd.h"
#include "uikit/app.h"
#include "uikit/base/element_id.h"
#include "uikit/element/element.h"
#include "uikit/input/focus.h"

// What every page of the assistant's window is drawn with: the page column under its
// title, the outlined button, the setting row and the switch (the settings page draws its
// switches with it too), the round "i" with its tooltip, and a folder's name and place.
// Each call builds a new element or reads a value; nothing here keeps state between
// frames, and click handlers are the callers'. Texts are Inter throughout.
namespace quillon::app::ui::ai_window {

// The page column: grows to fill the page, 32 px of padding, 16 px between its children;
// the title (20 px, weight 500) and under it the note (13 px, secondary text). The caller
// appends the page's content.
uikit::Box ai_page_frame(std::string title, std::string note, const settings::ThemePalette& palette);

// The outlined button of the pages: 28 px high, 8 px corners, its label in the accent, a
// button named by its label. With `focus`, Tab reaches it and shows a 2 px accent ring.
uikit::Box ai_page_button(uikit::ElementId id, std::string label, const settings::ThemePalette& palette,
                          std::optional<uikit::FocusHandle> focus = std::nullopt);

// One row of a settings list: title and subtitle on the left, in a column that gives way
// down to nothing, and `control` unchanged on the right.
uikit::Box ai_setting_row(std::string title, std::string subtitle, uikit::Element control,
                          const settings::ThemePalette& palette);

// The 38 × 22 px switch `id` showing `checked`, named by `label`. Its knob slides between
// 3 px and 19 px in 140 ms when the frame before showed the other value; a first showing,
// and every showing while animations are off, draws it at rest. With `focus`, Tab reaches
// it and shows a 2 px accent border.
uikit::Box ai_switch(const settings::ThemePalette& palette, uikit::ElementId id, bool checked, std::string label,
                     uikit::Window& window, std::optional<uikit::FocusHandle> focus = std::nullopt);

// The 20 px round "i" whose tooltip, in the hub's look, is `text`; `text` is also its name.
uikit::Box info_hint(const ai::hub::AiHub& hub, uikit::ElementId id, std::string text,
                     const settings::ThemePalette& palette, uikit::Window& window);

// How a folder is named on the cards: its last name and the folder it lies in.
struct FolderNameAndPlace {
    std::string name;   // the last name; the whole path when it has none ("/")
    std::string place;  // the parent with the home folder as "~", cut to 64 characters; empty without one
    friend bool operator==(const FolderNameAndPlace&, const FolderNameAndPlace&) = default;
};

// The name and place of `path`, with the home folder read from HOME.
FolderNameAndPlace folder_name_and_place(const std::filesystem::path& path);

}  // namespace quillon::app::ui::ai_window
