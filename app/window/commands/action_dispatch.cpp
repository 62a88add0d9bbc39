#include "app/window/commands/action_dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "app/browse/folder_menu.h"
#include "app/browse/grid_lines.h"
#include "app/browse/list_glue.h"
#include "app/browse/preview_key.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_types.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/shortcuts/shortcuts.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/dialogs/dialog_focus.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/utf8.h"
#include "search/walk_index.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/input/keymap.h"
#include "uikit/input/menu.h"

namespace quillon::app::window::commands {

namespace {

constexpr std::string_view kCommands = "quillon::commands";

uikit::MenuItem framework_item(const settings::menus::MenuItem& item) {
    switch (item.kind) {
        case settings::menus::MenuItemKind::Separator:
            return uikit::MenuItem::separator();
        case settings::menus::MenuItemKind::Submenu: {
            if (item.system) return uikit::MenuItem::system(item.label);
            std::vector<uikit::MenuItem> items;
            for (const settings::menus::MenuItem& inner : item.items) items.push_back(framework_item(inner));
            return uikit::MenuItem::submenu(item.label, std::move(items));
        }
        case settings::menus::MenuItemKind::Action:
            break;
    }
    return uikit::MenuItem::run(item.label, app_action(item.command));
}

}  // namespace

namespace {

// A search shows: its results (or a virtual view's rows) replace the file list.
bool search_showing(const QuillonWindow& w) {
    return hosts::search_active(w);
}

// The cursor item's display row, when it is listed.
std::optional<std::size_t> cursor_row(const QuillonWindow& w) {
    const std::optional<std::string>& focus = w.tab.model.focus();
    if (!focus) return std::nullopt;
    return scan::find_row_by_name(w.tab.shown_listing, *focus);
}

}  // namespace

// ---- Key targets.

namespace {

std::optional<uikit::FocusHandle> input_focus(const QuillonWindow& w,
                                              const uikit::Handle<ui::components::TextInput>& input) {
    if (!input.is_valid() || !w.self.is_valid()) return std::nullopt;
    return w.self.app().read(input).focus_handle;
}

}  // namespace

std::optional<uikit::FocusHandle> focus_target(const QuillonWindow& w) {
    if (w.places->sidebar.workspace_rename)
        if (auto handle = input_focus(w, w.places->sidebar.workspace_rename->field)) return handle;
    if (auto handle = places::place_rename_focus(*w.places, w)) return handle;
    if (w.tab.rename_field)
        if (auto handle = input_focus(w, w.tab.rename_field->input)) return handle;
    if (w.modal->holds_dialog() && w.self.is_valid())
        if (auto handle = dialogs::dialog_focus_handle(*w.modal, w.self.app())) return handle;
    if (w.search_field->active) return input_focus(w, w.search_field->input);
    return std::nullopt;
}

uikit::Handle<ui::components::TextInput> text_input_target(const QuillonWindow& w,
                                                           std::optional<uikit::FocusId> focused, WindowCx&) {
    const auto holds = [&](const uikit::Handle<ui::components::TextInput>& input) {
        const std::optional<uikit::FocusHandle> handle = input_focus(w, input);
        return focused && handle && handle->id() == *focused;
    };
    // 1. A text field of the window holds the keyboard.
    for (const uikit::Handle<ui::components::TextInput>* input : {&w.search_field->input, &w.settings_page->search})
        if (holds(*input)) return *input;
    if (w.places->sidebar.workspace_rename && holds(w.places->sidebar.workspace_rename->field))
        return w.places->sidebar.workspace_rename->field;
    if (w.tab.rename_field && holds(w.tab.rename_field->input)) return w.tab.rename_field->input;
    // 2. The focused input of the open dialog, when no inline rename is open.
    if (!w.places->sidebar.workspace_rename && !places::place_rename_focus(*w.places, w) && !w.tab.rename_field &&
        w.modal->holds_dialog() && focused)
        for (const uikit::Handle<ui::components::TextInput>& input : dialogs::dialog_inputs(*w.modal))
            if (holds(input)) return input;
    // 3. The input the focus target names, else the title-bar field.
    if (const std::optional<uikit::FocusHandle> target = focus_target(w)) {
        if (w.places->sidebar.workspace_rename && input_focus(w, w.places->sidebar.workspace_rename->field) == target)
            return w.places->sidebar.workspace_rename->field;
        if (w.tab.rename_field && input_focus(w, w.tab.rename_field->input) == target) return w.tab.rename_field->input;
        for (const uikit::Handle<ui::components::TextInput>& input : dialogs::dialog_inputs(*w.modal))
            if (input_focus(w, input) == target) return input;
    }
    return w.search_field->input;
}

bool type_to_filter(QuillonWindow& w, const uikit::KeyDownEvent& key, std::optional<uikit::FocusId> focused,
                    WindowCx& cx) {
    const bool list_focused = focused && *focused == w.focus.id();
    hosts::WindowSearchHost host(w);
    if (!search::quick_filter_key(host, key, list_focused)) return false;
    w.redraw();
    cx.notify();
    return true;
}

// ---- The file list's cursor.

std::vector<std::string> paths_in_row_range(const scan::Listing& listing, std::size_t a, std::size_t b) {
    std::vector<std::string> names;
    if (!listing.rows || !listing.entries || listing.rows->empty()) return names;
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    const std::size_t last = rows.size() - 1;
    const std::size_t lo = std::min({a, b, last});
    const std::size_t hi = std::min(std::max(a, b), last);
    for (std::size_t i = lo; i <= hi; ++i) {
        if (rows[i].kind != scan::DisplayRow::Kind::entry || rows[i].index >= listing.entries->size()) continue;
        names.emplace_back((*listing.entries)[rows[i].index].name);
    }
    return names;
}

std::optional<std::size_t> cursor_destination(const scan::Listing& listing, std::optional<std::size_t> cursor,
                                              CursorMove move, bool grid, std::span<const GridLayoutRow> layout) {
    if (!listing.rows || listing.rows->empty()) return std::nullopt;
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    const auto is_entry = [&](std::size_t i) { return rows[i].kind == scan::DisplayRow::Kind::entry; };
    if (!cursor || *cursor >= rows.size() || !is_entry(*cursor)) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (is_entry(i)) return i;
        return std::nullopt;
    }
    const std::size_t at = *cursor;
    if (!grid || move == CursorMove::left || move == CursorMove::right) {
        if (move == CursorMove::right || move == CursorMove::down) {
            for (std::size_t i = at + 1; i < rows.size(); ++i)
                if (is_entry(i)) return i;
        } else {
            for (std::size_t i = at; i-- > 0;)
                if (is_entry(i)) return i;
        }
        return at;
    }
    // The layout row that holds the cursor: the last row starting at or before it.
    const auto holder = std::upper_bound(layout.begin(), layout.end(), at,
                                         [](std::size_t row, const GridLayoutRow& r) { return row < r.first; });
    if (holder == layout.begin()) return at;
    const auto here = std::prev(holder);
    if (at >= here->end) return at;
    const std::size_t column = at - here->first;
    const auto land = [&](const GridLayoutRow& target) -> std::optional<std::size_t> {
        if (target.end <= target.first) return std::nullopt;
        return std::min(target.first + column, target.end - 1);
    };
    if (move == CursorMove::down) {
        for (auto it = std::next(here); it != layout.end(); ++it)
            if (it->cards)
                if (auto row = land(*it)) return row;
    } else {
        for (auto it = here; it != layout.begin();) {
            --it;
            if (it->cards)
                if (auto row = land(*it)) return row;
        }
    }
    return at;
}

