#pragma once

#include <functional>
#include <string>

#include "app/settings/settings_types.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The program's tooltip: a small dark-on-light (or light-on-dark) label that fades in by
// the pointer, inverted against the window's look.
namespace quillon::app::ui::components {

// A tooltip's content: its text and the look it was made in, kept while it is shown.
struct Tooltip {
    std::string text;
    app::settings::Theme look = app::settings::Theme::light;

    uikit::Element render(uikit::Window& window) const;
};

// A new tooltip for the framework's tooltip slot (uikit::tooltip): each call makes its own,
// with a copy of `text`.
std::function<uikit::Element(uikit::Window&)> new_tooltip(std::string text, app::settings::Theme look);

// The tooltip of an element, for the framework's tooltip slot: every time it is shown, a
// new tooltip from a copy of `text` in `look`; the text held here stays for the next time.
std::function<std::function<uikit::Element(uikit::Window&)>(uikit::App&)> tooltip_builder(std::string text,
                                                                                          app::settings::Theme look);

}  // namespace quillon::app::ui::components
