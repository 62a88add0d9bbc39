#pragma once

#include <functional>

#include "app/window/fwd.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// What the places ask of the areas that build on them. The places call these and never
// the areas themselves; the window, which wires the areas together, gives them.
namespace quillon::app::places {

struct VirtualView;

struct PlacesEffects {
    using Window = window::QuillonWindow;
    using Cx = uikit::Ctx<window::QuillonWindow>;

    // Shows a virtual view in the active tab, or gathers its rows again when it is shown.
    std::function<void(Window&, const VirtualView&, Cx&)> reload_view;
};

}  // namespace quillon::app::places
