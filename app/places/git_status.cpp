#include "app/places/git_status.h"

#include <algorithm>

#include "app/places/places_record.h"
#include "app/window/state.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;

bool shows_folder_on_disk(const window::QuillonWindow& w, std::uint64_t tab_id) {
    return w.places->effects.shown_view(w, tab_id) == nullptr;
}

}  // namespace

void refresh_git_status(window::QuillonWindow& w) {
    if (w.settings.git_status && shows_folder_on_disk(w, w.tab.id)) {
        const std::uint64_t generation = ++w.places->git.generation;
        if (w.self.is_valid())
            git_status_task(window::WindowLink(w), w.tab.folder, generation)
                .start_on(w.self.app().foreground())
                .detach();
        return;
    }
    if (w.places->git.state == GitState{}) return;
    w.places->git.state = GitState{};
    w.redraw();
}

uikit::Task<void> git_status_task(window::WindowLink link, stdfs::path folder, std::uint64_t generation) {
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn([folder = std::move(folder)] { return read_git_status(folder); });
    GitState state = co_await job;
    link.with([&](window::QuillonWindow& w) { apply_git_status(w, generation, std::move(state)); });
}

void apply_git_status(window::QuillonWindow& w, std::uint64_t generation, GitState state) {
    if (generation != w.places->git.generation || state == w.places->git.state) return;
    w.places->git.state = std::move(state);
    w.redraw();
}

void start_repository_markers(window::QuillonWindow& w, std::vector<stdfs::path> folders) {
    if (folders.empty() || !w.self.is_valid()) return;
    repository_marker_task(window::WindowLink(w), std::move(folders)).start_on(w.self.app().foreground()).detach();
}

uikit::Task<void> repository_marker_task(window::WindowLink link, std::vector<stdfs::path> folders) {
    auto job =
        link.app().background().spawn([folders = std::move(folders)] { return check_repository_folders(folders); });
    auto answers = co_await job;
    link.with([&](window::QuillonWindow& w) { apply_repository_markers(w, std::move(answers)); });
}

void apply_repository_markers(window::QuillonWindow& w, std::vector<std::pair<stdfs::path, bool>> answers) {
    bool found = false;
    for (auto& [path, is_repository] : answers) {
        found = found || is_repository;
        w.places->git.repository_folders.insert_or_assign(std::move(path), is_repository);
    }
    if (found) w.redraw();
}

bool request_git_pill(window::QuillonWindow& w, std::uint64_t tab_id) {
    if (!w.settings.git_status) return false;
    if (tab_id == w.tab.id) return shows_folder_on_disk(w, tab_id) && w.places->git.state.root.has_value();
    const auto tab = std::ranges::find(w.other_tabs, tab_id, &scan::TabState::id);
    if (tab == w.other_tabs.end() || !shows_folder_on_disk(w, tab_id)) return false;
    const auto [cached, inserted] = w.places->git.pill_cache.try_emplace(tab->folder, false);
    if (!inserted) return cached->second;
    if (w.self.is_valid())
        git_pill_task(window::WindowLink(w), tab->folder).start_on(w.self.app().foreground()).detach();
    return false;
}

uikit::Task<void> git_pill_task(window::WindowLink link, stdfs::path folder) {
    auto job = link.app().background().spawn([folder] { return is_in_repository(folder); });
    const bool inside = co_await job;
    link.with([&](window::QuillonWindow& w) { apply_git_pill_result(w, folder, inside); });
}

void apply_git_pill_result(window::QuillonWindow& w, const stdfs::path& folder, bool inside) {
    w.places->git.pill_cache.insert_or_assign(folder, inside);
    if (inside) w.redraw();
}

}  // namespace quillon::app::places