void move_cursor(QuillonWindow& w, CursorMove move, bool extend, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows || listing.rows->empty()) return;
    const bool grid = w.view_mode == settings::ViewMode::grid;
    std::vector<GridLayoutRow> layout;
    if (grid)
        for (const scan::GridLine& line : *browse::grid_lines(w.tab, w.settings))
            layout.push_back({line.kind != 0, line.first, browse::grid_line_end(line)});
    if (const std::optional<std::size_t> row = cursor_destination(listing, cursor_row(w), move, grid, layout))
        set_cursor_row(w, *row, extend, cx);
}

void set_cursor_row(QuillonWindow& w, std::size_t row, bool extend, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows || !listing.entries || row >= listing.rows->size()) return;
    const scan::DisplayRow& target = (*listing.rows)[row];
    if (target.kind != scan::DisplayRow::Kind::entry || target.index >= listing.entries->size()) return;
    std::string name((*listing.entries)[target.index].name);
    if (!extend) {
        w.tab.model.select_only(std::move(name));
    } else {
        std::optional<std::size_t> anchor_row;
        if (const std::optional<std::string>& anchor = w.tab.model.anchor())
            anchor_row = scan::find_row_by_name(listing, *anchor);
        const std::size_t from = anchor_row.value_or(row);
        const std::vector<std::string> names = paths_in_row_range(listing, from, row);
        const scan::DisplayRow& anchor_display = (*listing.rows)[from];
        std::string anchor_name((*listing.entries)[anchor_display.index].name);
        w.tab.model.select_range(std::move(anchor_name), std::move(name), names);
    }
    w.scroll_to_row(row);
    w.redraw();
    cx.notify();
}

