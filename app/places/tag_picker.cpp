/*
 * Runs the tag picker: it opens the dialog, works out its rows, moves its highlight and turns a
 * confirmed row into a tag change. The picker keeps only the items, the filter field, the
 * highlight, the scroll position and the picked colour; the rows are worked out again from the
 * settings and the filter on each use. A row index is therefore checked against fresh rows before
 * it is applied. The tag writes themselves go through toggle_tag, and item states are read from
 * the record's tag cache.
 */
#include "app/places/tag_picker.h"

#include <algorithm>
#include <utility>

#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "app/places/tags.h"
#include "app/places/virtual_view.h"
#include "app/ui/components/text_input.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/element/list.h"

namespace quillon::app::places {

namespace stdfs = std::filesystem;

namespace {

std::string filter_text(const TagPicker& picker, const uikit::App& app) {
    if (!picker.filter.is_valid()) return {};
    return app.read(picker.filter).text;
}

void redraw(PlacesHost& host) {
    host.redraw();
    host.notify();
}

// The rows of the open picker over the tag list of the settings.
std::vector<TagPickerRow> rows_of(PlacesHost& host) {
    return tag_picker_rows(host.dialog<TagPicker>(), host.settings().tags, host.app());
}

}  // namespace

// The two tests differ on purpose of result: the create row looks for an exact name, the filter
// for a lower-cased part. With the tags "Work" and "Home", typing " work " gives the create row
// "work" followed by "Work"; typing "Work" gives the tag alone.
std::vector<TagPickerRow> picker_rows(const std::vector<settings::TagEntry>& tags, std::string_view typed) {
    const std::string_view trimmed = unicode::trim_white_space(typed);
    const std::string query = unicode::to_lower_full(trimmed);
    std::vector<TagPickerRow> rows;
    const bool named = std::ranges::any_of(tags, [&](const settings::TagEntry& tag) { return tag.name == trimmed; });
    if (!trimmed.empty() && !named) rows.emplace_back(CreateTagRow{std::string(trimmed)});
    for (settings::TagEntry& tag : sort_tags(tags))
        if (query.empty() || unicode::to_lower_full(tag.name).find(query) != std::string::npos)
            rows.emplace_back(std::move(tag));
    return rows;
}

void open_tag_picker(PlacesHost& host, std::optional<std::vector<stdfs::path>> items, uikit::Window& window) {
    // A given list wins even when it is empty, in which case nothing opens; the selection is used
    // only when no list was passed.
    std::vector<stdfs::path> chosen = items ? std::move(*items) : host.selected_paths();
    if (chosen.empty() || host.shown_view(host.tab().id) != nullptr) return;
    load_tags(host, chosen);

    uikit::Handle<ui::components::TextInput> filter = ui::components::new_text_input(host.app());
    uikit::Subscription subscription = host.on_field_changed(filter, [](PlacesHost& self) {
        // Every edit of the filter starts again at the first row.
        TagPicker* picker = self.dialog<TagPicker>();
        if (!picker) return;
        picker->highlight = 0;
        picker->scroll.set_offset(0);
        redraw(self);
    });
    // The picker holds the subscription beside the field it watches, so both belong to the
    // dialog's own state.
    host.show_dialog(TagPicker{std::move(chosen), filter, std::move(subscription), 0, std::nullopt, {}, std::nullopt});
    ui::components::focus_search_input(window, filter);
    redraw(host);
}

std::vector<TagPickerRow> tag_picker_rows(const TagPicker* picker, const std::vector<settings::TagEntry>& tags,
                                          const uikit::App& app) {
    if (!picker) return {};
    return picker_rows(tags, filter_text(*picker, app));
}

TagColor new_tag_color(const TagPicker* picker, const std::vector<settings::TagEntry>& tags) {
    if (picker && picker->chosen_color) return *picker->chosen_color;
    return next_tag_color(tags);
}

void tag_picker_confirm(PlacesHost& host, std::optional<std::size_t> row, uikit::Window&) {
    TagPicker* picker = host.dialog<TagPicker>();
    if (!picker) return;
    // These rows own their strings, so the create row's name outlives the clearing of the filter
    // below.
    std::vector<TagPickerRow> rows = rows_of(host);
    const std::size_t at = row.value_or(picker->highlight);
    // The rows may have changed since the frame the click or key was aimed at.
    if (at >= rows.size()) return;
    const std::vector<stdfs::path> items = picker->items;
    const std::optional<TagColor> chosen = picker->chosen_color;
    if (const auto* create = std::get_if<CreateTagRow>(&rows[at])) {
        // The colour is settled before toggle_tag enters the new tag in the list, where it would
        // count as a colour in use.
        const TagColor color = new_tag_color(host.dialog<TagPicker>(), host.settings().tags);
        const uikit::Handle<ui::components::TextInput> filter = picker->filter;
        picker->highlight = 0;
        if (filter.is_valid())
            host.app().update(filter, [](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
                field.clear_text(fcx);
            });
        toggle_tag(host, items, tag_change::Add{create->name, color});
    } else {
        const settings::TagEntry& tag = std::get<settings::TagEntry>(rows[at]);
        // The test uses cached states, so an item whose tags are not loaded counts as untagged and
        // the row adds the tag.
        if (tag_states_for_selection(host.record().tag_cache, items).every.contains(tag.name))
            toggle_tag(host, items, tag_change::Remove{tag.name});
        else
            toggle_tag(host, items, tag_change::Add{tag.name, chosen.value_or(tag.color)});
    }
    redraw(host);
}

// Row 10 has top 310 and bottom 310 + 30 + 8 = 348. In a view 200 high at offset 0 it lies below
// the edge, so the offset becomes 148; going back to row 2, with top 62, then sets it to 62. A row
// already in view moves nothing.
void reveal_row(const uikit::ScrollHandle& scroll, std::size_t row) {
    const float view = scroll.viewport().size.height;
    if (view <= 0) return;
    // The row with the list's padding around it.
    const float top = static_cast<float>(row) * (kRowHeight + kRowGap);
    const float bottom = top + kRowHeight + 2 * kListPadding;
    if (top < scroll.offset())
        scroll.state().offset = top;
    else if (bottom > scroll.offset() + view)
        scroll.state().offset = bottom - view;
}

void tag_picker_step(PlacesHost& host, bool down) {
    if (!host.dialog<TagPicker>()) return;
    const std::size_t count = rows_of(host).size();
    TagPicker* picker = host.dialog<TagPicker>();
    if (count == 0) return;
    // The clamp also covers a highlight left beyond a list that has become shorter: from 8 with 3
    // rows, a step down lands on row 2.
    if (down)
        picker->highlight = std::min(picker->highlight + 1, count - 1);
    else if (picker->highlight > 0)
        --picker->highlight;
    reveal_row(picker->scroll, picker->highlight);
    redraw(host);
}

void point_at_row(PlacesHost& host, std::size_t row) {
    if (TagPicker* picker = host.dialog<TagPicker>()) picker->pointer_row = row;
    redraw(host);
}

}  // namespace quillon::app::places
