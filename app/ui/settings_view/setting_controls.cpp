/*
 * Makes the controls that the settings sections put into their rows and wires their clicks to the
 * window. The controls hold no value of their own: a click passes a `SettingChoice` to
 * `apply_setting`, and a later drawing compares the options with the window again. What does last
 * between frames is the keyboard focus of buttons and switches, kept in the page record's
 * `button_focus` under the element's id, so an id has to stay the same from frame to frame and be
 * unique on the page.
 */
#include "app/ui/settings_view/setting_controls.h"

#include <utility>

#include "app/settings/setting_update.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/ai_window/page_elements.h"
#include "app/ui/components/surfaces.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "uikit/app.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

// The focus of the page's stop `id`, made at its first drawing.
const uikit::FocusHandle& stop_focus(settings::SettingsPageRecord& page, const uikit::ElementId& id, uikit::App& app) {
    // Indexing adds an empty handle for an id not seen before, and the check below fills it once.
    // Later frames get the same handle back; a new one each frame would lose the focus at every
    // redraw.
    uikit::FocusHandle& focus = page.button_focus[id];
    if (!focus.is_valid()) focus = app.focus_handle();
    return focus;
}

}  // namespace

uikit::Listener<uikit::ClickEvent> apply_on_click(settings::SettingChoice update, SettingsCx& cx) {
    // The listener owns its copy of the change and passes it on without consuming it, so repeated
    // clicks apply the same change.
    return cx.listener([update = std::move(update)](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx&,
                                                    SettingsCx& wcx) {
        if (click.button != uikit::MouseButton::Left) return;
        app::window::apply_setting(w, update, wcx);
    });
}

uikit::Listener<uikit::ClickEvent> left_click_action(WindowAction action, SettingsCx& cx) {
    return cx.listener([action = std::move(action)](QuillonWindow& w, const uikit::ClickEvent& click,
                                                    uikit::EventCx& ecx, SettingsCx& wcx) mutable {
        if (click.button == uikit::MouseButton::Left) action(w, ecx, wcx);
    });
}

uikit::Box option_group(const QuillonWindow& w, std::string_view id_name, const std::vector<SettingOption>& options,
                        const settings::ThemePalette& palette, SettingsCx& cx) {
    uikit::Box strip = components::button_surface(palette);
    strip.role(uikit::Role::Group);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SettingOption& option = options[i];
        // Selection is asked of the window for each option, so a setting changed elsewhere shows
        // here at the next drawing.
        const bool selected = app::window::setting_has_value(w, option.update);
        uikit::Box button;
        button.id(uikit::ElementId(id_name, i))
            .role(uikit::Role::Button)
            .accessible_name(option.label)
            .flex_row()
            .items_center()
            .h(px(28))
            .padding_x(rem(0.75f))
            .rounded(6)
            .cursor(uikit::CursorStyle::PointingHand)
            .font_family("Inter")
            .text_size(rem(0.8125f))
            .line_height(rem(1.125f))
            .child(uikit::Text(option.label));
        if (selected) {
            // The selected button gets no hover or pressed fill, though its click stays attached
            // like the others'.
            button.bg(palette.surface).text_color(palette.text).font_weight(600).shadow(components::small_shadow());
        } else {
            button.text_color(palette.text_muted)
                .font_weight(400)
                .hover([fill = palette.surface_raised, text = palette.text](uikit::StylePatch& s) {
                    s.bg(fill).text_color(text);
                })
                .active([fill = palette.accent_tint_soft](uikit::StylePatch& s) { s.bg(fill); });
        }
        // A press takes the keyboard from the search field to the page.
        button.on_mouse_down(uikit::MouseButton::Left,
                             [focus = w.settings_page->focus](const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
                                 ecx.window().focus(focus);
                             });
        button.on_click(apply_on_click(option.update, cx));
        strip.child(std::move(button));
    }
    return strip;
}

void append_option_texts(SettingsRowEntry& row, const std::vector<SettingOption>& options) {
    for (const SettingOption& option : options) {
        // The space keeps neighbouring labels apart: "Theme" with the options "Light" and "Dark"
        // becomes "Theme Light Dark", so a word cannot match across two labels.
        row.search_text += ' ';
        row.search_text += option.label;
    }
}

uikit::Box page_button(QuillonWindow& w, uikit::ElementId id, std::string label, const settings::ThemePalette& palette,
                       SettingsCx& cx) {
    // The handle has to be fetched first, since the next statement moves `id` away. It is copied
    // out of the record, which keeps its own.
    const uikit::FocusHandle focus = stop_focus(*w.settings_page, id, cx.app());
    uikit::Box button = components::outline_button(std::move(id), std::move(label), true, palette);
    button.track_focus(focus);
    return button;
}

uikit::Element setting_switch(settings::SettingsPageRecord& page, const settings::ThemePalette& palette,
                              uikit::ElementId id, bool on, std::string label, settings::SettingChoice update,
                              uikit::Window& window, SettingsCx& cx) {
    // As in `page_button`, the lookup comes before `id` is moved. Switches and buttons share one
    // map, so a switch must not reuse a button's id.
    const uikit::FocusHandle focus = stop_focus(page, id, cx.app());
    uikit::Box track = ai_window::ai_switch(palette, std::move(id), on, std::move(label), window, focus);
    track.on_click(apply_on_click(std::move(update), cx));
    return track;
}

}  // namespace quillon::app::ui::settings_view
