#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browse/browse_host.h"
#include "app/places/virtual_view.h"
#include "app/scan/fwd.h"
#include "app/scan/sorter.h"
#include "app/scan/tab.h"
#include "app/settings/copy.h"
#include "core/folder_model.h"
#include "uikit/exec/channel.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"

// A tab's browsing state as it is built, and the names of where a tab is: the breadcrumb,
// the labels of virtual views and the folder's name in messages. Runs on the UI thread.
namespace quillon::app::browse {

// ---- Building a tab's state.

// The next tab id of the process: 1 first, never reused within a run.
std::uint64_t next_tab_id();

// A tab's state with a new id, shown since `now`, and the given sorter ends, folder,
// model, counters and flags; every other field at its initial value.
scan::TabState init_browser_state(std::filesystem::path folder, FolderModel model, scan::SortWorkerLink sorter,
                                  std::uint64_t generation, std::uint64_t request_counter, bool folder_changed,
                                  bool scanning, uikit::TimePoint now);

// A new tab on `folder` with a sort thread of its own; the listings go to the pane's
// folder task.
struct NewTab {
    scan::TabState tab;
    uikit::Receiver<scan::SortedListing> listings;
};
NewTab new_tab_browser(std::filesystem::path folder, uikit::TimePoint now);

// The first tab's state made of what the start-up warm-up prepared: its sort thread
// already holds the folder, so the next scan does not start a new listing. The warm-up's
// listing, listings receiver and unfinished scan stay in `warm` for the window.
scan::TabState adopt_warm_listing(scan::WarmListing& warm, uikit::TimePoint now);

// ---- The sorted listing's hand-back.

// What the hand-back asks of the outline, which builds on the browser: its rows made anew
// for the listing shown, and one of its folders opened (the performance harness's).
struct OutlineSteps {
    std::function<void(BrowseHost&)> rows_refreshed;
    std::function<void(BrowseHost&, const std::string&)> expand_folder;
};

// Takes a listing of the tab's sort worker into the tab in the active place: refused when
// it is of another scan, older than the last one taken, or partial while the tab waits for
// its folder's complete listing. Shown at once unless a query filters the tab; keeps the
// outline's open folders in step with the view options, ends a pending navigation, brings
// the remembered row into view, selects the items waiting for their listing, and starts
// the tab's folder filter when the listing calls for it.
void apply_sorted_listing(BrowseHost& host, scan::SortedListing listing, const OutlineSteps& outline);

// `entries` ordered as the view orders them without groups, one record per name: a name
// keeps the place of its first record in that order and carries its last record of the
// input.
std::vector<FileEntry> sorted_entry_names(std::span<const FileEntry> entries, const SortSpec& spec);

// The number of outline folders the performance harness opens: a decimal count, "+"
// allowed before it; anything else is 0.
std::size_t perf_expand_count(std::string_view value);

// ---- Selecting items once they are listed.

// Selects the item of the open folder alone, brings its row into view and starts the
// reveal glow on it; answers false, changing nothing, when the folder has no such item.
bool reveal_listed_item(scan::TabHost& host, const std::string& name);
// Selects the tab's waiting items once every one of them is listed, and reveals its
// waiting item once that is listed.
void select_pending_items(scan::TabHost& host);
// Shows `path` selected in its folder, going there first, and ends the search. Nothing
// for the root folder or a path that ends in no name.
void reveal_in_folder(BrowseHost& host, const std::filesystem::path& path);
// Shows `folder` with the named items selected once they are listed (after a job):
// closes the settings page and ends the search; one name is revealed, none only goes
// there.
void show_items_in_folder(BrowseHost& host, const std::filesystem::path& folder, const std::vector<std::string>& names);

// ---- Listings after a transfer.

// A finished copy, move or duplicate: each item's path before and after, in job order.
struct FinishedTransfer {
    std::span<const std::pair<std::filesystem::path, std::filesystem::path>> items;
    bool is_move = false;
};

// The tab's id when its listing misses an item that arrived in its folder, or still lists
// one that was moved away; nothing otherwise. A tab showing a virtual view is never stale.
std::optional<std::uint64_t> listing_stale_after_transfer(const FinishedTransfer& transfer, const scan::TabState& tab,
                                                          bool shows_virtual_view);

// ---- Where a tab is.

// The places a tab shows in place of a folder.
using places::ServerShare;
using places::VirtualView;

// A volume or mounted file system: its label and the folder it is mounted at.
struct PlaceVolume {
    std::string label;
    std::filesystem::path root;
};

// The catalogue texts the names use.
struct PlaceTexts {
    std::string home = "Home";
    std::string recents = "Recents";
    std::string shared = "Shared";
    std::string network = "Network";
    std::string trash = "Trash";
    std::string shares_title = "Shares on {host}";

    // A missing key stops the program, as every catalogue lookup does.
    static PlaceTexts from(const settings::CopyCatalog& catalog);
};

// What the window knows of the active tab's place.
struct TabWhereabouts {
    std::optional<VirtualView> virtual_view;
    std::filesystem::path folder;
    std::filesystem::path home;
    // The user's place aliases: folder path to name.
    std::map<std::string, std::string> aliases;
    std::vector<PlaceVolume> volumes;
    std::vector<PlaceVolume> mounts;
    // The folder that holds the Trash's items, named as the Trash place; empty for none.
    std::filesystem::path trash;
    PlaceTexts texts;
};

struct BreadcrumbSegment {
    std::string label;
    std::filesystem::path path;

    friend bool operator==(const BreadcrumbSegment&, const BreadcrumbSegment&) = default;
};

// The label that makes `path` an anchor of the breadcrumb: its alias (unless it is a
// standard place), the Trash's name for the Trash's items folder, else the label of a
// volume or mount rooted there.
std::optional<std::string> alias_for_path(const TabWhereabouts& where, const std::filesystem::path& path);

// The segments from the closest anchor (an aliased folder, a volume or mount root, Home,
// else the root) down to the folder shown; one segment for a virtual view.
std::vector<BreadcrumbSegment> breadcrumb_segments(const TabWhereabouts& where);

std::string virtual_view_label(const VirtualView& view, const PlaceTexts& texts);

// ---- Going to a crumb's folder.

// A click on a crumb that is not the last: the status bar's hover mark goes, then the
// folder shows in the active tab, or in a new tab for a Control-click.
void crumb_click(BrowseHost& host, std::filesystem::path folder, const uikit::ClickEvent& click);
// The middle button pressed on a crumb that is not the last: the hover mark goes and the
// folder opens in a new tab.
void crumb_middle_press(BrowseHost& host, std::filesystem::path folder);

// The folder's name in the file list's and the scan's notices: the name of the innermost
// volume that holds it, else its own last name.
std::string folder_display_name(const std::filesystem::path& folder, std::span<const PlaceVolume> volumes,
                                const std::map<std::string, std::string>& aliases);

}  // namespace quillon::app::browse
