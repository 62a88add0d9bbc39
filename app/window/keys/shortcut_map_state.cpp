/*
 * Opens and closes the shortcut map as one `ShortcutMap` value in the window's dialog slot. That
 * value holds the filter field and the subscription to its changes, so both are let go with it
 * when the slot is cleared. Opening the map and typing into its filter are also reported to the
 * guided tour.
 */
#include "app/window/keys/shortcut_map_state.h"

#include <utility>

#include "app/settings/tour/tour.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::keys {

void toggle_shortcut_map(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    if (w.modal->get<ShortcutMap>()) {
        w.modal->clear();
        window.focus(w.focus);
        cx.notify();
        return;
    }
    uikit::Handle<ui::components::TextInput> filter = ui::components::new_text_input(cx.app());
    uikit::Subscription subscription = cx.subscribe<ui::components::InputChanged>(
        filter, [](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&,
                   const ui::components::InputChanged& changed, WindowCx& wcx) {
            // Blank text does not count as a search for the tour: "  " trims to nothing, while "
            // a" is noted. The redraw below happens in both cases.
            if (!unicode::trim_white_space(changed.text).empty())
                hosts::tour_note_action(self, settings::tour::TourAction::map_search);
            wcx.notify();
        });
    *w.modal = ShortcutMap{filter, std::move(subscription), {}};
    // The field takes the focus once the slot already holds the map.
    ui::components::focus_search_input(window, filter);
    hosts::tour_note_action(w, settings::tour::TourAction::shortcut_map);
    cx.notify();
}

void clear_map_filter(QuillonWindow& w, WindowCx& cx) {
    const ShortcutMap* map = w.modal->get<ShortcutMap>();
    // Another dialog in the slot, or none, gives null here, and the call then does nothing.
    if (!map || !map->filter.is_valid()) return;
    cx.app().update(map->filter, [](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
        field.clear_text(fcx);
    });
    cx.notify();
}

}  // namespace quillon::app::window::keys
