#include "app/places/cloud_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "app/window/state.h"
#include "core/ascii.h"
#include "core/path.h"
#include "uikit/app.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

std::mutex& marker_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const stdfs::path&)>& marker_cell() {
    static std::function<bool(const stdfs::path&)> marker;
    return marker;
}

uikit::Task<void> cloud_guard_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                   std::vector<stdfs::path> items, window::CloudCommand command) {
    auto check = acx.background().spawn([copy = items] { return cloud_only_items(copy); });
    std::vector<stdfs::path> cloud = co_await check;
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        if (cloud.empty()) {
            command(w, cx, std::move(items));
            cx.notify();
            return;
        }
        window::CloudOnly question;
        question.outcome->paths = std::move(items);
        question.outcome->cloud_items = std::move(cloud);
        question.outcome->command = std::move(command);
        *w.modal = std::move(question);
        cx.notify();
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
        std::lock_guard lock(marker_mutex());
        marker = marker_cell();
    }
    std::vector<stdfs::path> out;
    for (const stdfs::path& item : items) {
        struct stat st {};
        if (::lstat(item.c_str(), &st) != 0) continue;
        // Linux keeps no mark of contents held elsewhere.
        if (marker && marker(item)) out.push_back(item);
    }
    return out;
}

void guard_cloud_items(QuillonWindow&, WindowCx& cx, std::vector<stdfs::path> items, window::CloudCommand command) {
    cx.spawn([items = std::move(items), command = std::move(command)](uikit::WeakHandle<QuillonWindow> weak,
                                                                      uikit::AsyncCtx acx) {
          return cloud_guard_task(std::move(weak), acx, items, command);
      }).detach();
}

void collect_action_paths(QuillonWindow& w, WindowCx& cx, std::unique_ptr<window::CloudGuardOutcome> outcome,
                          bool download) {
    if (!outcome) return;
    std::vector<stdfs::path> kept;
    for (stdfs::path& item : outcome->paths) {
        const bool cloud = std::any_of(outcome->cloud_items.begin(), outcome->cloud_items.end(),
                                       [&](const stdfs::path& only) { return same_path(only, item); });
        if (download || !cloud) kept.push_back(std::move(item));
    }
    if (!kept.empty() && outcome->command) {
        window::CloudCommand command = std::exchange(outcome->command, nullptr);
        command(w, cx, std::move(kept));
    }
    cx.notify();
}

namespace testing {
void set_cloud_only_marker(std::function<bool(const stdfs::path&)> marker) {
    std::lock_guard lock(marker_mutex());
    marker_cell() = std::move(marker);
}
}  // namespace testing

}  // namespace quillon::app::places
