#include "app/browse/outline/outline_tasks.h"

#include <utility>
#include <variant>

#include "app/browse/outline/outline_reads.h"
#include "app/browse/outline/outline_rows.h"
#include "app/scan/scan_tasks.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"

namespace quillon::app::browse::outline {

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `op` on the window's tab of that id.
template <typename F>
scan::TabReach with_tab(const window::WindowLink& link, std::uint64_t tab_id, F op) {
    return scan::update_tab(link, tab_id, op);
}

}  // namespace

void outline_load_folders(window::QuillonWindow& w, const std::string& relative) {
    OutlineReadRequest request;
    request.generation = begin_outline_read(w, relative);
    request.tab_id = w.tab.id;
    request.folder = w.tab.folder;
    request.relative = relative;
    request.sort = w.view_options.sort_spec();
    request.hidden = w.hidden;
    request.requested = std::chrono::steady_clock::now();
    outline_load_task(window::WindowLink(w), std::move(request)).start_on(w.self.app().foreground()).detach();
}

uikit::Task<void> outline_load_task(window::WindowLink link, OutlineReadRequest request) {
    auto job = link.app().background().spawn(
        [request] { return read_outline_folder(request.folder, request.relative, request.sort, request.hidden); });
    OutlineListing listing = co_await job;
    (void)with_tab(link, request.tab_id, [&](window::QuillonWindow& w) {
        apply_outline_listing(w, request.relative, request.generation, std::move(listing));
        if (w.platform->perf) w.platform->perf->outline_expand.push_back(milliseconds_since(request.requested));
    });
}

uikit::Task<void> outline_expand_all_task(window::WindowLink link, OutlineReadRequest request) {
    auto job = link.app().background().spawn([request] {
        return read_outline_subtree(request.folder, request.relative, request.budget, request.sort, request.hidden);
    });
    SubtreeListing subtree = co_await job;
    (void)with_tab(link, request.tab_id,
                   [&](window::QuillonWindow& w) { apply_outline_subtree(w, std::move(subtree)); });
}

uikit::Task<void> outline_watch_task(window::WindowLink link, std::uint64_t tab_id, std::string relative,
                                     std::filesystem::path full, bool poll) {
    // Each change asks for a read while the tab and the window are there.
    auto changed = [link, tab_id, relative] {
        return with_tab(link, tab_id, [&](window::QuillonWindow& w) { outline_watch_changed(w, relative); }) ==
               scan::TabReach::ran;
    };
    if (poll) {
        // Awaited by name: a frame destroyed while it waits holds no temporaries.
        auto polling = scan::poll_modified_time(link.tabs(), std::move(full), changed);
        co_await polling;
        co_return;
    }
    auto job = scan::start_folder_watch_job(link.app(), std::move(full));
    auto started = co_await job;
    // A folder that cannot be watched changes only through later reads.
    if (!started) co_return;
    fs::FolderWatch watch = std::move(*started);
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        if (std::holds_alternative<fs::WatchFailed>(*event)) continue;
        if (!changed()) co_return;
    }
}

}  // namespace quillon::app::browse::outline
