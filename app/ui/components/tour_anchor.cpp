/*
 * Records where elements lie under a tour key, through the callback from `record_tour_anchor`:
 * `tour_anchor` gives a probe element to place, while `with_tour_anchor` wraps an existing element
 * in a relative box and reports that box's bounds.
 */
#include "app/ui/components/tour_anchor.h"

#include <utility>

#include "app/window/layout_callbacks.h"
#include "app/window/state.h"
#include "uikit/app.h"

namespace quillon::app::ui::components {

uikit::Element tour_anchor(std::string_view key, uikit::Handle<app::window::QuillonWindow> window) {
    return uikit::bounds_probe(app::window::record_tour_anchor(key, std::move(window)));
}

uikit::Element with_tour_anchor(uikit::Element element, std::string_view key,
                                uikit::Handle<app::window::QuillonWindow> window) {
    uikit::Box container;
    container.relative().child(std::move(element)).on_bounds(app::window::record_tour_anchor(key, std::move(window)));
    return container;
}

}  // namespace quillon::app::ui::components
