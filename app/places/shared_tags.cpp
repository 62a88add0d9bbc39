/*
 * Fills the share record that is_network_share and is_cloud_shared read. request_shared_state
 * starts up to two detached tasks; each gathers its answers on the background executor and hands
 * them through PlacesLink::update to an apply function, which changes the record and notifies. The
 * loading flag and cloud_pending are set before a task starts and cleared when its answer is
 * applied, so repeated calls while rows are prepared do not start the same work twice.
 */
#include "app/places/shared_tags.h"

#include <string>

#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "core/path.h"
#include "fs/path_key.h"
#include "linux/system.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;
using Instant = std::chrono::steady_clock::time_point;

stdfs::path key_of(const stdfs::path& path) {
    return stdfs::path(fs::path_key(path.native()));
}

// The record's own clock comes first. apply_usershares stamps from that clock too when it is set,
// since an age means something only between readings of one clock.
Instant now_of(PlacesHost& host) {
    if (host.record().shares.clock) return host.record().shares.clock();
    return host.tabs().self.is_valid() ? host.app().now() : std::chrono::steady_clock::now();
}

// Exactly a minute old is still fresh; a clock that reads earlier than the stamp counts
// as fresh too.
bool listing_is_stale(const ShareState& shares, Instant now) {
    if (!shares.checked_at) return true;
    if (now < *shares.checked_at) return false;
    return now - *shares.checked_at > kShareListingAge;
}

bool in_cloud_drive(PlacesHost& host, const stdfs::path& folder) {
    for (const char* cloud : {"Library/Mobile Documents", "Library/CloudStorage/iCloud Drive"})
        if (path_below(folder.native(), (host.tabs().home / cloud).native())) return true;
    return false;
}

}  // namespace

void request_shared_state(PlacesHost& host, std::span<const stdfs::path> folders) {
    if (!host.tabs().self.is_valid()) return;
    ShareState& shares = host.record().shares;
    if (!shares.loading && listing_is_stale(shares, now_of(host))) {
        shares.loading = true;
        refresh_usershares(host.link()).start_on(host.app().foreground()).detach();
    }

    // The active tab's folder decides for the whole batch; the rows' paths are not tested one by
    // one.
    if (!in_cloud_drive(host, host.tab().folder)) return;
    std::vector<stdfs::path> batch;
    for (const stdfs::path& folder : folders) {
        stdfs::path key = key_of(folder);
        // The insert is both test and reservation: it fails for a key already pending, so a folder
        // passed twice, or again while its check runs, enters one batch only.
        if (shares.cloud_sharing.contains(key) || !shares.cloud_pending.insert(key).second) continue;
        batch.push_back(std::move(key));
    }
    if (!batch.empty()) check_cloud_sharing(host.link(), std::move(batch)).start_on(host.app().foreground()).detach();
}

uikit::Task<void> refresh_usershares(PlacesLink link) {
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn([] {
        std::vector<stdfs::path> paths;
        for (std::string& path : quillon_linux::list_usershares()) paths.emplace_back(std::move(path));
        return paths;
    });
    std::vector<stdfs::path> paths = co_await job;
    link.update([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { apply_usershares(record, cx, paths); });
}

void apply_usershares(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, const std::vector<stdfs::path>& paths) {
    ShareState& shares = record.shares;
    std::set<stdfs::path> listed;
    for (const stdfs::path& path : paths) listed.insert(key_of(path));
    // Stamped when the listing is applied, not when it started, and before the early return below:
    // an unchanged listing must also renew the stamp and clear loading, or no further listing
    // would start.
    shares.checked_at = shares.clock ? shares.clock() : cx.app().now();
    shares.loading = false;
    if (listed == shares.shared_folders) return;
    shares.shared_folders = std::move(listed);
    cx.notify();
}

uikit::Task<void> check_cloud_sharing(PlacesLink link, std::vector<stdfs::path> batch) {
    auto job = link.app().background().spawn(
        [batch = std::move(batch)]() mutable { return cloud_sharing_flags(std::move(batch)); });
    auto flags = co_await job;
    link.update(
        [&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { apply_cloud_sharing(record, cx, std::move(flags)); });
}

std::vector<std::pair<stdfs::path, bool>> cloud_sharing_flags(std::vector<stdfs::path> batch) {
    std::vector<std::pair<stdfs::path, bool>> flags;
    flags.reserve(batch.size());
    for (stdfs::path& folder : batch) flags.emplace_back(std::move(folder), false);
    return flags;
}

void apply_cloud_sharing(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx,
                         std::vector<std::pair<stdfs::path, bool>> flags) {
    ShareState& shares = record.shares;
    bool shared = false;
    for (auto& [folder, flag] : flags) {
        stdfs::path key = key_of(folder);
        shares.cloud_pending.erase(key);
        // A false answer is stored as well, which keeps the folder from being asked again. The key
        // is moved here, so the pending entry has to be erased first.
        shares.cloud_sharing.insert_or_assign(std::move(key), flag);
        shared = shared || flag;
    }
    // Folders without an answer already read as not shared, so a batch of false flags changes
    // nothing on screen.
    if (shared) cx.notify();
}

}  // namespace quillon::app::places
