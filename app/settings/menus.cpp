/*
 * Builds the menu bar as plain data and finds the key an entry shows. The menus are filled from
 * the copy catalog, and an entry carries either an application action or a numbered command with a
 * parameter. Those numbers link the two halves: they are collected from the entries and looked up
 * in the effective bindings, which the caller passes in. Nothing is cached here.
 */
#include "app/settings/menus.h"

#include <utility>

#include "app/settings/keybindings.h"
#include "core/keystroke.h"

namespace quillon::app::settings {
namespace {

// Relies on a default-constructed MenuItem being a separator; another default kind would alter
// every divider in the menus.
MenuItem separator() {
    return {};
}

// Keeps only a reference to the catalog, so it must not outlive it. The item functions are static
// because they need no text lookup: the tables call them through `B`, the lookups through `m`.
class MenuBuilder {
public:
    explicit MenuBuilder(const CopyCatalog& catalog) : catalog_(catalog) {}

    // An `app_menu` text, with the product name put in.
    std::string app(std::string_view key) const { return fill_product_name(copy_str(catalog_, "app_menu", key)); }
    // A `commands` text, used as it is.
    std::string cmd(std::string_view key) const { return copy_text(catalog_, "commands", key); }

    static MenuItem action(std::string label, AppAction action) {
        MenuItem item;
        item.kind = MenuItemKind::Action;
        item.label = std::move(label);
        item.action = action;
        return item;
    }

    static MenuItem run(std::string label, std::uint8_t command, std::uint8_t param = 0) {
        MenuItem item = action(std::move(label), AppAction::RunCommand);
        item.command = BindingCommand{command, param, 0};
        return item;
    }

