/*
 * Turns a view's kind and its gathered sources into search-hit rows. Control enters at
 * virtual_view_rows, which picks one builder per kind; the builders share small helpers for parent
 * labels and address comparison and keep no state between calls. Some builders only reshape lists
 * already in the sources, while others read the disk, and a failed read there shortens or empties
 * the list instead of reporting an error. The recents path goes from file text through
 * recent_files_of to next_recent_row, and entries_for_paths also serves callers that need details
 * and the set of missing paths.
 */
#include "app/browse/virtual_views/view_rows.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/settings/copy.h"
#include "app/settings/text_shortening.h"
#include "core/path.h"
#include "core/utf8.h"
#include "linux/desktop_entry.h"
#include "linux/system.h"
#include "linux/tags.h"

namespace quillon::app::browse::virtual_views {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::search::SearchHit;

// The trailing space is part of the match: it keeps longer element names such as "<bookmark:" from
// being taken for the start of an entry.
constexpr std::string_view kBookmarkStart = "<bookmark ";

// The parent of a path whose last component is a name; empty otherwise.
stdfs::path parent_of_named(const stdfs::path& path) {
    // "/a/b" gives "/a", while "/", "/a/b/" and "/a/.." all give an empty path, since dropping
    // their last component would not yield the folder that holds the item.
    if (!path.has_filename()) return {};
    const stdfs::path name = path.filename();
    if (name == "." || name == "..") return {};
    return path.parent_path();
}

// The parent of `path` as users see it; empty when the path ends in no name.
std::string tilde_parent(const stdfs::path& path, const stdfs::path& home) {
    const stdfs::path parent = parent_of_named(path);
    return parent.empty() ? std::string() : settings::tilde_path(parent, home);
}

std::string trimmed_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return std::string(text);
}

// Changes only the bytes a to z, so the result does not depend on the locale and multi-byte UTF-8
// characters pass through intact.
std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::vector<SearchHit> recent_rows(const stdfs::path& home) {
    const stdfs::path file = quillon_linux::xdg_data_dirs().data_home / "recently-used.xbel";
    const std::optional<std::string> text = quillon_linux::read_utf8_file(file);
    if (!text) return {};
    std::vector<SearchHit> rows;
    // The list is already cut to its maximum here, so files that can no longer be examined leave
    // the view shorter; older entries do not fill the gaps.
    for (const RecentFile& recent : recent_files_of(*text))
        if (auto row = next_recent_row(recent, home)) rows.push_back(std::move(*row));
    return rows;
}

std::vector<SearchHit> shared_rows(const ViewLabels& labels) {
    std::vector<SearchHit> rows;
    for (const std::string& folder : quillon_linux::list_usershares())
        rows.push_back(::quillon::search::hit_from_path(folder, true, labels.on_network));
    return rows;
}

// Rows come in a fixed order: mounted shares, then recent servers, then discovered places.
std::vector<SearchHit> network_rows(const RowSources& sources) {
    const ViewLabels& labels = sources.labels;
    std::vector<SearchHit> rows;
    for (const MountedShare& share : sources.mounted_shares)
        rows.push_back(::quillon::search::make_hit(share.path, true, share.name, labels.connected));
    std::vector<std::string> servers;
    for (const std::string& address : sources.recent_servers) {
        rows.push_back(::quillon::search::hit_from_path(address, true, labels.recent_server));
        servers.push_back(trimmed_slashes(address));
    }
    for (const quillon_linux::NetworkPlace& place : sources.network_places) {
        // A discovered place that is also a recent server is listed once, under its recent server
        // row. This needs the loop above to have filled `servers` first.
        if (std::ranges::find(servers, trimmed_slashes(place.uri)) != servers.end()) continue;
        const std::string prefix =
            settings::fill_placeholder(labels.discovered, "{protocol}", upper_ascii(place.protocol));
        rows.push_back(::quillon::search::make_hit(place.uri, true, place.name, prefix));
    }
    return rows;
}

std::vector<SearchHit> server_share_rows(const VirtualView& view, const ViewLabels& labels) {
    std::vector<SearchHit> rows;
    for (const ServerShare& share : view.shares)
        rows.push_back(::quillon::search::make_hit(share.uri, true, share.name, labels.on_network));
    return rows;
}

// The tag reader handed to walk_collect; a path whose tags cannot be read counts as having none.
std::vector<std::string> tags_of(const stdfs::path& path) {
    std::vector<std::string> names;
    if (auto tags = quillon_linux::read_tags(path))
        for (quillon_linux::Tag& tag : *tags) names.push_back(std::move(tag.name));
    return names;
}

