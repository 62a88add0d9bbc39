#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/browse/browser.h"
#include "app/places/path_details.h"
#include "core/entry.h"
#include "linux/network_places.h"
#include "search/walk_index.h"

// The rows of the virtual views: what each kind of view lists, built on the view's worker
// thread from copies of its sources, the reading of the desktop's recently used files and
// the rows and details of a list of paths (a workspace's items).
namespace quillon::app::browse::virtual_views {

// The catalogue texts the rows are labelled with, in the order they are looked up.
struct ViewLabels {
    std::string icloud_drive;   // [places] icloud_drive; not used by the rows
    std::string on_network;     // [shared] on_network
    std::string connected;      // [shared] connected
    std::string recent_server;  // [shared] recent_server
    std::string discovered;     // [shared] discovered, with "{protocol}"

    friend bool operator==(const ViewLabels&, const ViewLabels&) = default;
};

// A plain copy of the labels.
ViewLabels clone_view_labels(const ViewLabels& labels);

// A mounted network share as the Network view lists it: its mount folder and the name it
// is shown by (the user's alias, else its label).
struct MountedShare {
    std::filesystem::path path;
    std::string name;

    friend bool operator==(const MountedShare&, const MountedShare&) = default;
};

// What the workspace view shows of one item beside its row, which the places draw.
using places::PathDetails;

// The rows of a list of paths, the paths among them that are gone, and their details;
// rows and details in the order of the paths.
struct PathEntries {
    std::vector<::quillon::search::SearchHit> rows;
    std::set<std::filesystem::path> missing;
    std::vector<PathDetails> details;
};

// One file of the desktop's list of recently used files.
struct RecentFile {
    std::filesystem::path path;
    std::string time;  // "visited", else "modified", else empty
};

// How many of the newest recent files are looked at.
inline constexpr std::size_t kMaxRecentFiles = 200;

// The local files of recently-used.xbel's text, newest first by their time texts (equal
// times in file order, files without a time last), cut to the newest 200.
std::vector<RecentFile> recent_files_of(std::string_view xbel);

// The row of a recent file, or none when it cannot be examined (links followed).
std::optional<::quillon::search::SearchHit> next_recent_row(const RecentFile& file, const std::filesystem::path& home);

// What a view's rows are made of, gathered by its reload and its worker.
struct RowSources {
    std::filesystem::path home;
    std::vector<MountedShare> mounted_shares;
    std::vector<std::string> recent_servers;  // newest first
    std::vector<quillon_linux::NetworkPlace> network_places;
    std::vector<std::filesystem::path> paths;  // a tag's extra items, or a workspace's items
    ViewLabels labels;
};

// The rows of `view` in display order. Reads the disk for Recents, Shared and Tagged
// (recently-used.xbel, "net usershare info", the home folder's tags): call it off the
// main thread.
std::vector<::quillon::search::SearchHit> virtual_view_rows(const VirtualView& view, const RowSources& sources);

// The rows, missing items and details of `paths`. Items that are gone keep their rows.
PathEntries entries_for_paths(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& home);

}  // namespace quillon::app::browse::virtual_views
