#pragma once

#include "app/places/git_record.h"
#include "app/places/places_effects.h"
#include "app/places/share_state.h"
#include "app/places/sidebar_record.h"
#include "app/places/storage/storage_record.h"
#include "app/places/tag_cache.h"

namespace quillon::app::places {

// The window's places: the sidebar, git status and drives and storage.
struct PlacesRecord {
    SidebarRecord sidebar;
    GitRecord git;
    storage::StorageRecord storage;
    // The items' tags (app/places/tags.h) and the folders shared on the network or online
    // (app/places/shared_tags.h), which the file list's rows read.
    TagCache tag_cache;
    ShareState shares;
    // What the places ask of the areas above them.
    PlacesEffects effects;
};

}  // namespace quillon::app::places
