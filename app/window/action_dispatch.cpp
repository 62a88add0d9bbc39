#include "app/window/action_dispatch.h"

#include <algorithm>

#include "app/scan/tab.h"
#include "app/shortcuts.h"
#include "app/window/actions.h"
#include "app/window/overlay_menu.h"
#include "app/window/settings_ops.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/app.h"
#include "uikit/input/keymap.h"
#include "uikit/input/menu.h"

namespace quillon::app::state {

namespace {

constexpr std::string_view kCommands = "quillon::commands";

uikit::MenuItem framework_item(const MenuItem& item) {
    switch (item.kind) {
        case MenuItemKind::Separator:
            return uikit::MenuItem::separator();
        case MenuItemKind::Submenu: {
            if (item.system) return uikit::MenuItem::system(item.label);
            std::vector<uikit::MenuItem> items;
            for (const MenuItem& inner : item.items) items.push_back(framework_item(inner));
            return uikit::MenuItem::submenu(item.label, std::move(items));
        }
        case MenuItemKind::Action:
            break;
    }
    return uikit::MenuItem::run(item.label, app_action(item.action, item.command));
}

}  // namespace

uikit::AnyAction app_action(AppAction action, BindingCommand command) {
    switch (action) {
        case AppAction::RunCommand:
            return RunCommand{command};
        case AppAction::About:
            return About{};
        case AppAction::CheckForUpdates:
            return CheckForUpdates{};
        case AppAction::Hide:
            return Hide{};
        case AppAction::HideOthers:
            return HideOthers{};
        case AppAction::ShowAll:
            return ShowAll{};
        case AppAction::Quit:
            return Quit{};
        case AppAction::CloseWindow:
            return CloseWindow{};
        case AppAction::Minimize:
            return Minimize{};
        case AppAction::Zoom:
            return Zoom{};
        case AppAction::OpenWebsite:
            return OpenWebsite{};
    }
    return RunCommand{command};
}

// ---- The dispatcher.

void run_action(QuillonWindow& w, BindingCommand code, uikit::Window&, WindowCx& cx) {
    QLOG_DEBUG(kCommands, "run_action {} {} {}", code.command, code.param, code.extend);
    w.redraw();
    cx.notify();
}

// ---- Key targets.

std::optional<uikit::FocusHandle> focus_target(const QuillonWindow&) {
    return std::nullopt;
}

uikit::Handle<SearchInput> text_input_target(const QuillonWindow& w, std::optional<uikit::FocusId>, WindowCx&) {
    return w.search_input;
}

bool type_to_filter(QuillonWindow&, const uikit::KeyDownEvent&, std::optional<uikit::FocusId>, WindowCx&) {
    return false;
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
        names.push_back((*listing.entries)[rows[i].index].name);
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

void move_cursor(QuillonWindow&, CursorMove move, bool extend, WindowCx&) {
    QLOG_DEBUG(kCommands, "move_cursor {} {}", static_cast<int>(move), extend);
}

void set_cursor_row(QuillonWindow&, std::size_t row, bool extend, WindowCx&) {
    QLOG_DEBUG(kCommands, "set_cursor_row {} {}", row, extend);
}

void cursor_to_end(QuillonWindow&, bool last, bool extend, WindowCx&) {
    QLOG_DEBUG(kCommands, "cursor_to_end {} {}", last, extend);
}

// ---- Outside programs.

void open_external(QuillonWindow&, quillon_linux::OpenKind kind, std::filesystem::path path, WindowCx&) {
    QLOG_DEBUG(kCommands, "open_external {} {}", kind.index(), path.string());
}

// ---- The framework keymap and the menus.

void bind_keys(const EffectiveBindings& bindings, const CopyCatalog& catalog, uikit::App& app) {
    uikit::Keymap& keymap = uikit::keymap(app);
    keymap.clear();
    keymap.actions().add<Quit>();
    keymap.actions().add<CloseWindow>();
    keymap.actions().add<RunCommand>();

    std::vector<uikit::KeyBinding> keys;
    keys.push_back({*parse_binding_keys(kQuitKeystroke), Quit{}, std::nullopt});
    keys.push_back({*parse_binding_keys(kCloseWindowKeystroke), CloseWindow{}, std::nullopt});

    const std::vector<Menu> menus = build_app_menus(catalog);
    std::vector<uikit::Menu> installed;
    installed.reserve(menus.size());
    for (const Menu& menu : menus) {
        const std::vector<BindingCommand> codes = menu_command_codes(menu.items);
        for (MenuKeyBinding& binding : menu_key_bindings(bindings, codes)) {
            const std::optional<Keystroke> stroke = parse_binding_keys(binding.keystroke);
            if (!stroke) continue;
            keys.push_back({*stroke, RunCommand{binding.command}, std::string(kMenuKeyContext)});
        }
        uikit::Menu out{menu.name, {}};
        for (const MenuItem& item : menu.items) out.items.push_back(framework_item(item));
        installed.push_back(std::move(out));
    }
    keymap.bind(std::move(keys));
    app.set_menus(std::move(installed));
}

void rebind_shortcuts(QuillonWindow& w, WindowCx& cx) {
    w.bindings = apply_shortcuts(w.settings.keys);
    bind_keys(w.bindings, w.catalog, cx.app());
    save_settings(w, [keys = w.settings.keys](Settings& settings) { settings.keys = keys; });
    w.redraw();
    cx.notify();
}

std::optional<std::pair<std::size_t, Command>> highlighted_menu_command(const OverlayMenu& menu) {
    if (!menu.highlighted || *menu.highlighted >= menu.items.size()) return std::nullopt;
    const OverlayMenuItem& item = menu.items[*menu.highlighted];
    if (!item.is_entry() || !item.enabled) return std::nullopt;
    return std::pair{*menu.highlighted, item.command};
}

}  // namespace quillon::app::state
