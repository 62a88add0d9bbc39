/*
 * Builds the menu bar's menus as plain data from the text catalogue and works out which shortcut
 * stands beside an item. build_app_menus makes the items, and menu_command_codes walks such items
 * to collect the commands that are not application-wide. A list of commands like that can go to
 * menu_key_bindings, which takes its keys from menu_command_key; menu_item_shortcut uses the same
 * function, so the key bound and the key shown agree. Nothing is kept between calls, so a changed
 * catalogue or changed bindings take effect only when the caller builds again.
 */
#include "app/settings/menus/menus.h"

#include <utility>

#include "app/settings/command_ids.h"
#include "app/settings/keybindings.h"
#include "core/keystroke.h"

namespace quillon::app::settings::menus {
namespace {

// Relies on MenuItem's default kind being Separator; with another default, these empty items would
// turn into blank actions or submenus.
MenuItem separator() {
    return {};
}

// Pairs the catalogue with the two ways an item gets its label: a text from the `app_menu`
// section, passed in by the caller, or the command's own label from the `commands` section.
class MenuBuilder {
public:
    explicit MenuBuilder(const CopyCatalog& catalog) : catalog_(catalog) {}

    // An `app_menu` text, with the product name put in.
    std::string app(std::string_view key) const { return fill_product_name(copy_str(catalog_, "app_menu", key)); }

    // Needs no catalogue because the label arrives finished, hence static. The command must be set
    // for every Action item, since the functions below read it as soon as they see that kind.
    static MenuItem run(std::string label, CommandId command) {
        MenuItem item;
        item.kind = MenuItemKind::Action;
        item.label = std::move(label);
        item.command = command;
        return item;
    }
    // A command under its own label, the one the palette shows.
    MenuItem run(CommandId command) const {
        // The command table's row supplies the catalogue key, so renaming a label in the table
        // also needs the matching entry under `commands`.
        return run(copy_text(catalog_, "commands", command_row(command).label), command);
    }

