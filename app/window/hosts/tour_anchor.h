#pragma once

#include <string_view>

#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"

// Marks for the guided tour: elements that record where they were laid out under a fixed
// key ("tour-back", "tour-list", ...), so that the tour's card can point at them.
namespace quillon::app::window::hosts {

// An invisible element covering its parent that records the parent's bounds under `key`.
uikit::Element tour_anchor(std::string_view key, uikit::Handle<QuillonWindow> window);

// `element` in a container whose bounds are recorded under `key`.
uikit::Element with_tour_anchor(uikit::Element element, std::string_view key, uikit::Handle<QuillonWindow> window);

}  // namespace quillon::app::window::hosts
