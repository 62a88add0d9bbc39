/*
 * Builds the trash can icon from a phase, whether the trash has items, and the theme. The colour
 * is settled first, then the phase picks a plain icon, a breathing one, or two stacked icons
 * trading places. Nothing is stored between calls: each one derives the element afresh from the
 * look it is given.
 */
#include "app/ui/footer/trash_can.h"

#include <utility>

#include "app/files/trash_record.h"
#include "app/settings/animation.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"

namespace quillon::app::ui::footer {
namespace {

using uikit::px;

constexpr float kCanSize = 16;

// An icon laid over the box's top left corner.
uikit::Box layer(uikit::Element icon) {
    uikit::Box holder;
    // Absolute placement takes the icon out of the layout flow, so two layers cover each other
    // instead of standing side by side.
    holder.absolute().top(px(0)).left(px(0)).size(px(kCanSize)).child(std::move(icon));
    return holder;
}

}  // namespace

// The phase is tested before the contents, so has_items matters only at idle: a dark look that is
// emptying gives 0x9FBFAE whether or not it has items.
uikit::Rgba trash_can_colour(const TrashCanLook& look) {
    if (look.phase != files::CanPhase::idle) return uikit::rgb8(look.dark ? 0x9FBFAE : 0x3D6B55);
    if (look.has_items) return uikit::rgb8(look.dark ? 0xC9A15E : 0x9E7636);
    return uikit::rgb8(look.dark ? 0xA29A8C : 0x88806F);
}

uikit::Element render_trash_can(uikit::Window& window, uikit::Rgba colour, bool check_in) {
    uikit::Svg can = components::icon(fs::Icon::Trash, fs::IconWeight::Fill, colour, kCanSize);
    uikit::Svg check = components::icon(fs::Icon::Check, fs::IconWeight::Fill, colour, kCanSize);
    uikit::Box box;
    // Absolute children lend the box no size, so it is fixed here and kept from shrinking;
    // relative makes it the corner the layers are placed against.
    box.relative().size(px(kCanSize)).shrink_0();
    // The last argument is true for the icon that is arriving, so the two calls must always pass
    // opposite values.
    box.child(layer(components::with_trash_animation(window, std::move(can),
                                                     check_in ? "trash-can-out" : "trash-can-in", !check_in)));
    box.child(layer(components::with_trash_animation(window, std::move(check),
                                                     check_in ? "trash-check-in" : "trash-check-out", check_in)));
    return box;
}

uikit::Element trash_can(uikit::Window& window, const TrashCanLook& look) {
    const uikit::Rgba colour = trash_can_colour(look);
    switch (look.phase) {
        case files::CanPhase::idle: {
            const fs::IconWeight weight = look.has_items ? fs::IconWeight::Fill : fs::IconWeight::Light;
            return components::icon(fs::Icon::Trash, weight, colour, kCanSize);
        }
        case files::CanPhase::emptying:
            return components::with_icon_motion(
                window, components::icon(fs::Icon::Trash, fs::IconWeight::Fill, colour, kCanSize),
                components::anim::trash_breath.id, components::anim::trash_breath.spec, app::settings::wobble);
        case files::CanPhase::check_in:
        case files::CanPhase::check_out:
            return render_trash_can(window, colour, look.phase == files::CanPhase::check_in);
    }
    // Reached only if the phase holds a value that no case above handles.
    return components::icon(fs::Icon::Trash, fs::IconWeight::Light, colour, kCanSize);
}

uikit::Element trash_can(const files::TrashRecord& trash, settings::Theme theme, uikit::Window& window) {
    return trash_can(window, {trash.can_phase, trash.has_items, theme == settings::Theme::dark});
}

}  // namespace quillon::app::ui::footer
