#include "app/window/hosts/perf_host.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/ai/apps_sheet/sheet.h"
#include "app/browse/list_glue.h"
#include "app/desktop/desktop_record.h"
#include "app/search/search_field_record.h"
#include "app/settings/settings_page_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/platform_record.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "terminal/session.h"

namespace quillon::app::window::hosts {
namespace {

std::size_t row_count(const scan::Listing& listing) {
    return listing.rows ? listing.rows->size() : 0;
}

// Puts `text` into a field, only when it shows something else.
void show_text(uikit::App& app, const uikit::Handle<ui::components::TextInput>& field, const std::string& text) {
    if (!field.is_valid() || app.read(field).text == text) return;
    app.update(field, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& fcx) {
        input.set_text(text, fcx);
    });
}

// The first .pdf of the folder's listing, or one named so in the folder.
std::filesystem::path first_pdf(const QuillonWindow& w) {
    if (w.tab.listing.entries)
        for (const FileEntry& entry : *w.tab.listing.entries)
            if (entry.name.ends_with(".pdf")) return w.tab.folder / entry.name.view();
    return w.tab.folder / "document.pdf";
}

}  // namespace

uikit::App& WindowPerfHost::app() {
    return cx_.app();
}

void WindowPerfHost::notify() {
    cx_.notify();
}

std::optional<startup::perf::PerfStats>& WindowPerfHost::stats() {
    return w_.platform->perf;
}

uikit::TimePoint WindowPerfHost::opened_at() {
    return w_.platform->opened_at;
}

startup::perf::PerfListing WindowPerfHost::listing() {
    return {w_.tab.scanning, row_count(w_.tab.listing), row_count(w_.tab.shown_listing),
            w_.view_mode,    w_.view_options,           w_.hidden};
}

void WindowPerfHost::select_every_entry() {
    const scan::Listing& listing = w_.tab.listing;
    if (!listing.entries) return;
    std::vector<std::string> names;
    names.reserve(listing.entries->size());
    for (const FileEntry& entry : *listing.entries) names.emplace_back(entry.name);
    std::ranges::sort(names);
    w_.tab.model.clear_selection();
    w_.tab.model.select_names(names);
}

void WindowPerfHost::show_search_text(const std::string& text) {
    show_text(cx_.app(), w_.search_field->input, text);
}

void WindowPerfHost::scroll_list_to_row(std::size_t row) {
    browse::scroll_to_row(w_, w_.view_mode, w_.settings, row, uikit::ScrollStrategy::Top, true);
}

void WindowPerfHost::open_shortcut_map() {
    if (window_ != nullptr && w_.modal->get<ShortcutMap>() == nullptr) keys::toggle_shortcut_map(w_, *window_, cx_);
}

void WindowPerfHost::show_map_filter(const std::string& text) {
    if (auto* map = w_.modal->get<ShortcutMap>()) show_text(cx_.app(), map->filter, text);
}

void WindowPerfHost::open_apps_sheet() {
    if (window_ != nullptr && !dialogs::apps_sheet_in(*w_.modal))
        window::dialogs::open_apps_sheet(w_, first_pdf(w_), *window_, cx_);
}

uikit::ScrollHandle* WindowPerfHost::apps_sheet_scroll() {
    ai::apps_sheet::AppsSheet* sheet = dialogs::apps_sheet_in(*w_.modal);
    return sheet != nullptr ? &sheet->body_scroll : nullptr;
}

void WindowPerfHost::open_settings_page() {
    if (window_ != nullptr && !w_.settings_open) window::toggle_settings(w_, *window_, cx_);
}

void WindowPerfHost::show_shortcuts_editor(bool shown) {
    w_.settings_page->shortcuts_editor_open = shown;
}

uikit::ScrollHandle& WindowPerfHost::settings_scroll() {
    return w_.settings_page->scroll;
}

bool WindowPerfHost::has_tab_terminal() {
    return w_.desktop->terminal_panel.terminals.contains(w_.tab.id);
}

void WindowPerfHost::start_tab_terminal() {
    if (window_ != nullptr) window::panes::start_terminal(w_, *window_, cx_);
}

bool WindowPerfHost::tab_terminal_running() {
    const auto found = w_.desktop->terminal_panel.terminals.find(w_.tab.id);
    return found != w_.desktop->terminal_panel.terminals.end() && found->second.session;
}

std::expected<void, SystemError> WindowPerfHost::write_to_tab_terminal(std::string_view bytes) {
    const auto found = w_.desktop->terminal_panel.terminals.find(w_.tab.id);
    if (found == w_.desktop->terminal_panel.terminals.end() || !found->second.session)
        return std::unexpected(SystemError::make(ErrorKind::Other, "the tab's terminal has no session"));
    return terminal::session_write(*found->second.session, bytes);
}

}  // namespace quillon::app::window::hosts
