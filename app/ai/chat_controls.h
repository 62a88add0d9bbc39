#pragma once

#include <string>

#include "app/settings/setting_words.h"
#include "fs/icons.h"
#include "uikit/element/element.h"

namespace quillon::app::settings {
struct ExtendedPalette;
}  // namespace quillon::app::settings

namespace quillon::uikit {
class Window;
}  // namespace quillon::uikit

// The round buttons of the chat views: the composer's attach button, the chat header's
// and the chat body's small actions.
namespace quillon::app::ai {

// A 28 px circle that keeps its size in a row and centres what the caller puts in it:
// the pointing hand over it, slot 2 under the pointer, slot 10 while pressed. `text` is
// its tooltip in `look` and its accessible name.
uikit::Box circle_button(uikit::Window& window, uikit::ElementId id, std::string text,
                         const settings::ExtendedPalette& palette, settings::Theme look);

// `circle_button` holding only `icon`, 15 px, Regular, in slot 5.
uikit::Box circle_icon_button(uikit::Window& window, uikit::ElementId id, fs::Icon icon, std::string text,
                              const settings::ExtendedPalette& palette, settings::Theme look);

}  // namespace quillon::app::ai
