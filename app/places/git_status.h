#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/places/git.h"
#include "app/scan/tab_host.h"
#include "uikit/app.h"

// The window's side of the git status: the one read of the active tab's folder, the
// repository marks of listed folders and whether inactive tabs' folders lie inside a
// working copy. Reads run on the background executor; their results land on the main
// thread, where only the newest read is kept and an unchanged answer draws nothing.
namespace quillon::app::places {

class PlacesHost;
class PlacesLink;
struct PlacesRecord;

// Starts a read of the active tab's folder when git status is on and the tab shows a
// folder on disk; otherwise clears the state (one redraw when it held something).
void refresh_git_status(PlacesHost& host);
uikit::Task<void> git_status_task(PlacesLink link, std::filesystem::path folder, std::uint64_t generation);
// Stores a finished read in the record when it is still the newest, redrawing only on a
// change.
void apply_git_status(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, std::uint64_t generation, GitState state);

// Checks listed folders (each marked "no" already, so it is asked once) for a ".git".
void start_repository_markers(PlacesHost& host, std::vector<std::filesystem::path> folders);
uikit::Task<void> repository_marker_task(PlacesLink link, std::vector<std::filesystem::path> folders);
// Stores the answers in the record; redraws when a repository was found.
void apply_repository_markers(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx,
                              std::vector<std::pair<std::filesystem::path, bool>> answers);

// Whether the tab's folder lies inside a working copy: the active tab by its git state,
// another by the window's cache, which a background check fills once per folder.
bool request_git_pill(PlacesHost& host, std::uint64_t tab_id);
uikit::Task<void> git_pill_task(PlacesLink link, std::filesystem::path folder);
// Stores the answer for a folder in the record; redraws when it lies inside a working copy.
void apply_git_pill_result(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, const std::filesystem::path& folder,
                           bool inside);

}  // namespace quillon::app::places
