/*
 * Keeps the copy list: paths gathered from any folder, saved in the state file, to be copied or
 * moved into the current folder later. The functions change the list in the host's record, save
 * it, and ask for a redraw. What is on disk is looked up in the background: check_copy_list sends
 * a copy of the paths to a worker, whose answer returns as a CopyListChecked event carrying what
 * copy_list_checked needs. Until then an entry's state is simply unknown, which the code treats
 * differently from gone.
 */
#include "app/files/copy_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/transfers.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/state_file.h"
#include "app/settings/tour/tour.h"
#include "core/log.h"
#include "core/path.h"
#include "fs/path_key.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kCopyListLog = "quillon::copy_list";

// The one key for the states map and for finding duplicates. Whatever writes or looks up a state
// must go through it, or entries will not be found.
std::string key_of(const stdfs::path& path) {
    return fs::path_key(path.native());
}

// Link and paths are taken by value because the task outlives the call that starts it. The prune
// wish rides along and comes back with the result.
uikit::Task<void> check_task(FilesLink link, std::vector<stdfs::path> paths, bool prune) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = link.app().background().spawn([paths = std::move(paths)] { return copy_list_check_worker(paths); });
    CopyListStates states = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::CopyListChecked{std::move(states), prune}});
}

// The pill pulses until the newest addition's timer ends.
void start_pulse(FilesHost& host) {
    // Each addition takes a new number, and a timer that finds a newer one does nothing. With
    // additions at 0 and 400 ms and a length of 700, the first timer fires at 700 and is ignored,
    // and the pulse ends at 1100.
    const std::uint64_t generation = ++host.record().copy_list.pulse_generation;
    host.record().copy_list.pulse = true;
    const auto length = std::chrono::milliseconds(settings::animations_off.load(std::memory_order_relaxed) ? 300 : 700);
    host.app()
        .spawn([link = host.link(), generation, length](uikit::AsyncCtx acx) -> uikit::Task<void> {
            co_await acx.timer(length);
            (void)link.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
                if (record.copy_list.pulse_generation != generation) return;
                record.copy_list.pulse = false;
                cx.notify();
            });
        })
        .detach();
}

}  // namespace

std::vector<stdfs::path> read_copy_list(const fs::TomlValue* value) {
    std::vector<stdfs::path> paths;
    for (const std::string& text : settings::string_elements(value)) {
        // A text that only looks like a URI stays the text it is.
        std::optional<stdfs::path> path = settings::path_from_state_text(text);
        paths.push_back(path ? std::move(*path) : stdfs::path(text));
    }
    return paths;
}

// Writes paths in the form that path_from_state_text reads back in read_copy_list, so the two must
// change together.
fs::TomlValue copy_list_value(const std::vector<stdfs::path>& paths) {
    fs::TomlArray array;
    array.reserve(paths.size());
    for (const stdfs::path& path : paths) array.emplace_back(settings::path_to_state_text(path));
    return fs::TomlValue(std::move(array));
}

CopyListStates copy_list_check_worker(const std::vector<stdfs::path>& paths) {
    CopyListStates states;
    for (const stdfs::path& path : paths) {
        struct stat facts {};
        CopyListEntryState found = CopyListEntryState::gone;
        // lstat looks at the entry itself and does not follow a link, so a link to a folder counts
        // as a file and a link with a missing target is still there. Any failure of the call
        // leaves the entry as gone.
        if (::lstat(path.c_str(), &facts) == 0)
            found = S_ISDIR(facts.st_mode) ? CopyListEntryState::folder : CopyListEntryState::file;
        states[key_of(path)] = found;
    }
    return states;
}

// Null means that no check has covered the path yet. The pointer leads into the states map, so it
// must not be kept past copy_list_checked, which replaces the map.
const CopyListEntryState* entry_state(FilesHost& host, const stdfs::path& path) {
    const auto found = host.record().copy_list.states.find(key_of(path));
    return found == host.record().copy_list.states.end() ? nullptr : &found->second;
}

void save_copy_list(FilesHost& host) {
    const std::optional<stdfs::path> state_file = host.state_file();
    if (!state_file) return;
    const auto written =
        settings::write_state_key(*state_file, "copy_list", copy_list_value(host.record().copy_list.items));
    // A failed save is logged and the list in memory stays as it is; the next change tries again
    // with the whole list.
    if (!written) QLOG_WARN(kCopyListLog, "copy list save {}: {}", shown(*state_file), written.error().text);
}

void check_copy_list(FilesHost& host, bool prune) {
    FilesLink link = host.link();
    if (!link.is_valid()) return;
    // Fetched before the link is moved into the task, after which the link can't be asked for it.
    uikit::App& app = link.app();
    check_task(std::move(link), host.record().copy_list.items, prune).start_on(app.foreground()).detach();
}