    // Leaves `items` empty because the system supplies the entries; menu_command_codes therefore
    // finds nothing to collect inside such a submenu.
    static MenuItem system_submenu(std::string label, SystemMenu kind) {
        MenuItem item;
        item.kind = MenuItemKind::Submenu;
        item.label = std::move(label);
        item.system = kind;
        return item;
    }

private:
    // Held by reference, so the catalogue must outlive the builder. Here the builder is a local of
    // build_app_menus and ends with the call.
    const CopyCatalog& catalog_;
};

}  // namespace

// The order of the push_back calls is part of the contract: menu_as_popup picks a menu by its
// position, 0 being the application menu, 1 File and 6 Help. Inserting a menu in the middle shifts
// the later ones.
std::vector<Menu> build_app_menus(const CopyCatalog& catalog) {
    const MenuBuilder m(catalog);
    using B = MenuBuilder;
    using C = CommandId;
    std::vector<Menu> menus;

    // The first menu is named by the product name constant, not by a catalogue text, so its title
    // is the same in every catalogue.
    menus.push_back({std::string(kProductName),
                     {
                         B::run(m.app("about"), C::about),
                         B::run(m.app("check_updates"), C::check_for_updates),
                         separator(),
                         B::run(m.app("settings"), C::settings),
                         B::run(m.app("shortcuts"), C::shortcut_map),
                         separator(),
                         B::system_submenu(m.app("services"), SystemMenu::Services),
                         separator(),
                         B::run(m.app("hide"), C::hide_app),
                         B::run(m.app("hide_others"), C::hide_others),
                         B::run(m.app("show_all"), C::show_all),
                         separator(),
                         B::run(m.app("quit"), C::quit),
                     }});

    // Items made with m.app carry wording of their own for the menu, while m.run(C::...) reuses
    // the label of the command. The text key and the command name may differ: `close_tab` labels
    // the close_window command, and `move_to_trash` labels delete_selection.
    menus.push_back({m.app("file"),
                     {
                         m.run(C::new_tab),
                         m.run(C::new_folder),
                         m.run(C::new_file),
                         separator(),
                         B::run(m.app("open"), C::open_selected),
                         m.run(C::show_open_with),
                         m.run(C::open_folder_in_new_tab),
                         B::run(m.app("quick_look"), C::preview),
                         m.run(C::get_info),
                         separator(),
                         B::run(m.app("rename"), C::rename),
                         B::run(m.app("duplicate"), C::duplicate),
                         m.run(C::move_to_new_folder),
                         m.run(C::compress),
                         m.run(C::checksum),
                         B::run(m.app("tags"), C::tag_selection),
                         m.run(C::pin_toggle),
                         B::run(m.app("add_to_copy_list"), C::add_to_copy_list),
                         separator(),
                         B::run(m.app("move_to_trash"), C::delete_selection),
                         B::run(m.app("delete_immediately"), C::delete_immediately),
                         B::run(m.app("secure_delete"), C::secure_delete),
                         m.run(C::empty_trash),
                         separator(),
                         B::run(m.app("close_tab"), C::close_window),
                         m.run(C::close_other_tabs),
                     }});

    menus.push_back({m.app("edit"),
                     {
                         m.run(C::undo),
                         B::run(m.app("redo"), C::redo),
                         separator(),
                         B::run(m.app("cut"), C::cut_items),
                         B::run(m.app("copy"), C::copy_items),
                         B::run(m.app("paste"), C::paste_items),
                         B::run(m.app("move_here"), C::move_items_here),
                         m.run(C::select_all),
                         separator(),
                         m.run(C::copy_pathname),
                         m.run(C::copy_name),
                         separator(),
                         m.run(C::search),
                         B::run(m.app("palette"), C::palette),
                     }});

    menus.push_back({m.app("view"),
                     {
                         m.run(C::view_compact),
                         m.run(C::view_details),
                         m.run(C::view_preview),
                         m.run(C::view_grid),
                         m.run(C::icon_larger),
                         m.run(C::icon_smaller),
                         separator(),
                         m.run(C::cycle_sort),
                         m.run(C::cycle_group),
                         m.run(C::toggle_hidden),
                         separator(),
                         m.run(C::toggle_split),
                         m.run(C::switch_pane),
                         m.run(C::toggle_copy_list),
                         m.run(C::toggle_terminal),
                         separator(),
                         m.run(C::toggle_theme),
                     }});

    menus.push_back({m.app("go"),
                     {
                         m.run(C::go_back),
                         m.run(C::go_forward),
                         separator(),
                         m.run(C::go_to_path),
                         m.run(C::connect),
                         separator(),
                         m.run(C::reveal_in_finder),
                         m.run(C::open_terminal),
                         m.run(C::open_editor),
                     }});

    menus.push_back({m.app("window"),
                     {
                         B::run(m.app("minimize"), C::minimize),
                         B::run(m.app("zoom"), C::zoom),
                         separator(),
                         m.run(C::next_tab),
                         m.run(C::previous_tab),
                         m.run(C::move_tab_left),
                         m.run(C::move_tab_right),
                         m.run(C::move_tab_to_other_pane),
                         m.run(C::swap_panes),
                         m.run(C::copy_to_other_pane),
                         m.run(C::move_to_other_pane),
                     }});

    // The shortcuts, update and about commands also stand in the application menu, so a command is
    // not unique across the menus. Code that gathers commands from several menus must expect
    // repeats.
    menus.push_back({m.app("help"),
                     {
                         B::run(m.app("shortcuts"), C::shortcut_map),
                         m.run(C::show_tour),
                         separator(),
                         B::run(m.app("website"), C::open_website),
                         B::run(m.app("check_updates"), C::check_for_updates),
                         B::run(m.app("about"), C::about),
                     }});
    return menus;
}

// Walks depth first, so a submenu's commands land where the submenu stands: for action A, a
// submenu holding B and C, then action D, the result is A, B, C, D. Repeated commands stay
// repeated, and an empty span gives an empty list.
std::vector<CommandId> menu_command_codes(std::span<const MenuItem> items) {
    std::vector<CommandId> out;
    for (const MenuItem& item : items) {
        // The kind is tested before the table lookup because separators and submenus hold only a
        // value-initialised command, which must not be taken for a chosen one.
        if (item.kind == MenuItemKind::Action && !command_row(item.command).app_wide) {
            out.push_back(item.command);
        } else if (item.kind == MenuItemKind::Submenu) {
            const std::vector<CommandId> inner = menu_command_codes(item.items);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

// Yields a key only if the command has one, the first parses and it holds ctrl. With "ctrl-t"
// first the result is "ctrl-t"; with "f5" first it is none.
std::optional<std::string> menu_command_key(const EffectiveBindings& bindings, CommandId command) {
    const std::vector<std::string>& keys = keys_for_command(bindings, command);
    if (keys.empty()) return std::nullopt;
    // Only the front key counts; later ones are not tried. A command bound to "f5" and then
    // "ctrl-r" shows no menu shortcut, so the order of the keys matters here.
    const std::string& key = keys.front();
    // Menus show only keys held with ctrl (written "cmd", "ctrl" or "super").
    const std::optional<Keystroke> stroke = Keystroke::parse(key);
    // The parse test must come first, since reading `ctrl` from an empty optional is undefined.
    // The original string is returned, not the parsed stroke, so its spelling is kept.
    if (!stroke || !stroke->ctrl) return std::nullopt;
    return key;
}

// Commands without a menu key are skipped, so the result can be shorter than the input and
// positions do not correspond. A command given twice is bound twice.
std::vector<MenuKeyBinding> menu_key_bindings(const EffectiveBindings& bindings, std::span<const CommandId> commands) {
    std::vector<MenuKeyBinding> out;
    for (const CommandId command : commands)
        if (std::optional<std::string> key = menu_command_key(bindings, command))
            out.push_back({std::move(*key), command});
    return out;
}

// The two fixed keystrokes are settled before the bindings are consulted, so a user's key for quit
// or close_window does not change what the item shows. Separators and submenus leave at the first
// test, before their unset command is read.
std::optional<std::string> menu_item_shortcut(const EffectiveBindings& bindings, const MenuItem& item) {
    if (item.kind != MenuItemKind::Action) return std::nullopt;
    if (item.command == CommandId::quit) return std::string(kQuitKeystroke);
    if (item.command == CommandId::close_window) return std::string(kCloseWindowKeystroke);
    return menu_command_key(bindings, item.command);
}

}  // namespace quillon::app::settings::menus
