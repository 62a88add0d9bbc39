#pragma once

#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The About window, one per program: its root view, its size and how it comes forward or
// opens.
namespace quillon::app::window::secondary {

inline constexpr uikit::Size<float> kAboutWindowSize{362, 402};

// The About window's root view. `dark` is the settings' theme when the window opened; a
// theme changed meanwhile shows only in the next About window.
class AboutWindow {
public:
    bool dark = false;

    uikit::Element render(uikit::Window& window, uikit::Ctx<AboutWindow>& cx);
};

// Brings the About window forward when one is open; otherwise opens it centred, in the
// theme the settings hold now. A window the platform refuses is left at that.
void open_about_window(uikit::App& app);

}  // namespace quillon::app::window::secondary