std::vector<SearchHit> tagged_rows(const VirtualView& view, const RowSources& sources) {
    std::vector<SearchHit> rows = ::quillon::search::walk_collect(sources.home, view.text, tags_of);
    for (const stdfs::path& path : sources.paths) {
        std::error_code error;
        const stdfs::file_status status = stdfs::status(path, error);
        if (error || !stdfs::exists(status)) continue;
        // The search covers rows inserted by earlier rounds too, so a path repeated in the sources
        // is added once.
        const bool listed = std::ranges::any_of(rows, [&](const SearchHit& row) { return same_path(row.path, path); });
        if (listed) continue;
        // Each insertion goes to the front, so extra paths precede the walked rows in reverse
        // order: paths a, b give b, a, then the walk's rows.
        rows.insert(rows.begin(), ::quillon::search::hit_from_path(path, stdfs::is_directory(status),
                                                                   tilde_parent(path, sources.home)));
    }
    return rows;
}

}  // namespace

ViewLabels clone_view_labels(const ViewLabels& labels) {
    return labels;
}

std::vector<RecentFile> recent_files_of(std::string_view xbel) {
    std::vector<RecentFile> files;
    std::size_t at = xbel.find(kBookmarkStart);
    while (at != std::string_view::npos) {
        const std::size_t start = at + kBookmarkStart.size();
        const std::size_t next = xbel.find(kBookmarkStart, start);
        // A piece runs from just after one marker to the next marker, or to the end of the text
        // for the last bookmark. Pieces that yield no bookmark are skipped.
        const std::string_view piece =
            xbel.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        if (auto bookmark = quillon_linux::parse_recent_bookmark(piece))
            files.push_back({std::move(bookmark->path), std::move(bookmark->time)});
        at = next;
    }
    // Byte order of the ISO 8601 texts is time order; an empty text sorts last.
    std::ranges::stable_sort(files, [](const RecentFile& a, const RecentFile& b) { return a.time > b.time; });
    // Cutting must follow the sort, so that what is dropped is the oldest rather than whatever
    // stands last in the file.
    if (files.size() > kMaxRecentFiles) files.resize(kMaxRecentFiles);
    return files;
}

std::optional<SearchHit> next_recent_row(const RecentFile& file, const stdfs::path& home) {
    struct stat st {};
    if (::stat(file.path.c_str(), &st) != 0) return std::nullopt;
    return ::quillon::search::hit_from_path(file.path, S_ISDIR(st.st_mode), tilde_parent(file.path, home));
}

std::vector<SearchHit> virtual_view_rows(const VirtualView& view, const RowSources& sources) {
    using Kind = VirtualView::Kind;
    switch (view.kind) {
        case Kind::recents:
            return recent_rows(sources.home);
        case Kind::shared:
            return shared_rows(sources.labels);
        case Kind::network:
            return network_rows(sources);
        case Kind::server:
            return server_share_rows(view, sources.labels);
        case Kind::tag:
            return tagged_rows(view, sources);
        case Kind::workspace:
            // Only the rows are kept here; the missing set and the details are discarded.
            return entries_for_paths(sources.paths, sources.home).rows;
        case Kind::trash:
            // Trash gets no rows from this function and falls through to the empty result.
            break;
    }
    return {};
}

// Every path adds exactly one row and one details entry, gone or not, so the same index in both
// lists means the same item. `missing` is a set, so a repeated path appears there once.
PathEntries entries_for_paths(const std::vector<stdfs::path>& paths, const stdfs::path& home) {
    PathEntries out;
    out.rows.reserve(paths.size());
    out.details.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        PathDetails details;
        details.path = path;
        details.parent = parent_of_named(path);
        if (!details.parent.empty()) {
            details.parent_label = settings::tilde_path(details.parent, home);
            details.parent_name = lossy_utf8(last_path_name(details.parent.native()));
        }
        const std::string_view last = last_path_name(path.native());
        // A path without a last name, such as "/", is shown by its whole text so that the name is
        // not blank.
        details.name = lossy_utf8(last.empty() ? std::string_view(path.native()) : last);

        struct stat st {};
        // stat follows links; when it fails, lstat looks at the link itself. A link whose target
        // is gone therefore counts as present, with the link's own size and time.
        const bool examined = ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
        if (examined) {
            details.is_dir = S_ISDIR(st.st_mode);
            if (!details.is_dir) details.size = static_cast<std::uint64_t>(st.st_size);
            // The nanoseconds are cast to an unsigned type below, where a negative value would
            // turn into a huge one.
            if (st.st_mtim.tv_nsec >= 0)
                details.modified =
                    FileTime::from_parts(st.st_mtim.tv_sec, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
        } else {
            details.missing = true;
            out.missing.insert(path);
        }
        // The row must be built before the next line moves `details` away.
        out.rows.push_back(::quillon::search::hit_from_path(path, details.is_dir, details.parent_label));
        out.details.push_back(std::move(details));
    }
    return out;
}

}  // namespace quillon::app::browse::virtual_views
