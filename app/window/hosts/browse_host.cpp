/*
 * Answers the file lists' questions about the main window by reading the window's fields or
 * passing the call on to the places, panes, commands and assistant code. The host keeps no copy of
 * that state: the references it returns lead into the window, so a write through one takes effect
 * there at once. The free functions at the end work out what the active tab shows from a const
 * window, and the host's own search and storage answers go through them, so both routes give the
 * same result.
 */
#include "app/window/hosts/browse_host.h"

#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/search_shown.h"
#include "app/desktop/desktop_record.h"
#include "app/places/git_status.h"
#include "app/places/places_record.h"
#include "app/places/shared_tags.h"
#include "app/places/storage/storage.h"
#include "app/places/tags.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/assistant.h"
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

// The window itself serves as the tab host, so the reference stays good beyond this short-lived
// object.
scan::TabHost& WindowBrowseHost::tabs() {
    return w_;
}

std::vector<browse::Pane>& WindowBrowseHost::panes() {
    return w_.panes;
}

// Returned as a mutable reference: assigning to it moves the focus index in the window, with no
// range check against the panes here.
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

// Pairs the app with a weak handle to the browse record, so work that holds the link does not keep
// the record alive by itself.
browse::BrowseLink WindowBrowseHost::link() {
    return browse::BrowseLink(w_.browse.app(), w_.browse.weak());
}

uikit::App& WindowBrowseHost::app() {
    return w_.self.app();
}

// Null when the platform record holds no statistics, so callers must test the pointer before using
// it.
startup::perf::PerfStats* WindowBrowseHost::perf() {
    return w_.platform->perf ? &*w_.platform->perf : nullptr;
}

// Changes only the settings record in memory; nothing is written to disk here.
void WindowBrowseHost::keep_folder_sizes_setting(bool enabled) {
    w_.settings.folder_sizes = enabled;
}

void WindowBrowseHost::request_shared_marks(std::span<const std::filesystem::path> folders) {
    places::request_shared_state(places_host(w_).ref(), folders);
}

void WindowBrowseHost::request_repository_marks(std::vector<std::filesystem::path> folders) {
    std::vector<std::filesystem::path> unchecked;
    // A folder is entered as false, and only a newly entered one goes on to be checked. With A
    // already known, the list A, B, B passes on just B, once. The key is copied into the map
    // before the move, so moving the folder afterwards leaves the map intact.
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
    return search_active(w_);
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

// Drops the tab's id from both the open set and the terminals, so neither keeps an entry for a tab
// that is going away.
void WindowBrowseHost::end_terminal(std::uint64_t tab_id) {
    w_.desktop->terminal_panel.open.erase(tab_id);
    w_.desktop->terminal_panel.terminals.erase(tab_id);
}

// Returns false when nothing is running and the caller may go on closing. True means the question
// now fills the window's modal slot, with the busy terminals moved into it, and the tab has not
// been closed here.
bool WindowBrowseHost::ask_before_closing_busy_tab(std::uint64_t tab_id) {
    const std::uint64_t one[] = {tab_id};
    std::vector<BusyTerminal> busy = panes::busy_terminals(w_, one);
    if (busy.empty()) return false;
    *w_.modal = CloseTerminal{TerminalClosing::Tab, tab_id, std::move(busy)};
    return true;
}

// Same contract as for a single tab, but one question covers the busy terminals of all the given
// tabs. The id is 0 because no single tab is meant.
bool WindowBrowseHost::ask_before_closing_busy_split(std::span<const std::uint64_t> tab_ids) {
    std::vector<BusyTerminal> busy = panes::busy_terminals(w_, tab_ids);
    if (busy.empty()) return false;
    *w_.modal = CloseTerminal{TerminalClosing::Panel, 0, std::move(busy)};
    return true;
}

void WindowBrowseHost::note_tour_action(settings::tour::TourAction action) {
    tour_note_action(w_, action);
}

// The qualifier is needed: inside the class the bare name would find this member and hide the free
// function.
void WindowBrowseHost::mark_tip_seen(settings::tour::Tip tip) {
    window::mark_tip_seen(w_, tip);
}

// ---- folder menu and search: what the list's context menus and the crumbs' menu read of
// the window and the other areas, and the popup slot they open in.

std::optional<quillon_linux::CodeEditor> WindowBrowseHost::code_editor() {
    return panes::editor_choice(w_);
}

// Any state other than on counts as off, so the menus need no finer distinction.
bool WindowBrowseHost::assistant_on() {
    return ai::assistant_state(*w_.assistant) == ai::kAssistantOn;
}

bool WindowBrowseHost::in_connected_storage() {
    return hosts::in_connected_storage(w_);
}

std::vector<std::filesystem::path> WindowBrowseHost::ejectable_mount_points() {
    return places::storage::ejectable_mount_points(w_.places->storage);
}

menus::OverlayMenuItem WindowBrowseHost::properties_entry(const std::filesystem::path& target, bool is_file) {
    return commands::properties_item(w_, target, is_file);
}

std::vector<menus::OverlayMenuItem> WindowBrowseHost::item_menu_rows(const std::filesystem::path& target,
                                                                     std::size_t selection_count, bool alt) {
    return commands::file_context_menu(w_, target, selection_count, alt);
}

void WindowBrowseHost::set_menu_anchor(uikit::Point<float> anchor) {
    w_.chrome->menu.anchor = anchor;
}

// Clears the parent left from an earlier menu before opening this one. The host carries no update
// context, so one is made from the window for the call.
void WindowBrowseHost::open_menu(menus::OverlayMenu menu) {
    w_.chrome->menu.parent.reset();
    uikit::Ctx<QuillonWindow> cx = context_of(w_);
    commands::open_overlay_menu(w_, std::move(menu), cx);
}

// The menu is looked up in the same modal slot that the closing questions are assigned to, so
// don't hold the pointer across a change of that slot.
menus::OverlayMenu* WindowBrowseHost::shown_menu() {
    return w_.modal->get<commands::OverlayMenu>();
}

// Combines the active tab, the browse record and the search scope with the storage test below, so
// a change to that test also changes when search results are shown.
bool search_active(const QuillonWindow& w) {
    return browse::search_active(w.tab, *w.browse, w.settings.search_scope, in_connected_storage(w));
}

bool in_connected_storage(const QuillonWindow& w) {
    return browse::in_connected_storage(w.tab.folder, w.places->storage.connected);
}

bool shows_virtual_view(const QuillonWindow& w, std::uint64_t tab_id) {
    return browse::shows_virtual_view(*w.browse, tab_id);
}

}  // namespace quillon::app::window::hosts
