#pragma once

#include <cstdint>
#include <map>

#include "app/browse/browser.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/browse/info_card_record.h"
#include "app/browse/quick_view_record.h"
#include "app/browse/row_data.h"
#include "app/browse/search_effects.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/virtual_view_fields.h"

namespace quillon::app::browse {

// What the window's file lists show beside the listings themselves.
struct BrowseRecord {
    QuickViewRecord quick_view;
    InfoCardRecord info_card;
    // The virtual view a tab shows over its folder, by tab id.
    std::map<std::uint64_t, VirtualView> virtual_views;
    // How far each tab's virtual view has gathered its rows, and its tasks, by tab id.
    std::map<std::uint64_t, VirtualViewFields> virtual_view_fields;
    // Measured folder sizes, the folders waiting for one and each tab's request token.
    folder_sizes::FolderSizeState folder_size_state;
    // Pictures' thumbnails and sizes and folders' item counts, by full path.
    thumbnails::ThumbnailCache thumbnail_cache;
    // The marks, tags, cut items and highlights the file list's rows read.
    RowData row_data;
    // What the lists ask of the search.
    SearchEffects search_effects;
};

}  // namespace quillon::app::browse
