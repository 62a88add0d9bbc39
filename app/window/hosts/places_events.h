#pragma once

#include "app/places/places_events.h"
#include "app/places/storage/storage_events.h"
#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window's side of its places record: the redraws its changes ask for and the
// answers to what its background work asks of the window.
namespace quillon::app::window::hosts {

// Once, as the window starts: each notify of the places record redraws the window, and
// each of the record's events reaches on_places_event or on_storage_event.
void hear_places(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx);

// Runs inside the window's update, each event through the places' own function with the
// window's host: read tags enter the tag list, a written tag change is reported, the pins'
// check is taken, a guarded command runs or asks about its items only in the cloud, a
// planned export starts its copy, the workspace manager takes the missing items it looked
// for, and items a workspace sent to the trash are reported. A redraw or a change of the
// jobs it asked for notifies the window.
void on_places_event(QuillonWindow& w, const places::PlacesEvent& event, uikit::Ctx<QuillonWindow>& cx);
// The same for the storage's events, through the window's storage host: a shown folder on
// a vanished volume goes home, a change of the mounts refreshes the drive lists, and an
// ended eject or mount is reported.
void on_storage_event(QuillonWindow& w, const places::storage::StorageEvent& event, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
