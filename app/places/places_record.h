#pragma once

#include <cstdint>
#include <map>

#include "app/places/dialogs.h"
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
    // The commands guarded against reading items only in the cloud, with their items, by
    // guard number while the look at the items runs (app/places/cloud_guard.h).
    std::map<std::uint64_t, CloudGuardOutcome> cloud_guards;
    std::uint64_t last_cloud_guard = 0;
    // What the places ask of the areas above them.
    PlacesEffects effects;
};

}  // namespace quillon::app::places
