/*
 * Builds the user-visible texts for the view options from the copy catalog. Sentences with
 * placeholders are fetched as templates, then filled with labels looked up through the key
 * functions of the view options.
 */
#include "app/settings/view_texts.h"

namespace quillon::app::settings {
namespace {

// Changes the first occurrence only; a template without the placeholder is left as it is.
void replace_first(std::string& text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string sort_direction_label(const CopyCatalog& catalog, SortKey key, bool descending) {
    return copy_text(catalog, "sort_directions", sort_direction_key(key, descending));
}

std::string echo_sorted(const CopyCatalog& catalog, bool descending, SortKey key) {
    std::string text = copy_text(catalog, "echo", "sorted");
    replace_first(text, "{key}", copy_str(catalog, "sort_keys", sort_key_label_key(key)));
    replace_first(text, "{direction}", sort_direction_label(catalog, key, descending));
    return text;
}

// Turning grouping off has its own sentence, since there is no mode to name in it.
std::string echo_grouped(const CopyCatalog& catalog, GroupMode mode) {
    if (mode == GroupMode::none) return copy_text(catalog, "echo", "group_off");
    std::string text = copy_text(catalog, "echo", "grouped");
    replace_first(text, "{mode}", copy_str(catalog, "group_modes", group_mode_label_key(mode)));
    return text;
}

// `was_on` is the state before the toggle, so true picks the text that says the option is now off.
std::string echo_folders_first(const CopyCatalog& catalog, bool was_on) {
    return copy_text(catalog, "echo", was_on ? "folders_first_off" : "folders_first_on");
}

std::string echo_view_reset(const CopyCatalog& catalog) {
    return copy_text(catalog, "echo", "view_reset");
}

// Returns nullopt when all the options already have their default values, as a reset would change
// nothing.
std::optional<std::string> reset_view_label(const CopyCatalog& catalog, const ViewOptions& options) {
    if (!differs_from_default(options)) return std::nullopt;
    return copy_text(catalog, "menu", "reset_view");
}

std::vector<HiddenItemsEntry> hidden_items_menu(const CopyCatalog& catalog, HiddenMode current) {
    std::vector<HiddenItemsEntry> entries = {
        {copy_text(catalog, "settings", "hidden_hide"), HiddenMode::hide},
        {copy_text(catalog, "settings", "hidden_show"), HiddenMode::show},
        {copy_text(catalog, "settings", "hidden_only"), HiddenMode::only},
    };
    // Compares every entry with `current`, so the one mode in force is checked and the other two
    // are not.
    for (HiddenItemsEntry& entry : entries) entry.checked = entry.mode == current;
    return entries;
}

}  // namespace quillon::app::settings
