#include "app/places/shared_tags.h"

#include <string>

#include "app/places/places_record.h"
#include "app/window/state.h"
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

Instant now_of(const window::QuillonWindow& w) {
    if (w.places->shares.clock) return w.places->shares.clock();
    return w.self.is_valid() ? w.self.app().now() : std::chrono::steady_clock::now();
}

// Exactly a minute old is still fresh; a clock that reads earlier than the stamp counts
// as fresh too.
bool listing_is_stale(const ShareState& shares, Instant now) {
    if (!shares.checked_at) return true;
    if (now < *shares.checked_at) return false;
    return now - *shares.checked_at > kShareListingAge;
}

bool in_cloud_drive(const window::QuillonWindow& w, const stdfs::path& folder) {
    for (const char* cloud : {"Library/Mobile Documents", "Library/CloudStorage/iCloud Drive"})
        if (path_below(folder.native(), (w.home / cloud).native())) return true;
    return false;
}

}  // namespace

void request_shared_state(window::QuillonWindow& w, std::span<const stdfs::path> folders) {
    if (!w.self.is_valid()) return;
    ShareState& shares = w.places->shares;
    if (!shares.loading && listing_is_stale(shares, now_of(w))) {
        shares.loading = true;
        refresh_usershares(window::WindowLink(w)).start_on(w.self.app().foreground()).detach();
    }

    if (!in_cloud_drive(w, w.tab.folder)) return;
    std::vector<stdfs::path> batch;
    for (const stdfs::path& folder : folders) {
        stdfs::path key = key_of(folder);
        if (shares.cloud_sharing.contains(key) || !shares.cloud_pending.insert(key).second) continue;
        batch.push_back(std::move(key));
    }
    if (!batch.empty())
        check_cloud_sharing(window::WindowLink(w), std::move(batch)).start_on(w.self.app().foreground()).detach();
}

uikit::Task<void> refresh_usershares(window::WindowLink link) {
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn([] {
        std::vector<stdfs::path> paths;
        for (std::string& path : quillon_linux::list_usershares()) paths.emplace_back(std::move(path));
        return paths;
    });
    std::vector<stdfs::path> paths = co_await job;
    link.with([&](window::QuillonWindow& w) { apply_usershares(w, paths); });
}

void apply_usershares(window::QuillonWindow& w, const std::vector<stdfs::path>& paths) {
    ShareState& shares = w.places->shares;
    std::set<stdfs::path> listed;
    for (const stdfs::path& path : paths) listed.insert(key_of(path));
    shares.checked_at = now_of(w);
    shares.loading = false;
    if (listed == shares.shared_folders) return;
    shares.shared_folders = std::move(listed);
    w.redraw();
}

uikit::Task<void> check_cloud_sharing(window::WindowLink link, std::vector<stdfs::path> batch) {
    auto job = link.app().background().spawn(
        [batch = std::move(batch)]() mutable { return cloud_sharing_flags(std::move(batch)); });
    auto flags = co_await job;
    link.with([&](window::QuillonWindow& w) { apply_cloud_sharing(w, std::move(flags)); });
}

std::vector<std::pair<stdfs::path, bool>> cloud_sharing_flags(std::vector<stdfs::path> batch) {
    std::vector<std::pair<stdfs::path, bool>> flags;
    flags.reserve(batch.size());
    for (stdfs::path& folder : batch) flags.emplace_back(std::move(folder), false);
    return flags;
}

void apply_cloud_sharing(window::QuillonWindow& w, std::vector<std::pair<stdfs::path, bool>> flags) {
    ShareState& shares = w.places->shares;
    bool shared = false;
    for (auto& [folder, flag] : flags) {
        stdfs::path key = key_of(folder);
        shares.cloud_pending.erase(key);
        shares.cloud_sharing.insert_or_assign(std::move(key), flag);
        shared = shared || flag;
    }
    if (shared) w.redraw();
}

}  // namespace quillon::app::places
