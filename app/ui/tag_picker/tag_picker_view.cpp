/*
 * Builds the element tree of the tag picker from the picker held in the dialog slot, the window's
 * tag settings and the cached tags of the items. render_tag_picker returns an empty element unless
 * a picker with a live filter field is there; otherwise it works out the rows once and stacks the
 * header, the list and the swatches in a card. Rows and swatches don't change tags themselves:
 * their listeners pass an index or a colour to the functions in `places`, and a later drawing
 * shows the outcome.
 */
#include "app/ui/tag_picker/tag_picker_view.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/places/places_record.h"
#include "app/places/tag_menu.h"
#include "app/places/tag_picker.h"
#include "app/places/tags.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::tag_picker {

using namespace std::chrono_literals;
using app::window::QuillonWindow;
using app::window::TagPicker;
using uikit::Box;
using uikit::px;
using uikit::rem;
using uikit::Rgba;
using uikit::Text;
using PickerViewCx = uikit::Ctx<QuillonWindow>;

namespace {

constexpr float kBackdropTop = 96;
// The list scrolls beyond this height. With the 40 px header it leaves 120 of the card's 420 px
// for the swatch row, so a long list of tags does not push the swatches out.
constexpr float kListMaxHeight = 260;
constexpr auto kSwatchTooltipDelay = 300ms;

// The row's mark of the tag's state on the items.
enum class TagState { every, some, none };

Rgba tag_rgb(TagColor color) {
    return uikit::rgb8(tag_display_rgb(color));
}

// Returns the box it was given, not a copy, so a call can style a box in place or sit inside a
// move of that box, as tag_list does.
Box& row_font(Box& box) {
    return box.font_family("Inter").text_size(rem(0.8125f)).font_weight(400).line_height(rem(1.125f));
}

Box header(const TagPicker& picker, const QuillonWindow& w, const settings::ThemePalette& palette, PickerViewCx& cx) {
    const bool dark = w.theme == settings::Theme::dark;
    Text placeholder(settings::copy_text(w.catalog, "tags", "placeholder"));
    placeholder.text_color(palette.text_faint).truncate();
    Box head;
    head.id("tag-picker-header")
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .h(px(40))
        .shrink_0()
        .padding_x(rem(0.75f))
        .border_b(1)
        .border_color(palette.border)
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(components::icon(fs::Icon::MagnifyingGlass, fs::IconWeight::Light,
                                dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F), 16))
        .child(components::text_field(cx.app(), picker.filter, w.chrome->caret.visible,
                                      uikit::Element(std::move(placeholder)), palette));
    return head;
}

// TagColor::none has no fill of its own, so it is drawn as a ring of the same size; 5 is half of
// the 10 px side and makes the box a circle.
Box colour_dot(TagColor color, const settings::ThemePalette& palette) {
    Box dot;
    dot.id("tag-dot").size(px(10)).shrink_0().rounded(5);
    if (color == TagColor::none)
        dot.border(1).border_color(palette.text_muted);
    else
        dot.bg(tag_rgb(color));
    return dot;
}