void cursor_to_end(QuillonWindow& w, bool last, bool extend, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows) return;
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t at = last ? rows.size() - 1 - i : i;
        if (rows[at].kind == scan::DisplayRow::Kind::entry) {
            found = at;
            break;
        }
    }
    if (found) set_cursor_row(w, *found, extend, cx);
}

std::optional<std::size_t> page_destination(const scan::Listing& listing, std::optional<std::size_t> cursor, bool down,
                                            std::size_t steps, bool grid, std::span<const GridLayoutRow> layout) {
    const CursorMove move = down ? CursorMove::down : CursorMove::up;
    const std::optional<std::size_t> first = cursor_destination(listing, cursor, move, grid, layout);
    if (!first) return std::nullopt;
    // Without a cursor on an item the key lands on the first item, as an arrow key does.
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    if (!cursor || *cursor >= rows.size() || rows[*cursor].kind != scan::DisplayRow::Kind::entry) return first;
    std::size_t at = *first;
    for (std::size_t step = 1; step < steps; ++step) {
        const std::optional<std::size_t> next = cursor_destination(listing, at, move, grid, layout);
        if (!next || *next == at) break;
        at = *next;
    }
    return at;
}

std::size_t page_steps(const QuillonWindow& w) {
    // A view not laid out yet counts as this high.
    constexpr float kUnmeasuredHeight = 600;
    const float height = w.tab.list_viewport.height > 0 ? w.tab.list_viewport.height : kUnmeasuredHeight;
    const float step = browse::list_row_height(w.view_mode, w.settings.icon_size.of(w.view_mode));
    const float whole = std::floor(height / std::max(step, 1.0f));
    return whole >= 1 ? static_cast<std::size_t>(whole) : 1;
}

bool page_key(QuillonWindow& w, const uikit::KeyDownEvent& key, WindowCx& cx) {
    const KeyModifiers& held = key.modifiers;
    if (held.ctrl || held.alt || held.platform || (key.key != "pageup" && key.key != "pagedown")) return false;
    if (search_showing(w) || w.settings_open) return false;
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows || listing.rows->empty()) return true;
    const bool grid = w.view_mode == settings::ViewMode::grid;
    std::vector<GridLayoutRow> layout;
    if (grid)
        for (const scan::GridLine& line : *browse::grid_lines(w.tab, w.settings))
            layout.push_back({line.kind != 0, line.first, browse::grid_line_end(line)});
    if (const std::optional<std::size_t> row =
            page_destination(listing, cursor_row(w), key.key == "pagedown", page_steps(w), grid, layout)) {
        set_cursor_row(w, *row, held.shift, cx);
        browse::preview_follow_cursor(app::window::hosts::browse_host(w).ref());
    }
    return true;
}

uikit::Point<float> keyboard_menu_point(uikit::Bounds<float> item) {
    constexpr float kInset = 24;
    return {item.origin.x + std::min(kInset, item.size.width / 2), item.origin.y + item.size.height};
}

