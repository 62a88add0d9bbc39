/*
 * Reads outline folders on the background executor and hands each result to the tab that asked,
 * found again by its id. A single-folder load first takes a new generation, which goes back with
 * the listing so that an outdated one can be told apart; a subtree result is applied without one.
 * A watch runs for as long as its reports reach their tab, and each report may start another load.
 */
#include "app/browse/outline/outline_tasks.h"

#include <utility>
#include <variant>

#include "app/browse/outline/outline_reads.h"
#include "app/browse/outline/outline_rows.h"
#include "app/scan/scan_tasks.h"

namespace quillon::app::browse::outline {

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `op` on the window's tab of that id.
template <typename F>
scan::TabReach with_tab(const OutlineLink& link, std::uint64_t tab_id, F op) {
    // Keeps this value when the link has no run function or when running it never reaches the
    // lambda.
    scan::TabReach reach = scan::TabReach::window_gone;
    if (!link.run) return reach;
    (void)link.run(
        [&](OutlineHost& host) { reach = scan::update_tab(host.tabs(), tab_id, [&](scan::TabHost&) { op(host); }); });
    return reach;
}

}  // namespace

void outline_load_folders(OutlineHost& host, const std::string& relative) {
    scan::TabHost& tabs = host.tabs();
    OutlineReadRequest request;
    // Taken first because the listing is applied only under the generation recorded here.
    request.generation = begin_outline_read(host, relative);
    request.tab_id = tabs.tab.id;
    request.folder = tabs.tab.folder;
    request.relative = relative;
    request.sort = tabs.view_options.sort_spec();
    request.hidden = tabs.hidden;
    request.requested = std::chrono::steady_clock::now();
    outline_load_task(host.link(), std::move(request)).start_on(tabs.self.app().foreground()).detach();
}

uikit::Task<void> outline_load_task(OutlineLink link, OutlineReadRequest request) {
    // The job works on its own copy of the request, while this frame keeps the original for the
    // hand-back.
    auto job = link.app().background().spawn(
        [request] { return read_outline_folder(request.folder, request.relative, request.sort, request.hidden); });
    OutlineListing listing = co_await job;
    (void)with_tab(link, request.tab_id, [&](OutlineHost& host) {
        apply_outline_listing(host, request.relative, request.generation, std::move(listing));
        // The time runs from the request to the end of the apply, and is recorded even when the
        // listing was dropped as outdated.
        if (startup::perf::PerfStats* perf = host.perf())
            perf->outline_expand.push_back(milliseconds_since(request.requested));
    });
}

uikit::Task<void> outline_expand_all_task(OutlineLink link, OutlineReadRequest request) {
    auto job = link.app().background().spawn([request] {
        return read_outline_subtree(request.folder, request.relative, request.budget, request.sort, request.hidden);
    });
    SubtreeListing subtree = co_await job;
    (void)with_tab(link, request.tab_id, [&](OutlineHost& host) { apply_outline_subtree(host, std::move(subtree)); });
}

uikit::Task<void> outline_watch_task(OutlineLink link, std::uint64_t tab_id, std::string relative,
                                     std::filesystem::path full, bool poll) {
    // Each change asks for a read while the tab and the window are there.
    auto changed = [link, tab_id, relative] {
        // Only an answer of ran keeps the watch going; a closed tab or window gives false and ends
        // it.
        return with_tab(link, tab_id, [&](OutlineHost& host) { outline_watch_changed(host, relative); }) ==
               scan::TabReach::ran;
    };
    if (poll) {
        // Awaited by name: a frame destroyed while it waits holds no temporaries.
        auto polling = scan::poll_modified_time(link.tabs, std::move(full), changed);
        co_await polling;
        co_return;
    }
    auto job = scan::start_folder_watch_job(link.app(), std::move(full));
    auto started = co_await job;
    // A folder that cannot be watched changes only through later reads.
    if (!started) co_return;
    // Held in this frame beside the receiver, so that the watch lives as long as the loop reads
    // its events.
    fs::FolderWatch watch = std::move(*started);
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        // A failure event names no change, so it starts no read and the loop waits for the next
        // event.
        if (std::holds_alternative<fs::WatchFailed>(*event)) continue;
        if (!changed()) co_return;
    }
}

}  // namespace quillon::app::browse::outline