// The listeners capture the index alone, so it has to be the row's place in the list that was
// drawn; it also makes the element id unique within the list.
Box row_box(std::size_t index, bool highlighted, const settings::ThemePalette& palette, PickerViewCx& cx) {
    Box row;
    row.id(uikit::ElementId("tag-row", static_cast<std::uint64_t>(index)))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .h(px(places::kRowHeight))
        .shrink_0()
        .padding_x(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(cx.listener(
            [index](QuillonWindow& self, const uikit::ClickEvent&, uikit::EventCx& event, PickerViewCx& wcx) {
                places::pick_tag_picker_row(app::window::hosts::places_host(self, wcx).ref(), index, event.window());
            }))
        .on_hover(cx.listener([index](QuillonWindow& self, const bool& hovered, uikit::EventCx&, PickerViewCx& wcx) {
            // Only entering counts: leaving a row reports nothing, so it does not undo what
            // entering it recorded.
            if (hovered) places::point_at_row(app::window::hosts::places_host(self, wcx).ref(), index);
        }));
    row_font(row);
    // The highlighted row gets no hover fill, which would otherwise replace its selection colour
    // under the pointer.
    if (highlighted)
        row.bg(palette.selection);
    else
        row.hover([fill = palette.hover()](uikit::StylePatch& s) { s.bg(fill); });
    return row;
}

Box row_element(const places::TagPickerRow& entry, std::size_t index, bool highlighted, const places::TagStates& states,
                const QuillonWindow& w, const settings::ThemePalette& palette, PickerViewCx& cx) {
    std::string mark;
    std::string label;
    std::string accessible;
    TagColor dot = TagColor::none;
    if (const auto* create = std::get_if<places::CreateTagRow>(&entry)) {
        label = settings::fill_placeholder(settings::copy_str(w.catalog, "tags", "create"), "{name}", create->name);
        accessible = label;
        // The dot previews the colour the new tag would get, worked out from the picker and the
        // existing tags.
        dot = places::new_tag_color(w.modal->get<TagPicker>(), w.settings.tags);
    } else {
        const settings::TagEntry& tag = std::get<settings::TagEntry>(entry);
        label = tag.name;
        dot = tag.color;
        // `every` is tested first, so a name found in both sets would count as being on all items.
        const TagState state = states.every.contains(tag.name)  ? TagState::every
                               : states.some.contains(tag.name) ? TagState::some
                                                                : TagState::none;
        // The mark is a bare symbol, so the row's accessible name says the same in words; a tag on
        // none of the items has neither mark nor extra words.
        if (state == TagState::every) {
            mark = "\u2713";
            accessible =
                settings::fill_placeholder(settings::copy_str(w.catalog, "tags", "aria_all"), "{name}", tag.name);
        } else if (state == TagState::some) {
            mark = "\u2013";
            accessible =
                settings::fill_placeholder(settings::copy_str(w.catalog, "tags", "aria_some"), "{name}", tag.name);
        } else {
            accessible = tag.name;
        }
    }
    Box mark_box;
    // The box keeps its 14 px even without a mark, so dots and labels line up in all rows.
    mark_box.id("tag-mark").w(px(14)).shrink_0().text_color(palette.text_muted);
    if (!mark.empty()) mark_box.child(Text(std::move(mark)));
    Box label_box;
    // A zero basis and minimum width let the label shrink below its text, so a long name is cut
    // off instead of pushing the row wider.
    label_box.id("tag-label")
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .overflow_hidden()
        .child(Text(std::move(label)).truncate());

    Box row = row_box(index, highlighted, palette, cx);
    row.accessible_name(std::move(accessible))
        .child(std::move(mark_box))
        .child(colour_dot(dot, palette))
        .child(std::move(label_box));
    return row;
}

uikit::Element tag_list(const TagPicker& picker, const std::vector<places::TagPickerRow>& rows, const QuillonWindow& w,
                        const settings::ThemePalette& palette, PickerViewCx& cx) {
    Box content;
    content.flex_col().p(px(places::kListPadding)).gap(px(places::kRowGap)).text_color(palette.text);
    if (rows.empty()) {
        Box empty;
        empty.id("tag-list-empty")
            .flex_row()
            .items_center()
            .h(rem(2))
            .padding_x(rem(0.75f))
            .text_color(palette.text_muted)
            .child(Text(settings::copy_text(w.catalog, "tags", "none")));
        content.child(std::move(row_font(empty)));
    } else {
        // Worked out once for all rows, since the states depend on the items and not on the row.
        const places::TagStates states = places::tag_states_for_selection(w.places->tag_cache, picker.items);
        for (std::size_t i = 0; i < rows.size(); ++i)
            content.child(row_element(rows[i], i, i == picker.highlight, states, w, palette, cx));
    }
    components::ScrollBox list("tag-list", picker.scroll, std::move(content));
    list.max_h(px(kListMaxHeight)).shrink_0();
    return list;
}

Box swatches(const TagPicker& picker, const QuillonWindow& w, const settings::ThemePalette& palette,
             uikit::Window& window, PickerViewCx& cx) {
    Box row;
    row.id("tag-colors")
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .shrink_0()
        .padding_x(rem(0.75f))
        .padding_y(rem(0.5f))
        .border_t(1)
        .border_color(palette.border);
    for (std::uint8_t value = 1; value <= 7; ++value) {
        const auto color = static_cast<TagColor>(value);
        const uikit::ElementId id("tag-color", value);
        // Used twice: copied for the accessible name, then moved into the tooltip, so the tooltip
        // has to come last.
        std::string name = settings::copy_text(w.catalog, "tags", tag_color_key(color));
        Box swatch;
        swatch.id(id)
            .size(px(16))
            .shrink_0()
            .rounded(8)
            .bg(tag_rgb(color))
            .cursor(uikit::CursorStyle::PointingHand)
            .accessible_name(name)
            .on_click(
                cx.listener([color](QuillonWindow& self, const uikit::ClickEvent&, uikit::EventCx&, PickerViewCx& wcx) {
                    places::pick_tag_picker_color(app::window::hosts::places_host(self, wcx).ref(), color);
                }));
        // An unset `chosen_color` equals no colour, so no swatch is ringed until one has been
        // picked.
        if (picker.chosen_color == color) swatch.border(2).border_color(palette.text);
        // Attached before the swatch is moved into the row; after that the local box must not be
        // used.
        uikit::tooltip(window, swatch, id, kSwatchTooltipDelay, components::tooltip_builder(std::move(name), w.theme));
        row.child(std::move(swatch));
    }
    return row;
}

}  // namespace

uikit::Element render_tag_picker(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                 PickerViewCx& cx) {
    // Null when the slot is empty or holds another dialog; the filter's handle is checked too
    // because the header draws the text field through it.
    TagPicker* picker = w.modal->get<TagPicker>();
    if (!picker || !picker->filter.is_valid()) return {};
    const bool dark = w.theme == settings::Theme::dark;
    // Computed after the check, and once, so that the rows drawn and the indexes their listeners
    // send describe the same list.
    const std::vector<places::TagPickerRow> rows = places::tag_picker_rows(picker, w.settings.tags, cx.app());

    Box card;
    card.id("tag-picker")
        .role(uikit::Role::Dialog)
        .accessible_name(settings::copy_text(w.catalog, "tags", "title"))
        .flex_col()
        .w(px(320))
        .max_h(px(420))
        .overflow_hidden()
        .rounded(12)
        .bg(dark ? uikit::rgb8(0x34312B) : uikit::rgb8(0xFFFDFA))
        .border(1)
        .border_color(palette.border)
        .shadow(components::large_shadow())
        .text_color(palette.text)
        // Presses inside stop here and never reach the backdrop that closes the picker.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(header(*picker, w, palette, cx))
        .child(tag_list(*picker, rows, w, palette, cx))
        .child(swatches(*picker, w, palette, window, cx));
    return dialogs::dimmed_overlay(std::move(card), "tag-picker-dim", app::window::ModalKind::TagPicker, kBackdropTop,
                                   0, window, cx);
}

}  // namespace quillon::app::ui::tag_picker