    // `items` stays empty: the entry is described by its system kind alone, and menu_command_codes
    // finds nothing to collect in it.
    static MenuItem system_submenu(std::string label, SystemMenu kind) {
        MenuItem item;
        item.kind = MenuItemKind::Submenu;
        item.label = std::move(label);
        item.system = kind;
        return item;
    }

private:
    const CopyCatalog& catalog_;
};

}  // namespace

// With no default case, a compiler can warn about an action that is not named here. A value
// outside the enumeration gives an empty name.
std::string_view app_action_name(AppAction action) {
    switch (action) {
        case AppAction::RunCommand:
            return "quillon::RunCommand";
        case AppAction::About:
            return "quillon::About";
        case AppAction::CheckForUpdates:
            return "quillon::CheckForUpdates";
        case AppAction::Hide:
            return "quillon::Hide";
        case AppAction::HideOthers:
            return "quillon::HideOthers";
        case AppAction::ShowAll:
            return "quillon::ShowAll";
        case AppAction::Quit:
            return "quillon::Quit";
        case AppAction::CloseWindow:
            return "quillon::CloseWindow";
        case AppAction::Minimize:
            return "quillon::Minimize";
        case AppAction::Zoom:
            return "quillon::Zoom";
        case AppAction::OpenWebsite:
            return "quillon::OpenWebsite";
    }
    return {};
}

// Labels are copied into the items, so a change of language needs a new call. Code and parameter
// must be the ones the bindings use for that command, since menu_item_shortcut looks the key up by
// them.
std::vector<Menu> build_app_menus(const CopyCatalog& catalog) {
    const MenuBuilder m(catalog);
    using B = MenuBuilder;
    std::vector<Menu> menus;

    // The title is the product name itself, not a catalog text. Settings and shortcuts are
    // commands and follow the bindings; about and the update check are actions without a key.
    menus.push_back({std::string(kProductName),
                     {
                         B::action(m.app("about"), AppAction::About),
                         B::action(m.app("check_updates"), AppAction::CheckForUpdates),
                         separator(),
                         B::run(m.app("settings"), 13),
                         B::run(m.app("shortcuts"), 51),
                         separator(),
                         B::system_submenu(m.app("services"), SystemMenu::Services),
                         separator(),
                         B::action(m.app("hide"), AppAction::Hide),
                         B::action(m.app("hide_others"), AppAction::HideOthers),
                         B::action(m.app("show_all"), AppAction::ShowAll),
                         separator(),
                         B::action(m.app("quit"), AppAction::Quit),
                     }});

    // Closing a tab is the one action among commands here: it carries CloseWindow, takes its key
    // from kCloseWindowKeystroke and is not collected by menu_command_codes.
    menus.push_back({m.app("file"),
                     {
                         B::run(m.cmd("new_tab"), 36),
                         B::run(m.cmd("new_folder"), 11),
                         B::run(m.cmd("new_file"), 12),
                         separator(),
                         B::run(m.app("open"), 34),
                         B::run(m.cmd("show_open_with"), 60),
                         B::run(m.cmd("open_folder_in_new_tab"), 58),
                         B::run(m.app("quick_look"), 35),
                         B::run(m.cmd("get_info"), 55),
                         separator(),
                         B::run(m.app("rename"), 9),
                         B::run(m.app("duplicate"), 17),
                         B::run(m.cmd("move_to_new_folder"), 18),
                         B::run(m.cmd("compress"), 57),
                         B::run(m.cmd("checksum"), 61),
                         B::run(m.app("tags"), 50),
                         B::run(m.cmd("pin_toggle"), 40),
                         B::run(m.app("add_to_copy_list"), 46),
                         separator(),
                         B::run(m.app("move_to_trash"), 21),
                         B::run(m.app("delete_immediately"), 22),
                         B::run(m.app("secure_delete"), 23),
                         B::run(m.cmd("empty_trash"), 24),
                         separator(),
                         B::action(m.app("close_tab"), AppAction::CloseWindow),
                         B::run(m.cmd("close_other_tabs"), 66),
                     }});

    // Labels come from two catalog sections, so the lookup must fit the key: undo is read from
    // `commands`, redo from `app_menu`.
    menus.push_back({m.app("edit"),
                     {
                         B::run(m.cmd("undo"), 19),
                         B::run(m.app("redo"), 20),
                         separator(),
                         B::run(m.app("cut"), 15),
                         B::run(m.app("copy"), 14),
                         B::run(m.app("paste"), 16),
                         B::run(m.app("move_here"), 48),
                         B::run(m.cmd("select_all"), 28),
                         separator(),
                         B::run(m.cmd("copy_pathname"), 52),
                         B::run(m.cmd("copy_name"), 53),
                         separator(),
                         B::run(m.cmd("search"), 29),
                         B::run(m.app("palette"), 26),
                     }});

    // Code 2 serves four entries, told apart by the parameter: 0 compact, 1 details, 2 preview, 3
    // grid. Code 33 makes icons larger with 1 and smaller with 0. A wrong parameter would give an
    // entry another entry's key.
    menus.push_back({m.app("view"),
                     {
                         B::run(m.cmd("view_compact"), 2, 0),
                         B::run(m.cmd("view_details"), 2, 1),
                         B::run(m.cmd("view_preview"), 2, 2),
                         B::run(m.cmd("view_grid"), 2, 3),
                         B::run(m.cmd("icon_larger"), 33, 1),
                         B::run(m.cmd("icon_smaller"), 33, 0),
                         separator(),
                         B::run(m.cmd("cycle_sort"), 4),
                         B::run(m.cmd("cycle_group"), 3),
                         B::run(m.cmd("toggle_hidden"), 5),
                         separator(),
                         B::run(m.cmd("toggle_split"), 44),
                         B::run(m.cmd("switch_pane"), 45),
                         B::run(m.cmd("copy_list"), 47),
                         B::run(m.cmd("toggle_terminal"), 62),
                         separator(),
                         B::run(m.cmd("toggle_theme"), 6),
                     }});

    // Code 0 is a real command here, going back, so a zero code cannot stand for "no command"; the
    // item's kind and action tell that.
    menus.push_back({m.app("go"),
                     {
                         B::run(m.cmd("go_back"), 0),
                         B::run(m.cmd("go_forward"), 1),
                         separator(),
                         B::run(m.cmd("go_to_path"), 27),
                         B::run(m.cmd("connect"), 25),
                         separator(),
                         B::run(m.cmd("reveal_in_finder"), 54),
                         B::run(m.cmd("open_terminal"), 7),
                         B::run(m.cmd("open_editor"), 8),
                     }});

    // In the paired commands 1 means next or right and 0 previous or left: 37 with 1 is the next
    // tab, 38 with 0 moves the tab left.
    menus.push_back({m.app("window"),
                     {
                         B::action(m.app("minimize"), AppAction::Minimize),
                         B::action(m.app("zoom"), AppAction::Zoom),
                         separator(),
                         B::run(m.cmd("next_tab"), 37, 1),
                         B::run(m.cmd("previous_tab"), 37, 0),
                         B::run(m.cmd("move_tab_left"), 38, 0),
                         B::run(m.cmd("move_tab_right"), 38, 1),
                         B::run(m.cmd("move_tab_to_other_pane"), 67),
                         B::run(m.cmd("swap_panes"), 68),
                         B::run(m.cmd("copy_to_other_pane"), 69),
                         B::run(m.cmd("move_to_other_pane"), 70),
                     }});

    // Shortcuts, the update check and about repeat entries of the first menu, so a change to one
    // of them belongs in both places.
    menus.push_back({m.app("help"),
                     {
                         B::run(m.app("shortcuts"), 51),
                         B::run(m.cmd("show_tour"), 65),
                         separator(),
                         B::action(m.app("website"), AppAction::OpenWebsite),
                         B::action(m.app("check_updates"), AppAction::CheckForUpdates),
                         B::action(m.app("about"), AppAction::About),
                     }});
    return menus;
}

// Walks the items depth first, with a submenu's codes at the submenu's place. Duplicates stay:
// code 51 is in the first and the last menu, so collecting from both yields it twice.
std::vector<BindingCommand> menu_command_codes(std::span<const MenuItem> items) {
    std::vector<BindingCommand> out;
    for (const MenuItem& item : items) {
        if (item.kind == MenuItemKind::Action && item.action == AppAction::RunCommand) {
            out.push_back(item.command);
        } else if (item.kind == MenuItemKind::Submenu) {
            const std::vector<BindingCommand> inner = menu_command_codes(item.items);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

// Only the first key counts: when it lacks ctrl or cannot be parsed, the answer is none even if a
// later key would do. The key is returned as the bindings spell it.
std::optional<std::string> menu_command_key(const EffectiveBindings& bindings, BindingCommand command) {
    const std::vector<std::string>& keys = keys_for_command(bindings, command);
    if (keys.empty()) return std::nullopt;
    const std::string& key = keys.front();
    // Menus show only keys held with ctrl (written "cmd", "ctrl" or "super").
    const std::optional<Keystroke> stroke = Keystroke::parse(key);
    if (!stroke || !stroke->ctrl) return std::nullopt;
    return key;
}

// Commands without a key fit for menus are left out, so results must be matched by command, not by
// position: three commands with the second unbound give two entries.
std::vector<MenuKeyBinding> menu_key_bindings(const EffectiveBindings& bindings,
                                              std::span<const BindingCommand> commands) {
    std::vector<MenuKeyBinding> out;
    for (const BindingCommand& command : commands)
        if (std::optional<std::string> key = menu_command_key(bindings, command))
            out.push_back({std::move(*key), command});
    return out;
}

std::optional<std::string> menu_item_shortcut(const EffectiveBindings& bindings, const MenuItem& item) {
    // Separators and submenus have an `action` field too, but nothing here sets it, so the kind
    // must be tested first.
    if (item.kind != MenuItemKind::Action) return std::nullopt;
    switch (item.action) {
        case AppAction::RunCommand:
            return menu_command_key(bindings, item.command);
        // Quit and close have fixed keys that do not come from `bindings`, so rebinding does not
        // change what is shown.
        case AppAction::Quit:
            return std::string(kQuitKeystroke);
        case AppAction::CloseWindow:
            return std::string(kCloseWindowKeystroke);
        default:
            return std::nullopt;
    }
}

}  // namespace quillon::app::settings