// Answers whether the record changed, so an unchanged check can pass without a redraw.
bool copy_list_checked(FilesHost& host, CopyListStates states, bool prune) {
    bool pruned = false;
    if (prune && !host.record().copy_list.items.empty() && !states.empty()) {
        pruned = std::erase_if(host.record().copy_list.items, [&](const stdfs::path& path) {
                     // An entry missing from the states was added after this check began. It is
                     // kept, since nothing is known about it yet.
                     const auto found = states.find(key_of(path));
                     return found != states.end() && found->second == CopyListEntryState::gone;
                 }) > 0;
        if (pruned) save_copy_list(host);
    }
    if (!pruned && states == host.record().copy_list.states) return false;
    host.record().copy_list.states = std::move(states);
    return true;
}

void add_to_copy_list(FilesHost& host, const std::vector<stdfs::path>& paths) {
    if (paths.empty()) return;
    host.note_tour_action(settings::tour::TourAction::add_to_copy_list);
    const std::size_t before = host.record().copy_list.items.size();
    // Holds the new keys as well as the old, so repeats within one call are skipped too: with A in
    // the list, adding A, B and B gives 1 added and a total of 2.
    std::set<std::string> known;
    for (const stdfs::path& path : host.record().copy_list.items) known.insert(key_of(path));
    for (const stdfs::path& path : paths)
        if (known.insert(key_of(path)).second) host.record().copy_list.items.push_back(path);
    const std::size_t added = host.record().copy_list.items.size() - before;
    if (added == 0) {
        host.echo(settings::copy_text(host.catalog(), "copy_list", "already"));
    } else {
        std::string text = settings::copy_text(host.catalog(), "copy_list", "added");
        text = settings::fill_placeholder(std::move(text), "{count}", std::to_string(added));
        host.echo(settings::fill_placeholder(std::move(text), "{total}",
                                             std::to_string(host.record().copy_list.items.size())));
    }
    save_copy_list(host);
    check_copy_list(host);
    if (added > 0) start_pulse(host);
    host.redraw();
    // Uses the size from before the call: the tip counts as seen once something goes into an empty
    // list.
    if (before == 0) host.mark_tip_seen(settings::tour::Tip::copy_list);
}

void paste_copy_list(FilesHost& host, bool move) {
    if (host.search_active()) {
        show_echo_key(host, "paste_needs_folder");
        return;
    }
    std::vector<stdfs::path> sources;
    for (const stdfs::path& path : host.record().copy_list.items) {
        const CopyListEntryState* found = entry_state(host, path);
        // Just the entries known to be gone are left out. An unchecked one goes along, so a paste
        // need not wait for the check.
        if (!found || *found != CopyListEntryState::gone) sources.push_back(path);
    }
    if (sources.empty()) {
        host.echo(settings::copy_text(host.catalog(), "copy_list", "nothing_there"));
        host.redraw();
        return;
    }
    host.note_tour_action(settings::tour::TourAction::paste_copy_list);
    // Closes the tray but leaves the entries, so the same list can be pasted into another folder.
    host.record().copy_list.open = false;
    start_transfer(host, move ? TransferOp::move : TransferOp::copy, std::move(sources), host.tab().folder, {});
    host.redraw();
}

void toggle_copy_list(FilesHost& host) {
    host.note_tour_action(settings::tour::TourAction::footer_action);
    if (host.record().copy_list.open) {
        host.record().copy_list.open = false;
    } else {
        // The footer action does not open an empty list, whereas toggle_copy_list_tray opens it
        // regardless. Both check the disk on opening, as files may have changed since the last
        // look.
        host.record().copy_list.open = !host.record().copy_list.items.empty();
        if (host.record().copy_list.open) check_copy_list(host);
    }
    host.redraw();
}

void toggle_copy_list_tray(FilesHost& host) {
    host.record().copy_list.open = !host.record().copy_list.open;
    if (host.record().copy_list.open) check_copy_list(host);
    host.redraw();
}

void remove_from_copy_list(FilesHost& host, const stdfs::path& path) {
    std::erase_if(host.record().copy_list.items, [&](const stdfs::path& entry) { return same_path(entry, path); });
    // Removing the last entry closes the tray as well.
    if (host.record().copy_list.items.empty()) host.record().copy_list.open = false;
    save_copy_list(host);
    host.redraw();
}

void clear_copy_list(FilesHost& host) {
    host.record().copy_list.items.clear();
    host.record().copy_list.open = false;
    host.echo(settings::copy_text(host.catalog(), "copy_list", "cleared"));
    // Saves the empty list, so the old entries don't return from the state file.
    save_copy_list(host);
    host.redraw();
}

}  // namespace quillon::app::files
