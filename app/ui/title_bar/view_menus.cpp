/*
 * Builds the group and sort menus from the window's current view options and opens them through
 * the shared overlay menu. The rows carry a command name, mostly with the chosen value as a byte,
 * and their check marks come from comparing that value with the current option. Nothing here
 * changes an option; building only reads the window, and open_view_menu writes just the menu's
 * place and parent before handing over.
 */
#include "app/ui/title_bar/view_menus.h"

#include <array>
#include <string>
#include <utility>

#include "app/settings/copy.h"
#include "app/settings/view_options.h"
#include "app/settings/view_texts.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/unicode.h"

namespace quillon::app::ui::title_bar {

using app::window::QuillonWindow;
using app::window::commands::command_call;
using app::window::commands::OverlayMenuItem;
namespace payload = app::window::commands::payload;

namespace {

OverlayMenuItem checked_entry(std::string label, app::window::commands::CommandCall action, bool checked) {
    OverlayMenuItem row = OverlayMenuItem::entry(std::move(label), std::move(action));
    row.checked = checked;
    return row;
}

// The direction label with its first character in upper case ("Newest first").
std::string capitalised(std::string label) {
    // An empty label has no first character to raise and goes back as it is.
    if (label.empty()) return label;
    // This is a view into label, which must stay unchanged until the new string is built.
    const std::string_view first = unicode::first_scalars(label, 1);
    // The cut uses the byte length of the original character, not of its capital: "é" takes two
    // bytes in UTF-8, so the rest starts at byte 2 even if the upper-case form has another length.
    return unicode::to_upper_full(first) + label.substr(first.size());
}

}  // namespace

std::vector<OverlayMenuItem> group_by_items(const QuillonWindow& w) {
    // This is the order on screen. It may differ from the enum's, because a row sends its mode's
    // own value and not its position.
    static constexpr std::array<GroupMode, 6> kModes = {GroupMode::none,     GroupMode::kind, GroupMode::category,
                                                        GroupMode::modified, GroupMode::size, GroupMode::initial};
    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(w.catalog, "menu", "group_by")));
    for (const GroupMode mode : kModes)
        rows.push_back(
            checked_entry(settings::copy_text(w.catalog, "group_modes", settings::group_mode_label_key(mode)),
                          app::window::commands::command_call(
                              "group_by", app::window::commands::payload::Choice{static_cast<std::uint8_t>(mode)}),
                          mode == w.view_options.group_mode));
    // Works on the list itself, so it is called once the modes are in.
    app::window::panes::reset_view_item(w, rows);
    return rows;
}

std::vector<OverlayMenuItem> sort_by_items(const QuillonWindow& w) {
    static constexpr std::array<SortKey, 5> kKeys = {SortKey::name, SortKey::modified, SortKey::created, SortKey::size,
                                                     SortKey::kind};
    const settings::ViewOptions& options = w.view_options;
    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(w.catalog, "menu", "sort_by")));
    for (const SortKey key : kKeys)
        rows.push_back(
            checked_entry(settings::copy_text(w.catalog, "sort_keys", settings::sort_key_label_key(key)),
                          app::window::commands::command_call(
                              "sort_by", app::window::commands::payload::Choice{static_cast<std::uint8_t>(key)}),
                          key == options.sort_key));
    rows.push_back(OverlayMenuItem::separator());
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(w.catalog, "menu", "order")));
    // Ascending comes first and sends 0, descending sends 1. The labels are worded for the current
    // key, so they change with it.
    for (const bool descending : {false, true})
        rows.push_back(checked_entry(
            capitalised(settings::sort_direction_label(w.catalog, options.sort_key, descending)),
            app::window::commands::command_call(
                "sort_direction", app::window::commands::payload::Choice{static_cast<std::uint8_t>(descending)}),
            descending == options.descending));
    rows.push_back(OverlayMenuItem::separator());
    // Unlike the rows above, this command carries no value; the check mark shows the current
    // setting.
    rows.push_back(checked_entry(settings::copy_text(w.catalog, "menu", "folders_on_top"),
                                 app::window::commands::command_call("folders_first"), options.folders_first));
    app::window::panes::reset_view_item(w, rows);
    return rows;
}

void open_view_menu(QuillonWindow& w, std::vector<OverlayMenuItem> rows, uikit::Point<float> anchor,
                    uikit::Ctx<QuillonWindow>& cx) {
    // The same anchor goes into the window's menu record and into the menu itself, so the two
    // agree when it opens.
    w.chrome->menu.anchor = anchor;
    // Drops a parent left by an earlier menu, since this one is opened from a button.
    w.chrome->menu.parent.reset();
    app::window::commands::open_overlay_menu(w, app::window::commands::overlay_menu_of(std::move(rows), anchor), cx);
}

}  // namespace quillon::app::ui::title_bar
