#include "app/ui/components/prepared_icons.h"

#include <cstdint>

namespace quillon::app::ui::components {

app::settings::IconKey themed_icon_key(fs::Icon icon, bool accent, bool dark) {
    const auto slot = accent ? app::settings::IconSlot::accent : app::settings::IconSlot::plain;
    return app::settings::IconKey{icon, accent ? fs::IconWeight::Fill : fs::IconWeight::Light,
                                  static_cast<std::uint8_t>(slot), app::settings::icon_slot_color(slot, dark), 1};
}

std::shared_ptr<const uikit::Image> themed_icon(const app::settings::IconImages& prepared, settings::Theme theme,
                                                fs::Icon icon, bool accent) {
    const auto found = prepared.find(themed_icon_key(icon, accent, theme == settings::Theme::dark));
    if (found == prepared.end()) return nullptr;
    return found->second;
}

}  // namespace quillon::app::ui::components
