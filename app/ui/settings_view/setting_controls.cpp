#include "app/ui/settings_view/setting_controls.h"

#include <utility>
#include <variant>

#include "app/settings/setting_update.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/surfaces.h"
#include "app/window/animation.h"
#include "app/window/state.h"
#include "uikit/anim/animation.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

constexpr float kTrackWidth = 38;
constexpr float kTrackHeight = 22;
constexpr float kKnob = 16;
// The knob's left edge inside the 1 px border: 3 px and 19 px from the track's edge.
constexpr float kKnobOff = 2;
constexpr float kKnobOn = 18;

// The knob's animation ids: the switch's id with the state it shows, at rest (drawn
// without a clock running) or sliding there.
uikit::ElementId knob_id(const uikit::ElementId& id, bool on, bool sliding) {
    std::string name = id.name + (sliding ? "-slide" : "-knob");
    if (const auto* number = std::get_if<std::uint64_t>(&id.key))
        name += "-" + std::to_string(*number);
    else if (const auto* text = std::get_if<std::string>(&id.key))
        name += "-" + *text;
    return uikit::ElementId(name, static_cast<std::uint64_t>(on));
}

}  // namespace

uikit::Listener<uikit::ClickEvent> apply_on_click(settings::SettingChoice update, SettingsCx& cx) {
    return cx.listener([update = std::move(update)](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx&,
                                                    SettingsCx& wcx) {
        if (click.button != uikit::MouseButton::Left) return;
        settings::apply_setting(w, update, wcx);
    });
}

uikit::Box option_group(const QuillonWindow& w, std::string_view id_name, const std::vector<SettingOption>& options,
                        const settings::ThemePalette& palette, SettingsCx& cx) {
    uikit::Box strip = components::button_surface(palette);
    strip.role(uikit::Role::Group);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SettingOption& option = options[i];
        const bool selected = settings::setting_has_value(w, option.update);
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
                             [focus = w.settings_focus](const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
                                 ecx.window().focus(focus);
                             });
        button.on_click(apply_on_click(option.update, cx));
        strip.child(std::move(button));
    }
    return strip;
}

void append_option_texts(SettingsRowEntry& row, const std::vector<SettingOption>& options) {
    for (const SettingOption& option : options) {
        row.search_text += ' ';
        row.search_text += option.label;
    }
}

uikit::Element setting_switch(const settings::ThemePalette& palette, uikit::ElementId id, bool on, std::string label,
                              settings::SettingChoice update, uikit::Window& window, SettingsCx& cx) {
    uikit::Box knob;
    knob.absolute().top(px(2)).size(px(kKnob)).rounded(kKnob / 2).bg(on ? palette.background : palette.surface);
    // The frame before showed the other state: a slide starts. One under way goes on to
    // its end and rests there; a first draw rests in place and runs no clock.
    const uikit::AnimationClocks& clocks = uikit::animation_clocks(window.app());
    const bool slides = !app::window::animations_off.load() && (clocks.was_drawn(window, knob_id(id, on, true)) ||
                                                                clocks.was_drawn(window, knob_id(id, !on, true)) ||
                                                                clocks.was_drawn(window, knob_id(id, !on, false)));
    const float to = on ? kKnobOn : kKnobOff;
    const float from = on ? kKnobOff : kKnobOn;
    uikit::Element moving = components::animate(
        window, std::move(knob), knob_id(id, on, slides),
        slides ? components::anim::toggle_switch.spec : app::window::AnimationSpec{},
        [from, to](uikit::Box b, float t) { return std::move(b.left(px(from + (to - from) * t))); });

    uikit::Box track;
    track.id(std::move(id))
        .role(uikit::Role::CheckBox)
        .accessible_name(std::move(label))
        .relative()
        .shrink_0()
        .w(px(kTrackWidth))
        .h(px(kTrackHeight))
        .rounded(kTrackHeight / 2)
        .border(1)
        .border_color(on ? palette.accent_solid : settings::mix(palette.border, palette.background, 0.4f))
        .bg(on ? palette.accent_solid : palette.border)
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(apply_on_click(std::move(update), cx))
        .child(std::move(moving));
    return track;
}

}  // namespace quillon::app::ui::settings_view
