/*
 * Names an icon's prepared picture by icon, weight, slot, colour and scale, and finds it in the
 * window's set under that same key.
 */
#include "app/ui/components/prepared_icons.h"

#include <cstdint>

namespace quillon::app::ui::components {

app::settings::icons::IconKey themed_icon_key(fs::Icon icon, bool accent, bool dark) {
    const auto slot = accent ? app::settings::icons::IconSlot::accent : app::settings::icons::IconSlot::plain;
    // The slot's colour differs by theme and is part of the key, so a picture prepared for the
    // dark look is not found for the light one.
    return app::settings::icons::IconKey{icon, accent ? fs::IconWeight::Fill : fs::IconWeight::Light,
                                         static_cast<std::uint8_t>(slot),
                                         app::settings::icons::icon_slot_color(slot, dark), 1};
}

std::shared_ptr<const uikit::Image> themed_icon(const app::settings::icons::IconImages& prepared, settings::Theme theme,
                                                fs::Icon icon, bool accent) {
    const auto found = prepared.find(themed_icon_key(icon, accent, theme == settings::Theme::dark));
    if (found == prepared.end()) return nullptr;
    return found->second;
}

}  // namespace quillon::app::ui::components
