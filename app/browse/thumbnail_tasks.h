#pragma once

#include <cstddef>
#include <vector>

#include "app/browse/browse_host.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/thumbnails/thumbnail_worker.h"
#include "app/scan/tab_host.h"
#include "app/settings/setting_words.h"

// The thumbnail cache as the window uses it: asking for the paths it has no fresh answer
// for, the task that reads them a chunk at a time, and storing its answers.
namespace quillon::app::browse::thumbnails {

// Keeps the requests whose path has no answer yet or a stale one and is not being read,
// marks them pending and starts one task for them. A path the active tab marked as
// changed counts as stale. Answers how many requests were kept.
std::size_t request_thumbnails(BrowseHost& host, std::vector<ThumbnailRequest> requests);

// Reads `items` kThumbnailChunk at a time, one worker run after the other, storing each
// chunk's answers in the record before the next is read; ends quietly once the record is
// gone.
uikit::Task<void> thumbnail_task(BrowseLink link, std::vector<ThumbnailRequest> items, settings::HiddenMode hidden);

// Stores a chunk's answers in the record; the pictures that leave the cache leave every
// window's atlas, and the window is drawn again.
void store_window_thumbnails(BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx, std::vector<ThumbnailResult> results);

}  // namespace quillon::app::browse::thumbnails
