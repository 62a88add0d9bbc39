#pragma once

#include "app/places/git_record.h"
#include "app/places/places_effects.h"
#include "app/places/sidebar_record.h"
#include "app/places/storage/storage_record.h"

namespace quillon::app::places {

// The window's places: the sidebar, git status and drives and storage.
struct PlacesRecord {
    SidebarRecord sidebar;
    GitRecord git;
    storage::StorageRecord storage;
    // What the places ask of the areas above them.
    PlacesEffects effects;
};

}  // namespace quillon::app::places
