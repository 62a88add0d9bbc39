#include "app/window/hosts/tour_anchor.h"

#include <utility>

#include "app/window/layout_callbacks.h"
#include "uikit/app.h"

namespace quillon::app::window::hosts {

uikit::Element tour_anchor(std::string_view key, uikit::Handle<QuillonWindow> window) {
    return uikit::bounds_probe(record_tour_anchor(key, std::move(window)));
}

uikit::Element with_tour_anchor(uikit::Element element, std::string_view key, uikit::Handle<QuillonWindow> window) {
    uikit::Box container;
    container.relative().child(std::move(element)).on_bounds(record_tour_anchor(key, std::move(window)));
    return container;
}

}  // namespace quillon::app::window::hosts
