#pragma once

#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "app/places/share_state.h"
#include "app/scan/tab_host.h"
#include "uikit/app.h"

// Keeping the window's share state (app/places/share_state.h) current: a listing of the
// user shares at most once a minute and never two at a time, while the file list keeps
// preparing rows, and one cloud check per folder inside the cloud drive folders. Tasks
// run on the background executor; their results land on the main thread and are
// dropped when the window is gone.
namespace quillon::app::places {

class PlacesHost;
class PlacesLink;
struct PlacesRecord;

// The file list prepared its rows; `folders` are the full paths of the folders among them,
// in row order. Starts a listing when the last one is more than a minute old and none
// runs, and, inside the cloud drive folders, one check of the folders not asked yet.
void request_shared_state(PlacesHost& host, std::span<const std::filesystem::path> folders);

// Lists the user shares on the background executor, then applies them to the window.
uikit::Task<void> refresh_usershares(PlacesLink link);
// Applies a listing to the record: stamps it, ends the loading and redraws only when the
// set changed.
void apply_usershares(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx,
                      const std::vector<std::filesystem::path>& paths);

// Checks the batch on the background executor, then applies the answers to the window.
uikit::Task<void> check_cloud_sharing(PlacesLink link, std::vector<std::filesystem::path> batch);
// Each folder with whether it is shared online; on this platform none is.
std::vector<std::pair<std::filesystem::path, bool>> cloud_sharing_flags(std::vector<std::filesystem::path> batch);
// Stores the answers in the record; redraws only when a folder is shared.
void apply_cloud_sharing(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx,
                         std::vector<std::pair<std::filesystem::path, bool>> flags);

}  // namespace quillon::app::places
