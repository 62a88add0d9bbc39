#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_types.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The settings page's controls: the option group (a strip of buttons, one per choice of
// a setting), the outlined button and the switch. Each click hands the control's change to
// `apply_setting`; the next frame reads the selection back from the window.
namespace quillon::app::ui::settings_view {

using SettingsCx = uikit::Ctx<app::window::QuillonWindow>;

// One button of an option group: its label and the change it makes.
struct SettingOption {
    std::string label;
    settings::SettingChoice update;
};

// A click listener that applies `update` to the window while the window lives.
uikit::Listener<uikit::ClickEvent> apply_on_click(settings::SettingChoice update, SettingsCx& cx);

// A click listener that runs `action` on the window while the window lives, for a click
// of the left button only.
using WindowAction = std::function<void(app::window::QuillonWindow&, uikit::EventCx&, SettingsCx&)>;
uikit::Listener<uikit::ClickEvent> left_click_action(WindowAction action, SettingsCx& cx);

// The option group: buttons ("{id_name}", index) in order, the one the window holds
// selected; a click on any of them, the selected one included, applies its change.
uikit::Box option_group(const app::window::QuillonWindow& w, std::string_view id_name,
                        const std::vector<SettingOption>& options, const settings::ThemePalette& palette,
                        SettingsCx& cx);

// Appends the options' labels to the row's search text, so that a search for an option
// finds its row.
void append_option_texts(SettingsRowEntry& row, const std::vector<SettingOption>& options);

// The page's outlined button `id`, enabled: a keyboard stop in the page's Tab order whose
// Space and Enter press it as a left click does; the caller attaches its click.
uikit::Box page_button(app::window::QuillonWindow& w, uikit::ElementId id, std::string label,
                       const settings::ThemePalette& palette, SettingsCx& cx);

// The switch `id` showing `on`; a click applies `update` (as a rule the opposite of `on`).
// It is a keyboard stop of `page` in the Tab order, with a 2 px accent ring, whose Space and
// Enter click it. Its knob slides between its places when `on` differs from the frame before.
uikit::Element setting_switch(settings::SettingsPageRecord& page, const settings::ThemePalette& palette,
                              uikit::ElementId id, bool on, std::string label, settings::SettingChoice update,
                              uikit::Window& window, SettingsCx& cx);

}  // namespace quillon::app::ui::settings_view
