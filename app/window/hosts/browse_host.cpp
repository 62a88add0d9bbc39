#include "app/window/hosts/browse_host.h"

#include <memory>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/search_shown.h"
#include "app/desktop/desktop_record.h"
#include "app/places/git_status.h"
#include "app/places/places_record.h"
#include "app/places/shared_tags.h"
#include "app/places/tags.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/modal.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/panes/view_ops.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "app/window/window_link.h"

namespace quillon::app::window::hosts {

browse::BrowseRecord& WindowBrowseHost::record() {
    return *w_.browse;
}

scan::TabHost& WindowBrowseHost::tabs() {
    return w_;
}

std::vector<browse::Pane>& WindowBrowseHost::panes() {
    return w_.panes;
}

std::size_t& WindowBrowseHost::focused_pane() {
    return w_.focused_pane;
}

settings::ViewMode WindowBrowseHost::view_mode() {
    return w_.view_mode;
}

const settings::CopyCatalog& WindowBrowseHost::catalog() {
    return w_.catalog;
}

const settings::Settings& WindowBrowseHost::settings() {
    return w_.settings;
}

browse::BrowseLink WindowBrowseHost::link() {
    return browse_link(WindowLink(w_));
}

uikit::App& WindowBrowseHost::app() {
    return w_.self.app();
}

startup::perf::PerfStats* WindowBrowseHost::perf() {
    return w_.platform->perf ? &*w_.platform->perf : nullptr;
}

void WindowBrowseHost::keep_folder_sizes_setting(bool enabled) {
    w_.settings.folder_sizes = enabled;
}

void WindowBrowseHost::request_shared_marks(std::span<const std::filesystem::path> folders) {
    places::request_shared_state(places_host(w_).ref(), folders);
}

void WindowBrowseHost::request_repository_marks(std::vector<std::filesystem::path> folders) {
    std::vector<std::filesystem::path> unchecked;
    for (std::filesystem::path& folder : folders)
        if (w_.places->git.repository_folders.try_emplace(folder, false).second) unchecked.push_back(std::move(folder));
    places::start_repository_markers(places_host(w_).ref(), std::move(unchecked));
}

void WindowBrowseHost::load_tags(std::vector<std::filesystem::path> paths) {
    places::load_tags(places_host(w_).ref(), std::move(paths));
}

bool WindowBrowseHost::quick_view_open() {
    return panes::quick_view_open(w_);
}

void WindowBrowseHost::close_quick_view() {
    panes::close_quick_view(w_);
}

bool WindowBrowseHost::search_shown() {
    return browse::search_active(w_);
}

std::vector<std::filesystem::path> WindowBrowseHost::selected_paths() {
    return panes::selected_paths(w_);
}

void WindowBrowseHost::clear_crumb_hover() {
    w_.chrome->footer.crumb_hover.reset();
}

// ---- tabs: what the tabs and panes ask of the window and the other areas.

const settings::EffectiveBindings& WindowBrowseHost::key_bindings() {
    return w_.bindings;
}

float& WindowBrowseHost::split_share() {
    return w_.split_share;
}

void WindowBrowseHost::end_terminal(std::uint64_t tab_id) {
    w_.desktop->terminal_panel.open.erase(tab_id);
    w_.desktop->terminal_panel.terminals.erase(tab_id);
}

bool WindowBrowseHost::ask_before_closing_busy_tab(std::uint64_t tab_id) {
    const std::uint64_t one[] = {tab_id};
    std::vector<BusyTerminal> busy = panes::busy_terminals(w_, one);
    if (busy.empty()) return false;
    *w_.modal = CloseTerminal{TerminalClosing::Tab, tab_id, std::move(busy)};
    return true;
}

bool WindowBrowseHost::ask_before_closing_busy_split(std::span<const std::uint64_t> tab_ids) {
    std::vector<BusyTerminal> busy = panes::busy_terminals(w_, tab_ids);
    if (busy.empty()) return false;
    *w_.modal = CloseTerminal{TerminalClosing::Panel, 0, std::move(busy)};
    return true;
}

void WindowBrowseHost::note_tour_action(settings::tour::TourAction action) {
    tour_note_action(w_, action);
}

void WindowBrowseHost::mark_tip_seen(settings::tour::Tip tip) {
    window::mark_tip_seen(w_, tip);
}

browse::BrowseLink browse_link(const WindowLink& window) {
    if (!window.is_valid()) return {};
    auto run =
        std::make_shared<const browse::BrowseLink::Run>([window](const std::function<void(browse::BrowseHost&)>& fn) {
            return window.with([&](QuillonWindow& w) {
                WindowBrowseHost host(w);
                fn(host);
            });
        });
    return browse::BrowseLink(window.tabs(), std::move(run));
}

}  // namespace quillon::app::window::hosts