bool context_menu_key(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, WindowCx&) {
    const KeyModifiers& held = key.modifiers;
    if (held.ctrl || held.alt || held.platform) return false;
    const bool menu = key.key == "menu" && !held.shift;
    const bool shift_f10 = key.key == "f10" && held.shift;
    if (!menu && !shift_f10) return false;
    if (search_showing(w) || w.settings_open) return false;
    const uikit::Frame& frame = window.frame();
    // With two panes each draws its own rows: the focused pane's are the ones meant.
    std::optional<uikit::Bounds<float>> pane;
    if (w.panes.size() > 1)
        if (const uikit::FoundElement* found = frame.find(uikit::ElementId("pane", w.focused_pane)))
            pane = found->bounds;
    const auto in_pane = [&](uikit::Bounds<float> b) {
        return !pane || pane->contains({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    };
    if (const std::optional<std::size_t> row = cursor_row(w)) {
        for (const uikit::FoundElement* found : frame.find_all(uikit::ElementId("row", *row))) {
            if (!in_pane(found->bounds)) continue;
            browse::row_context_menu(hosts::browse_host(w).ref(), *w.tab.model.focus(),
                                     keyboard_menu_point(found->bounds), false);
            return true;
        }
    }
    uikit::Point<float> at{0, 0};
    for (const uikit::FoundElement* found : frame.find_all("file-view-body"))
        if (in_pane(found->bounds)) {
            at = {found->bounds.origin.x + 16, found->bounds.origin.y + 16};
            break;
        }
    browse::folder_background_menu(hosts::browse_host(w).ref(), at);
    return true;
}

// ---- Outside programs.

namespace {

// The request for `path`, after a reveal has said that the item is being shown.
ExternalRequest external_request(QuillonWindow& w, quillon_linux::OpenKind kind, std::filesystem::path path) {
    std::string item = lossy_utf8(path.filename().native());
    if (item.empty()) item = lossy_utf8(path.native());
    static constexpr std::array<std::string_view, 6> kFailureKeys = {"external_open_failed", "terminal_unavailable",
                                                                     "open_failed",          "editor_unavailable",
                                                                     "open_failed",          "run_failed"};
    const std::string_view failure_key = kFailureKeys[kind.index()];
    if (std::holds_alternative<quillon_linux::OpenReveal>(kind)) {
        w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "echo", "reveal"), "{item}", item);
        w.redraw();
    }
    QLOG_DEBUG(kCommands, "open {} {}", request_kind_name(kind), path.string());
    return ExternalRequest{std::move(kind), std::move(path), std::move(item), failure_key};
}

}  // namespace

void open_external(QuillonWindow& w, quillon_linux::OpenKind kind, std::filesystem::path path, WindowCx& cx) {
    const bool reveal = std::holds_alternative<quillon_linux::OpenReveal>(kind);
    ExternalRequest request = external_request(w, std::move(kind), std::move(path));
    if (reveal) cx.notify();
    command_task(w, std::move(request), cx);
}

void open_external(QuillonWindow& w, quillon_linux::OpenKind kind, std::filesystem::path path) {
    command_task(w, external_request(w, std::move(kind), std::move(path)));
}

// ---- The framework keymap and the menus.

void bind_keys(const settings::EffectiveBindings& bindings, const settings::CopyCatalog& catalog, uikit::App& app) {
    uikit::Keymap& keymap = uikit::keymap(app);
    keymap.clear();
    keymap.actions().add<Quit>();
    keymap.actions().add<CloseWindow>();
    keymap.actions().add<RunCommand>();

    std::vector<uikit::KeyBinding> keys;
    keys.push_back({*settings::parse_binding_keys(settings::menus::kQuitKeystroke), Quit{}, std::nullopt});
    keys.push_back(
        {*settings::parse_binding_keys(settings::menus::kCloseWindowKeystroke), CloseWindow{}, std::nullopt});

    const std::vector<settings::menus::Menu> menus = settings::menus::build_app_menus(catalog);
    std::vector<uikit::Menu> installed;
    installed.reserve(menus.size());
    for (const settings::menus::Menu& menu : menus) {
        const std::vector<settings::CommandId> codes = settings::menus::menu_command_codes(menu.items);
        for (settings::menus::MenuKeyBinding& binding : settings::menus::menu_key_bindings(bindings, codes)) {
            const std::optional<Keystroke> stroke = settings::parse_binding_keys(binding.keystroke);
            if (!stroke) continue;
            keys.push_back({*stroke, RunCommand{binding.command}, std::string(settings::menus::kMenuKeyContext)});
        }
        uikit::Menu out{menu.name, {}};
        for (const settings::menus::MenuItem& item : menu.items) out.items.push_back(framework_item(item));
        installed.push_back(std::move(out));
    }
    keymap.bind(std::move(keys));
    app.set_menus(std::move(installed));
}

void rebind_shortcuts(QuillonWindow& w, WindowCx& cx) {
    w.bindings = settings::shortcuts::apply_shortcuts(w.settings.keys);
    bind_keys(w.bindings, w.catalog, cx.app());
    settings::save_settings(w, [keys = w.settings.keys](settings::Settings& settings) { settings.keys = keys; });
    w.redraw();
    cx.notify();
}

std::optional<std::pair<std::size_t, CommandCall>> highlighted_menu_command(const OverlayMenu& menu) {
    if (!menu.highlighted || *menu.highlighted >= menu.items.size()) return std::nullopt;
    const OverlayMenuItem& item = menu.items[*menu.highlighted];
    if (!item.is_entry() || !item.enabled) return std::nullopt;
    return std::pair{*menu.highlighted, item.command};
}

}  // namespace quillon::app::window::commands
