#pragma once

#include <chrono>
#include <optional>

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// Everything above the panes, built at the end of every frame as layers in one fixed
// order: the popup menu, the assistant's panel, the palette, tag picker, workspace manager
// and shortcut map, the jobs list, the quick view, then (after the tour's card) the copy
// list's tray, the info card and the dialog. A higher priority paints above a lower one;
// equal ones paint in the order added. Before them runs the overlays' per-frame upkeep.
namespace quillon::app::ui::overlays {

using OverlayCx = uikit::Ctx<app::window::QuillonWindow>;

// What decides whether the info card is built this frame.
struct InfoCardConditions {
    // When the load of the wanted card was asked for; none while no loaded card is wanted.
    std::optional<std::chrono::steady_clock::time_point> wanted_since;
    bool dragging = false;          // anything is being dragged in the window
    bool text_input_focus = false;  // a text input should hold the keyboard
    bool searching = false;         // the active tab is in search mode
    bool dialog_open = false;       // the slot holds a dialog (not a menu)
};

// Whether the info card is built at `now`: a card is wanted, 150 ms have passed since it
// was opened (an instant in the future counts as not yet), and nothing of the
// rest holds.
bool info_card_may_show(const InfoCardConditions& conditions, std::chrono::steady_clock::time_point now);

// The tour card's priority: above the priority-2 overlays while the shortcut map is open,
// below them otherwise.
int tour_layer_priority(const app::window::QuillonWindow& w);

// Upkeep for the overlays, once a frame before they are built: while the assistant is on
// the knowledge marks of every folder a pane shows are asked of its hub (dropped while it
// is off); in a dialog with two or more text inputs exactly the focused one looks
// focused; the open workspace manager follows the list's changes.
void overlay_upkeep(app::window::QuillonWindow& w, uikit::Window& window, OverlayCx& cx);

// Runs the upkeep, then adds the layers stacked before the tour's card to `root`.
void add_lower_layers(uikit::Box& root, app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                      uikit::Window& window, OverlayCx& cx);
// Adds the layers after the tour's card to `root`: the copy list's tray, the info card
// and the dialog layer.
void add_upper_layers(uikit::Box& root, app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                      uikit::Window& window, OverlayCx& cx);

}  // namespace quillon::app::ui::overlays
