/*
 * Answers three git questions without blocking the main thread, each along the same path: a
 * function holding the PlacesHost starts a detached task, the task awaits a background job, and
 * link.update hands the result to an apply function that writes the record. The jobs work on their
 * own paths and see neither host nor record. Task parameters are taken by value, so they outlive
 * the call that started the task.
 */
#include "app/places/git_status.h"

#include <algorithm>

#include "app/places/places_host.h"
#include "app/places/places_record.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;

bool shows_folder_on_disk(PlacesHost& host, std::uint64_t tab_id) {
    return host.shown_view(tab_id) == nullptr;
}

}  // namespace

void refresh_git_status(PlacesHost& host) {
    if (host.settings().git_status && shows_folder_on_disk(host, host.tab().id)) {
        // The number grows before the read starts, so a read already under way stops matching:
        // with reads 4 and 5 started, the result of 4 is dropped in apply_git_status even when it
        // lands last.
        const std::uint64_t generation = ++host.record().git.generation;
        if (host.tabs().self.is_valid())
            git_status_task(host.link(), host.tab().folder, generation).start_on(host.app().foreground()).detach();
        return;
    }
    if (host.record().git.state == GitState{}) return;
    host.record().git.state = GitState{};
    host.redraw();
}

uikit::Task<void> git_status_task(PlacesLink link, stdfs::path folder, std::uint64_t generation) {
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn([folder = std::move(folder)] { return read_git_status(folder); });
    GitState state = co_await job;
    link.update([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        apply_git_status(record, cx, generation, std::move(state));
    });
}

void apply_git_status(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, std::uint64_t generation, GitState state) {
    if (generation != record.git.generation || state == record.git.state) return;
    record.git.state = std::move(state);
    cx.notify();
}

void start_repository_markers(PlacesHost& host, std::vector<stdfs::path> folders) {
    if (folders.empty() || !host.tabs().self.is_valid()) return;
    repository_marker_task(host.link(), std::move(folders)).start_on(host.app().foreground()).detach();
}

uikit::Task<void> repository_marker_task(PlacesLink link, std::vector<stdfs::path> folders) {
    auto job =
        link.app().background().spawn([folders = std::move(folders)] { return check_repository_folders(folders); });
    auto answers = co_await job;
    link.update([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        apply_repository_markers(record, cx, std::move(answers));
    });
}

void apply_repository_markers(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx,
                              std::vector<std::pair<stdfs::path, bool>> answers) {
    bool found = false;
    // The loop goes on after a hit because each answer has to be stored; only the redraw depends
    // on `found`.
    for (auto& [path, is_repository] : answers) {
        found = found || is_repository;
        record.git.repository_folders.insert_or_assign(std::move(path), is_repository);
    }
    if (found) cx.notify();
}

bool request_git_pill(PlacesHost& host, std::uint64_t tab_id) {
    if (!host.settings().git_status) return false;
    if (tab_id == host.tab().id) return shows_folder_on_disk(host, tab_id) && host.record().git.state.root.has_value();
    const auto tab = std::ranges::find(host.tabs().other_tabs, tab_id, &scan::TabState::id);
    if (tab == host.tabs().other_tabs.end() || !shows_folder_on_disk(host, tab_id)) return false;
    // The entry goes in as false before the check starts, so a repeated request while the check
    // runs gets this placeholder instead of starting a second check.
    const auto [cached, inserted] = host.record().git.pill_cache.try_emplace(tab->folder, false);
    if (!inserted) return cached->second;
    if (host.tabs().self.is_valid()) git_pill_task(host.link(), tab->folder).start_on(host.app().foreground()).detach();
    return false;
}

uikit::Task<void> git_pill_task(PlacesLink link, stdfs::path folder) {
    // The path is copied here, where git_status_task moves it, because it is needed after the
    // await as the cache key.
    auto job = link.app().background().spawn([folder] { return is_in_repository(folder); });
    const bool inside = co_await job;
    link.update(
        [&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { apply_git_pill_result(record, cx, folder, inside); });
}

void apply_git_pill_result(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, const stdfs::path& folder, bool inside) {
    record.git.pill_cache.insert_or_assign(folder, inside);
    // A negative answer equals the placeholder request_git_pill already returned, so there is
    // nothing new to draw.
    if (inside) cx.notify();
}

}  // namespace quillon::app::places
