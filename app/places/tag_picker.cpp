#include "app/places/tag_picker.h"

#include <algorithm>
#include <utility>

#include "app/places/places_record.h"
#include "app/places/tags.h"
#include "app/ui/components/text_input.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/element/list.h"

namespace quillon::app::places {

namespace stdfs = std::filesystem;
using window::QuillonWindow;
using window::TagPicker;

namespace {

std::string filter_text(const TagPicker& picker, const uikit::App& app) {
    if (!picker.filter.is_valid()) return {};
    return app.read(picker.filter).text;
}

void redraw(QuillonWindow& w, TagPickerCx& cx) {
    w.redraw();
    cx.notify();
}

}  // namespace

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

void open_tag_picker(QuillonWindow& w, std::optional<std::vector<stdfs::path>> items, uikit::Window& window,
                     TagPickerCx& cx) {
    std::vector<stdfs::path> chosen = items ? std::move(*items) : window::panes::selected_paths(w);
    if (chosen.empty() || w.places->effects.shown_view(w, w.tab.id) != nullptr) return;
    load_tags(w, chosen);

    uikit::Handle<ui::components::TextInput> filter = ui::components::new_text_input(cx.app());
    uikit::Subscription subscription = cx.subscribe<ui::components::InputChanged>(
        filter, [](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&,
                   const ui::components::InputChanged&, TagPickerCx& wcx) {
            // Every edit of the filter starts again at the first row.
            TagPicker* picker = self.modal->get<TagPicker>();
            if (!picker) return;
            picker->highlight = 0;
            picker->scroll.set_offset(0);
            redraw(self, wcx);
        });
    *w.modal = TagPicker{std::move(chosen), filter, std::move(subscription), 0, std::nullopt, {}, std::nullopt};
    ui::components::focus_search_input(window, filter);
    redraw(w, cx);
}

std::vector<TagPickerRow> tag_picker_rows(const QuillonWindow& w, const uikit::App& app) {
    const TagPicker* picker = w.modal->get<TagPicker>();
    if (!picker) return {};
    return picker_rows(w.settings.tags, filter_text(*picker, app));
}

TagColor new_tag_color(const QuillonWindow& w) {
    const TagPicker* picker = w.modal->get<TagPicker>();
    if (picker && picker->chosen_color) return *picker->chosen_color;
    return next_tag_color(w.settings.tags);
}

void tag_picker_confirm(QuillonWindow& w, std::optional<std::size_t> row, uikit::Window&, TagPickerCx& cx) {
    TagPicker* picker = w.modal->get<TagPicker>();
    if (!picker) return;
    std::vector<TagPickerRow> rows = tag_picker_rows(w, cx.app());
    const std::size_t at = row.value_or(picker->highlight);
    // The rows may have changed since the frame the click or key was aimed at.
    if (at >= rows.size()) return;
    const std::vector<stdfs::path> items = picker->items;
    const std::optional<TagColor> chosen = picker->chosen_color;
    if (const auto* create = std::get_if<CreateTagRow>(&rows[at])) {
        const TagColor color = new_tag_color(w);
        const uikit::Handle<ui::components::TextInput> filter = picker->filter;
        picker->highlight = 0;
        if (filter.is_valid())
            cx.app().update(filter, [](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
                field.clear_text(fcx);
            });
        toggle_tag(w, items, tag_change::Add{create->name, color});
    } else {
        const settings::TagEntry& tag = std::get<settings::TagEntry>(rows[at]);
        if (tag_states_for_selection(w.places->tag_cache, items).every.contains(tag.name))
            toggle_tag(w, items, tag_change::Remove{tag.name});
        else
            toggle_tag(w, items, tag_change::Add{tag.name, chosen.value_or(tag.color)});
    }
    redraw(w, cx);
}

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

void tag_picker_step(QuillonWindow& w, bool down, TagPickerCx& cx) {
    if (!w.modal->get<TagPicker>()) return;
    const std::size_t count = tag_picker_rows(w, cx.app()).size();
    TagPicker* picker = w.modal->get<TagPicker>();
    if (count == 0) return;
    if (down)
        picker->highlight = std::min(picker->highlight + 1, count - 1);
    else if (picker->highlight > 0)
        --picker->highlight;
    reveal_row(picker->scroll, picker->highlight);
    redraw(w, cx);
}

void point_at_row(QuillonWindow& w, std::size_t row, TagPickerCx& cx) {
    if (TagPicker* picker = w.modal->get<TagPicker>()) picker->pointer_row = row;
    redraw(w, cx);
}

}  // namespace quillon::app::places
