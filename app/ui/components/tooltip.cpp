/*
 * Draws a tooltip's label and packs it into the closures that the framework's tooltip slot calls.
 * The closure from `tooltip_builder` stays with the element, and each call of it makes a tooltip
 * through `new_tooltip`, whose own closure draws the label inside a fade.
 */
#include "app/ui/components/tooltip.h"

#include <memory>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::components {

using uikit::px;
using uikit::rem;

uikit::Element Tooltip::render(uikit::Window& window) const {
    const app::settings::ThemePalette palette = app::settings::theme_palette(look);
    uikit::Box label;
    // Type and corners follow the rem while padding and width limit are fixed: at a 16 px rem the
    // text is 11 px on 14 px lines, so one line gives a label 22 px high.
    label.id("tooltip")
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .pt(px(4))
        .pb(px(4))
        .pl(px(7))
        .pr(px(7))
        .max_w(px(320))
        .rounded(0.375f * window.rem_size())
        .bg(palette.text)
        .text_color(palette.background)
        .child(uikit::Text(text));
    uikit::Box fading;
    fading.child(std::move(label));
    return app::ui::components::with_fade(window, std::move(fading), app::ui::components::anim::tooltip_fade.id,
                                          app::ui::components::anim::tooltip_fade.spec);
}

std::function<uikit::Element(uikit::Window&)> new_tooltip(std::string text, app::settings::Theme look) {
    // Copies of the returned function share this one constant tooltip instead of copying its text.
    auto tooltip = std::make_shared<const Tooltip>(Tooltip{std::move(text), look});
    return [tooltip](uikit::Window& window) { return tooltip->render(window); };
}

std::function<std::function<uikit::Element(uikit::Window&)>(uikit::App&)> tooltip_builder(std::string text,
                                                                                          app::settings::Theme look) {
    return [text = std::move(text), look](uikit::App&) { return new_tooltip(text, look); };
}

}  // namespace quillon::app::ui::components
