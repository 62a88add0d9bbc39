/*
 * Holds back a command on files until it is known which of them have their contents only in the
 * cloud. guard_cloud_items parks the command in the record under a new number and starts a
 * background check, whose result is emitted as an event with that number. cloud_items_checked
 * takes the command out by the number and runs it if no cloud items were found, else hands it to a
 * dialog. collect_action_paths then runs a held command on the paths that the answer leaves.
 */
#include "app/places/cloud_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "app/places/places_events.h"
#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "core/ascii.h"
#include "core/path.h"
#include "uikit/app.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

std::mutex& marker_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const stdfs::path&)>& marker_cell() {
    static std::function<bool(const stdfs::path&)> marker;
    return marker;
}

uikit::Task<void> cloud_guard_task(uikit::App& app, PlacesLink link, std::uint64_t guard,
                                   std::vector<stdfs::path> items) {
    auto check = app.background().spawn([items = std::move(items)] { return cloud_only_items(items); });
    std::vector<stdfs::path> cloud = co_await check;
    (void)link.update([&](PlacesRecord&, uikit::Ctx<PlacesRecord>& cx) {
        // Emitted even when the list is empty, because the command stays parked until an answer
        // with its number arrives.
        cx.emit(PlacesEvent{places_event::CloudItemsChecked{guard, std::move(cloud)}});
    });
}

}  // namespace

std::optional<CloudService> is_cloud_synced_path(const storage::ConnectedStorage& entry) {
    const std::string text = ascii_lower(entry.name + "/" + shown(entry.path));
    const auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
    if (has("com~apple~clouddocs") || has("icloud")) return CloudService::ICloud;
    if (has("googledrive") || has("google-drive")) return CloudService::GoogleDrive;
    if (has("dropbox")) return CloudService::Dropbox;
    if (has("onedrive")) return CloudService::OneDrive;
    // Plain "box" would also match names such as inbox or toolbox, so the text must hold "box-" or
    // the entry be named exactly Box.
    if (has("box-") || entry.name == "Box") return CloudService::Box;
    return std::nullopt;
}

std::string_view cloud_service_icon(std::optional<CloudService> service) {
    if (!service) return "hard-drive";
    switch (*service) {
        case CloudService::GoogleDrive:
            return "googledrive-logo";
        case CloudService::Dropbox:
            return "dropbox-logo";
        case CloudService::OneDrive:
            return "onedrive-logo";
        case CloudService::ICloud:
            return "icloud-logo";
        case CloudService::Box:
            return "box-logo";
    }
    return "hard-drive";
}

std::vector<stdfs::path> cloud_only_items(const std::vector<stdfs::path>& items) {
    std::function<bool(const stdfs::path&)> marker;
    {
        // The marker is copied under the lock and called after its release, so a slow marker does
        // not block set_cloud_only_marker.
        std::lock_guard lock(marker_mutex());
        marker = marker_cell();
    }
    std::vector<stdfs::path> out;
    for (const stdfs::path& item : items) {
        struct stat st {};
        // lstat does not follow links, so a dangling link still counts as present; an item it
        // cannot stat is left out.
        if (::lstat(item.c_str(), &st) != 0) continue;
        // Linux keeps no mark of contents held elsewhere.
        if (marker && marker(item)) out.push_back(item);
    }
    return out;
}

void guard_cloud_items(PlacesHost& host, std::vector<stdfs::path> items, CloudCommand command) {
    uikit::App& app = host.app();
    PlacesRecord& record = host.record();
    const std::uint64_t guard = ++record.last_cloud_guard;
    // Parked before the task starts, so that the result finds its entry; items is copied here
    // because the next line moves it away.
    record.cloud_guards.insert_or_assign(guard, CloudGuardOutcome{items, {}, std::move(command)});
    cloud_guard_task(app, host.link(), guard, std::move(items)).start_on(app.foreground()).detach();
}

void cloud_items_checked(PlacesHost& host, std::uint64_t guard, std::vector<stdfs::path> cloud) {
    std::map<std::uint64_t, CloudGuardOutcome>& guards = host.record().cloud_guards;
    const auto found = guards.find(guard);
    if (found == guards.end()) return;
    // Moved out and erased before the command runs: a second result with this number finds
    // nothing, and the command may add guards to the map.
    CloudGuardOutcome waiting = std::move(found->second);
    guards.erase(found);
    if (cloud.empty()) {
        waiting.command(host, std::move(waiting.paths));
        host.notify();
        return;
    }
    CloudOnly question;
    question.outcome->paths = std::move(waiting.paths);
    question.outcome->cloud_items = std::move(cloud);
    question.outcome->command = std::move(waiting.command);
    host.show_dialog(std::move(question));
    host.notify();
}

void collect_action_paths(PlacesHost& host, std::unique_ptr<CloudGuardOutcome> outcome, bool download) {
    if (!outcome) return;
    std::vector<stdfs::path> kept;
    // Of a, b and c with b in the cloud, download keeps all three, and without it a and c remain.
    // If nothing remains, the command does not run.
    for (stdfs::path& item : outcome->paths) {
        const bool cloud = std::any_of(outcome->cloud_items.begin(), outcome->cloud_items.end(),
                                       [&](const stdfs::path& only) { return same_path(only, item); });
        if (download || !cloud) kept.push_back(std::move(item));
    }
    if (!kept.empty() && outcome->command) {
        CloudCommand command = std::exchange(outcome->command, nullptr);
        command(host, std::move(kept));
    }
    host.notify();
}

namespace testing {
// An empty function makes cloud_only_items report nothing; a check that has already copied the old
// marker finishes with it.
void set_cloud_only_marker(std::function<bool(const stdfs::path&)> marker) {
    std::lock_guard lock(marker_mutex());
    marker_cell() = std::move(marker);
}
}  // namespace testing

}  // namespace quillon::app::places
