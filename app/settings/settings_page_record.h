#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/settings/setting_words.h"
#include "uikit/base/element_id.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"
#include "uikit/entity/entity.h"
#include "uikit/exec/executor.h"
#include "uikit/input/focus.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

namespace quillon::app::settings {

// What the shortcut editor says under one row after a recording ended without storing:
// the keys belong to the system, they are not a key the bindings can take, or another
// action holds them (`other`) and the user settles it. Kept by the window, never saved.
struct ShortcutNotice {
    enum class Kind : std::uint8_t { none, reserved, conflict, unusable };
    Kind kind = Kind::none;
    std::string action;
    std::string keys;   // the recorded key string
    std::string other;  // a conflict's other action

    bool is_none() const { return kind == Kind::none; }
    friend bool operator==(const ShortcutNotice&, const ShortcutNotice&) = default;
};

// The icon size card's last change of a view mode's preset, which slides the thumb of
// that mode's pills: the mode (kNoPillAnimation: no record), the preset index before and
// after the change, the change's generation, and when it was made on the loop's clock.
inline constexpr std::uint8_t kNoPillAnimation = 255;
struct IconPillAnimation {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::uint8_t mode = kNoPillAnimation;
    std::uint64_t generation = 0;
    uikit::TimePoint at{};
};

// The settings page (app/ui/settings_view) on the window; whether it shows in place of
// the panes is the tab host's `settings_open`.
struct SettingsPageRecord {
    // Its search field, whose text is the page's query.
    uikit::Handle<ui::components::TextInput> search;
    // Whether it shows the shortcut editor instead of its sections; the focus it takes
    // when it opens; its body's scroll position, which stays while the page is closed,
    // and the rail drawn over it.
    bool shortcuts_editor_open = false;
    uikit::FocusHandle focus;
    uikit::ScrollHandle scroll;
    uikit::ScrollbarRail scrollbar;
    // A request to bring the page's Updates section to the top of its body: the frames it
    // still waits for the page's layout (0: none). The status bar's update chip sets 4.
    std::uint8_t reveal_updates_request = 0;
    // The same for the page's assistant section, first on the page; opening the page at
    // the assistant's settings sets 4.
    std::uint8_t reveal_ai_request = 0;
    // Shared with the page's render: the part of the page it is asked to bring into view
    // (4: the assistant's providers); empty when nothing is asked.
    std::shared_ptr<std::optional<std::uint8_t>> section = std::make_shared<std::optional<std::uint8_t>>();
    // The shortcut editor's action whose next key press is recorded, and its notice.
    std::optional<std::string> shortcut_editing;
    ShortcutNotice shortcut_notice;
    // The icon size card (app/ui/settings_view/icon_size_card.h): the view mode its
    // preview shows (none: the window's own), the preset change that slides a thumb, and
    // the keyboard focus of each mode's pill group, made at its first drawing.
    std::optional<ViewMode> icon_preview_mode;
    IconPillAnimation icon_pill_animation;
    std::array<uikit::FocusHandle, 4> icon_size_focus;
    // The keyboard focus of each outlined button and each switch of the page, by its element
    // id, made at its first drawing.
    std::map<uikit::ElementId, uikit::FocusHandle> button_focus;
    // The stop of the body that the keyboard's focus was last brought into view for: the
    // body scrolls once each time Tab moves the focus, and the wheel may take it away again.
    std::optional<uikit::FocusId> revealed_focus;
    // The failure text of the last default-manager switch: the system row shows it in
    // place of its note until the next successful switch or the next opening of the page.
    std::optional<std::string> default_manager_error;
};

}  // namespace quillon::app::settings
