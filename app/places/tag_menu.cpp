/*
 * Builds the rows of the Tags submenu and handles the rename dialog's opening and the clicks on
 * the tag picker. Building the menu changes nothing: its rows carry named commands with the items
 * as payload, and the states come from the tag cache as it stands at that moment. The other
 * functions act on the host's dialog slot and then ask for a redraw.
 */
#include "app/places/tag_menu.h"

#include <algorithm>

#include "app/places/places_host.h"
#include "app/places/tag_picker.h"
#include "app/places/tags.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "uikit/app.h"

namespace quillon::app::places {

namespace stdfs = std::filesystem;
using menus::command_call;
namespace payload = menus::payload;
using menus::OverlayMenuItem;

menus::MenuColorDot tag_swatch(TagColor color) {
    if (color == TagColor::none) return {};
    // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; each cast
    // keeps the low byte, so 0x3366CC gives 0x33, 0x66 and 0xCC.
    const std::uint32_t rgb = tag_display_rgb(color);
    return {menus::MenuColorDot::Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                     static_cast<std::uint8_t>(rgb)}};
}

std::vector<OverlayMenuItem> tags_menu(const std::vector<settings::TagEntry>& tags,
                                       const settings::CopyCatalog& catalog, const TagCache& cache,
                                       const std::vector<stdfs::path>& items) {
    const TagStates states = tag_states_for_selection(cache, items);

    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(catalog, "tags", "title")));
    for (const settings::TagEntry& tag : sort_tags(tags)) {
        const bool some = states.some.contains(tag.name);
        // Only the label gets the dash; the payload keeps the plain name, which is what the
        // command matches tags by.
        OverlayMenuItem row =
            OverlayMenuItem::entry(some ? "\u2013 " + tag.name : tag.name,
                                   menus::command_call("toggle_tag", menus::payload::Named{tag.name, items}));
        row.checked = states.every.contains(tag.name);
        if (tag.color != TagColor::none) row.icon = tag_swatch(tag.color);
        rows.push_back(std::move(row));
    }
    rows.push_back(OverlayMenuItem::separator());
    OverlayMenuItem remove_all =
        OverlayMenuItem::entry(settings::copy_text(catalog, "menu", "remove_all_tags"),
                               menus::command_call("remove_all_tags", menus::payload::Items{items}));
    remove_all.enabled = !states.every.empty() || !states.some.empty();
    rows.push_back(std::move(remove_all));
    // Without items the payload is an empty path.
    rows.push_back(OverlayMenuItem::entry(
        settings::copy_text(catalog, "menu", "edit_tags"),
        menus::command_call("tag_selection",
                            menus::payload::Entry{items.empty() ? stdfs::path() : items.front(), false})));
    return rows;
}

void open_rename_tag_dialog(PlacesHost& host, std::string name, uikit::Window& window) {
    // The field reads the name before the next line moves it into the dialog.
    auto field = ui::components::new_text_input_with_text(host.app(), name);
    host.show_dialog(RenameTag{std::move(name), field});
    ui::components::focus_search_input(window, field);
    host.redraw();
    host.notify();
}

void pick_tag_picker_row(PlacesHost& host, std::size_t row, uikit::Window& window) {
    tag_picker_confirm(host, row, window);
}

void pick_tag_picker_color(PlacesHost& host, TagColor color) {
    if (auto* picker = host.dialog<TagPicker>()) picker->chosen_color = color;
    host.redraw();
    host.notify();
}

}  // namespace quillon::app::places
