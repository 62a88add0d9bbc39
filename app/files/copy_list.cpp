#include "app/files/copy_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>
#include <utility>

#include "app/browse/search_shown.h"
#include "app/files/files_record.h"
#include "app/files/transfers.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/state_file.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "core/log.h"
#include "core/path.h"
#include "fs/path_key.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kCopyListLog = "quillon::copy_list";

std::string key_of(const stdfs::path& path) {
    return fs::path_key(path.native());
}

uikit::Task<void> check_task(uikit::App& app, uikit::WeakHandle<window::QuillonWindow> weak,
                             std::vector<stdfs::path> paths, bool prune) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([paths = std::move(paths)] { return copy_list_check_worker(paths); });
    CopyListStates states = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](window::QuillonWindow& w, WindowCx& cx) {
        if (copy_list_checked(w, std::move(states), prune)) cx.notify();
    });
}

// The pill pulses until the newest addition's timer ends.
void start_pulse(window::QuillonWindow& w, WindowCx& cx) {
    const std::uint64_t generation = ++w.files->copy_list.pulse_generation;
    w.files->copy_list.pulse = true;
    const auto length = std::chrono::milliseconds(settings::animations_off.load(std::memory_order_relaxed) ? 300 : 700);
    cx.app()
        .spawn([weak = cx.weak_handle(), generation, length](uikit::AsyncCtx acx) -> uikit::Task<void> {
            co_await acx.timer(length);
            (void)acx.update(weak, [&](window::QuillonWindow& win, WindowCx& wcx) {
                if (win.files->copy_list.pulse_generation != generation) return;
                win.files->copy_list.pulse = false;
                wcx.notify();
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
        if (::lstat(path.c_str(), &facts) == 0)
            found = S_ISDIR(facts.st_mode) ? CopyListEntryState::folder : CopyListEntryState::file;
        states[key_of(path)] = found;
    }
    return states;
}

const CopyListEntryState* entry_state(const window::QuillonWindow& w, const stdfs::path& path) {
    const auto found = w.files->copy_list.states.find(key_of(path));
    return found == w.files->copy_list.states.end() ? nullptr : &found->second;
}

void save_copy_list(window::QuillonWindow& w) {
    const std::optional<stdfs::path> state_file = w.state_path();
    if (!state_file) return;
    const auto written = settings::write_state_key(*state_file, "copy_list", copy_list_value(w.files->copy_list.items));
    if (!written) QLOG_WARN(kCopyListLog, "copy list save {}: {}", shown(*state_file), written.error().text);
}

void check_copy_list(window::QuillonWindow& w, WindowCx& cx, bool prune) {
    uikit::App& app = cx.app();
    check_task(app, cx.weak_handle(), w.files->copy_list.items, prune).start_on(app.foreground()).detach();
}

void check_copy_list(window::QuillonWindow& w, bool prune) {
    if (!w.self.is_valid()) return;
    uikit::App& app = w.self.app();
    check_task(app, w.weak_self, w.files->copy_list.items, prune).start_on(app.foreground()).detach();
}

bool copy_list_checked(window::QuillonWindow& w, CopyListStates states, bool prune) {
    bool pruned = false;
    if (prune && !w.files->copy_list.items.empty() && !states.empty()) {
        pruned = std::erase_if(w.files->copy_list.items, [&](const stdfs::path& path) {
                     const auto found = states.find(key_of(path));
                     return found != states.end() && found->second == CopyListEntryState::gone;
                 }) > 0;
        if (pruned) save_copy_list(w);
    }
    if (!pruned && states == w.files->copy_list.states) return false;
    w.files->copy_list.states = std::move(states);
    return true;
}

void add_to_copy_list(window::QuillonWindow& w, const std::vector<stdfs::path>& paths, WindowCx& cx) {
    if (paths.empty()) return;
    window::hosts::tour_note_action(w, settings::tour::TourAction::add_to_copy_list);
    const std::size_t before = w.files->copy_list.items.size();
    std::set<std::string> known;
    for (const stdfs::path& path : w.files->copy_list.items) known.insert(key_of(path));
    for (const stdfs::path& path : paths)
        if (known.insert(key_of(path)).second) w.files->copy_list.items.push_back(path);
    const std::size_t added = w.files->copy_list.items.size() - before;
    if (added == 0) {
        w.status_message = settings::copy_text(w.catalog, "copy_list", "already");
    } else {
        std::string text = settings::copy_text(w.catalog, "copy_list", "added");
        text = settings::fill_placeholder(std::move(text), "{count}", std::to_string(added));
        w.status_message =
            settings::fill_placeholder(std::move(text), "{total}", std::to_string(w.files->copy_list.items.size()));
    }
    save_copy_list(w);
    check_copy_list(w, cx);
    if (added > 0) start_pulse(w, cx);
    w.redraw();
    if (before == 0) window::mark_tip_seen(w, settings::tour::Tip::copy_list);
}

void paste_copy_list(window::QuillonWindow& w, bool move) {
    if (browse::search_active(w)) {
        show_echo_key(w, "paste_needs_folder");
        return;
    }
    std::vector<stdfs::path> sources;
    for (const stdfs::path& path : w.files->copy_list.items) {
        const CopyListEntryState* found = entry_state(w, path);
        if (!found || *found != CopyListEntryState::gone) sources.push_back(path);
    }
    if (sources.empty()) {
        w.status_message = settings::copy_text(w.catalog, "copy_list", "nothing_there");
        w.redraw();
        return;
    }
    window::hosts::tour_note_action(w, settings::tour::TourAction::paste_copy_list);
    w.files->copy_list.open = false;
    start_transfer(w, move ? TransferOp::move : TransferOp::copy, std::move(sources), w.tab.folder, {});
    w.redraw();
}

void toggle_copy_list(window::QuillonWindow& w, WindowCx& cx) {
    window::hosts::tour_note_action(w, settings::tour::TourAction::footer_action);
    if (w.files->copy_list.open) {
        w.files->copy_list.open = false;
    } else {
        w.files->copy_list.open = !w.files->copy_list.items.empty();
        if (w.files->copy_list.open) check_copy_list(w, cx);
    }
    w.redraw();
}

void toggle_copy_list_tray(window::QuillonWindow& w, WindowCx& cx) {
    w.files->copy_list.open = !w.files->copy_list.open;
    if (w.files->copy_list.open) check_copy_list(w, cx);
    w.redraw();
}

void remove_from_copy_list(window::QuillonWindow& w, const stdfs::path& path) {
    std::erase_if(w.files->copy_list.items, [&](const stdfs::path& entry) { return same_path(entry, path); });
    if (w.files->copy_list.items.empty()) w.files->copy_list.open = false;
    save_copy_list(w);
    w.redraw();
}

void clear_copy_list(window::QuillonWindow& w) {
    w.files->copy_list.items.clear();
    w.files->copy_list.open = false;
    w.status_message = settings::copy_text(w.catalog, "copy_list", "cleared");
    save_copy_list(w);
    w.redraw();
}

}  // namespace quillon::app::files
