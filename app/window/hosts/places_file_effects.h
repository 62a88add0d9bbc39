#pragma once

#include "app/places/places_effects.h"

namespace quillon::app::window::hosts {

// Fills what the places ask of the file operations: their undo steps, opening a pinned
// file, taking back the newest step, the trash after a workspace's items went there, the
// pin drop's mark and the copy job of a workspace export.
void add_places_file_effects(places::PlacesEffects& effects);

}  // namespace quillon::app::window::hosts
