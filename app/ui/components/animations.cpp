/*
 * Turns the settings' animation descriptions into running framework animations, and builds the ids
 * some of them run under. The icon wrappers and the cross-fade go through `animate`, which
 * converts the description with `framework_spec` and calls a per-frame lambda with the eased
 * progress. Those lambdas capture by value, because they run after the function that made them has
 * returned. No state is kept here: what tells one run from another is the element id.
 */
#include "app/ui/components/animations.h"

#include <fmt/format.h>

#include <array>

namespace quillon::app::ui::components {

using uikit::px;

std::string info_card_id(std::string_view key) {
    return fmt::format("info-card-{}", key);
}

std::string scroll_bar_fade_id(std::string_view scroll_bar_id) {
    return fmt::format("{}-fade", scroll_bar_id);
}

std::string sheet_enter_id(std::string_view sheet_id) {
    return fmt::format("{}-enter", sheet_id);
}

uikit::Easing pulse_easing(float base, float range) {
    // The second parameter is a width, not an upper limit: base 0.35 with range 0.65 swings
    // between 0.35 and 1.0.
    return [base, range](float t) { return static_cast<float>(app::settings::pulse_between(base, base + range, t)); };
}

uikit::AnimationSpec framework_spec(const app::settings::AnimationSpec& spec) {
    uikit::AnimationSpec out;
    out.duration = std::chrono::duration_cast<uikit::Duration>(spec.duration);
    out.repeat = spec.repeat;
    // A linear curve leaves the framework's default easing in place. Any other curve captures a
    // copy of the whole description, so the caller's `spec` may go away before the animation ends.
    if (spec.curve != app::settings::Curve::linear)
        out.easing = [spec](float t) { return static_cast<float>(spec.eased(t)); };
    return out;
}

uikit::Element with_icon_motion(uikit::Window& window, uikit::Svg icon, uikit::ElementId id,
                                const app::settings::AnimationSpec& spec,
                                app::settings::IconTransform (*motion)(double)) {
    return animate(window, std::move(icon), std::move(id), spec, [motion](uikit::Svg svg, float t) {
        const app::settings::IconTransform m = motion(t);
        svg.opacity(static_cast<float>(m.opacity));
        svg.transform(static_cast<float>(m.rotation), static_cast<float>(m.scale));
        return svg;
    });
}

// The catalogue entry supplies only the timing, as its id is empty. Since a one-shot runs once per
// id, a caller that flips `appearing` needs a different id for the motion to play again.
uikit::Element with_appear_animation(uikit::Window& window, uikit::Svg icon, uikit::ElementId id, bool appearing) {
    return animate(window, std::move(icon), std::move(id), anim::appear.spec, [appearing](uikit::Svg svg, float t) {
        const app::settings::IconTransform m = app::settings::icon_swap(t, appearing);
        svg.opacity(static_cast<float>(m.opacity));
        svg.transform(static_cast<float>(m.rotation), static_cast<float>(m.scale));
        return svg;
    });
}

uikit::Box crossfade_layers(uikit::Window& window, uikit::Element first, uikit::Element second, std::uint64_t key,
                            int state) {
    // The state is folded into the key so that switching it starts both fades again: the
    // framework runs a one-shot animation only once per id.
    const std::uint64_t run = state == 0 ? key : key ^ 0x9e3779b97f4a7c15ULL;
    // Both layers share `run`, so the names are what keep their ids apart.
    constexpr std::array<std::string_view, 2> names = {"xfade-first", "xfade-second"};
    std::array<uikit::Element, 2> children = {std::move(first), std::move(second)};
    uikit::Box container;
    container.relative();
    for (int layer = 0; layer < 2; ++layer) {
        uikit::Box holder;
        // Absolute holders pinned to every edge overlap exactly, but they give the container no
        // size of their own, so the caller has to set one.
        holder.absolute().inset(px(0)).flex_row().items_center().justify_center().child(
            std::move(children[static_cast<std::size_t>(layer)]));
        container.child(animate(window, std::move(holder),
                                uikit::ElementId(names[static_cast<std::size_t>(layer)], run), anim::crossfade.spec,
                                [layer, state](uikit::Box box, float t) {
                                    box.opacity(static_cast<float>(app::settings::crossfade_opacity(layer, state, t)));
                                    return box;
                                }));
    }
    return container;
}

uikit::Box crossfade_pair(uikit::Window& window, std::shared_ptr<const uikit::Image> first,
                          std::shared_ptr<const uikit::Image> second, std::uint64_t key, int state) {
    auto cell = [](std::shared_ptr<const uikit::Image> image) {
        uikit::Box box;
        box.w(uikit::frac(1))
            .flex_row()
            .items_center()
            .justify_center()
            .child(uikit::Img(std::move(image)).size(px(20)));
        return uikit::Element(std::move(box));
    };
    uikit::Box pair = crossfade_layers(window, cell(std::move(first)), cell(std::move(second)), key, state);
    // Without this size the box would collapse, as its layers are positioned absolutely.
    pair.w(px(20)).h(px(20));
    return pair;
}

}  // namespace quillon::app::ui::components
