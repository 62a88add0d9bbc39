/*
 * Builds the panel behind the More options switch and the order section of the format mode.
 * batch_rule_editor opens the panel, lets one helper append the rows of the current mode, then
 * adds a divider and the rows common to all modes; each helper appends to the box it is given, so
 * the order of calls is the order on screen. Most rows pair a catalog label with a chip strip or
 * toggle bound to one member of BatchRenameState, so a click writes that member and the next frame
 * shows it. The order key and the reverse switch go through functions in `files` instead, and the
 * token buttons edit the pattern's text input directly.
 */
#include "app/ui/batch_rename/batch_rename_options.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_input.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::batch_rename {
namespace {

using files::BatchRenameState;
using uikit::px;
using uikit::rem;

// Each pair is the chip's label and the value a click stores. The value type has to match the
// bound state member exactly, since batch_chip_strip deduces one T from both.
template <typename T>
using Chips = std::vector<std::pair<std::string, T>>;

// Looks the key up in the "batch_rename" section of the catalog. It has internal linkage, so it
// does not collide with the helper of the same name that builds the dialog's other parts.
std::string text_of(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "batch_rename", key);
}

// A line of explaining text in the label colour.
uikit::Box note(uikit::ElementId id, std::string text, const settings::ThemePalette& palette) {
    uikit::Box box;
    // The name is set from `text` before the string is moved into the drawn text, so the order of
    // these calls matters.
    box.id(std::move(id))
        .accessible_name(text)
        .font_family("Inter")
        .font_weight(400)
        .text_color(palette.text_muted)
        .child(uikit::Text(std::move(text)));
    batch_small_text(box);
    return box;
}

// A holder of a fixed width around a field box.
uikit::Box holder(float width, uikit::Box field) {
    uikit::Box box;
    // The field box inside grows from a zero basis, so its width is decided by this holder;
    // shrink_0 keeps that width when the row gets tight.
    box.w(px(width)).shrink_0().flex_row().child(std::move(field));
    return box;
}

// `gap` is in rem. Items that do not fit go on to a further line, which the zero minimum width
// permits by letting the row become narrower than its content.
uikit::Box side_by_side(float gap) {
    uikit::Box row;
    row.flex_row().flex_wrap().items_center().gap(rem(gap)).min_w(px(0));
    return row;
}

// A button that types `token` into the pattern at the pattern's own caret (over its
// selection) and moves the keyboard focus there.
uikit::Box token_button(std::size_t position, std::string token, const uikit::Handle<components::TextInput>& pattern,
                        const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Box button;
    // `position` only makes the id distinct among the token buttons; what the button inserts comes
    // from `token`, which is also its label and accessible name.
    button.id(uikit::ElementId("batch-token", position))
        .accessible_name(token)
        .h(rem(1.5f))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)  // 0.375 rem
        .border(1)
        .border_color(palette.border)
        .bg(palette.background)
        .text_color(palette.text)
        .font_features(components::tabular_figures())
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = palette.surface_raised](uikit::StylePatch& p) { p.bg(hover); })
        .child(uikit::Text(token).whitespace_nowrap());
    batch_small_text(button);
    // The pattern field lives in its own entity, so the token needs no dialog to land in.
    button.on_click(redraw_on_click(cx, [pattern, token = std::move(token)](uikit::EventCx& ecx, WindowCx& wcx) {
        // The handle was captured when the button was drawn, so its validity is tested again at
        // the click. If it is no longer valid, nothing is typed and the focus stays put, and only
        // the redraw follows.
        if (pattern.is_valid()) {
            // Passing std::nullopt names no range, which leaves the place to the input's own
            // selection. The token stays stored in the listener, so repeated clicks insert it
            // again each time.
            wcx.app().update(pattern, [&](components::TextInput& input, components::TextInput::Cx& icx) {
                (void)input.replace_selection(std::nullopt, token, icx);
            });
            // A click on a button would otherwise leave the user outside the field; focusing the
            // pattern after the insertion lets typing go on there.
            components::focus_search_input(ecx.window(), pattern);
        }
    }));
    return button;
}

// Takes no show_focus, unlike the helpers for add and format, because none of its rows holds a
// text field; the find and replace fields are drawn outside this panel.
void replace_rows(uikit::Box& panel, const BatchRenameState& state, const settings::CopyCatalog& catalog,
                  const settings::ThemePalette& palette, WindowCx& cx) {
    // The two toggles are independent flags, so they share one unlabelled row, whereas the
    // exclusive occurrence choices below form a chip strip.
    uikit::Box toggles = side_by_side(1);
    toggles.child(batch_check_toggle("batch-match-case", text_of(catalog, "match_case"), &BatchRenameState::match_case,
                                     state, palette, cx));
    toggles.child(
        batch_check_toggle("batch-regex", text_of(catalog, "regex"), &BatchRenameState::use_regex, state, palette, cx));
    panel.child(batch_rename_block({}, std::move(toggles), palette));
    // The explaining note follows the toggle above it: switching regex on redraws the dialog and
    // adds this row, switching it off removes it.
    if (state.use_regex)
        panel.child(batch_rename_block({}, note("batch-regex-note", text_of(catalog, "regex_note"), palette), palette));
    // The position in this list becomes the id suffix, so "batch-occurrence-0" stands for all
    // matches. Inserting a choice in front would renumber the others.
    Chips<Occurrence> occurrence = {{text_of(catalog, "occurrence_all"), Occurrence::all},
                                    {text_of(catalog, "occurrence_first"), Occurrence::first},
                                    {text_of(catalog, "occurrence_last"), Occurrence::last}};
    panel.child(batch_rename_block(
        text_of(catalog, "occurrence"),
        batch_chip_strip("batch-occurrence", std::move(occurrence), &BatchRenameState::occurrence, state, palette, cx),
        palette));
}

void add_rows(uikit::Box& panel, const BatchRenameState& state, const settings::CopyCatalog& catalog,
              const settings::ThemePalette& palette, bool show_focus, WindowCx& cx) {
    Chips<files::PositionFrom> from = {{text_of(catalog, "from_start"), files::PositionFrom::from_start},
                                       {text_of(catalog, "from_end"), files::PositionFrom::from_end}};
    // Field and strip form one control in a single row: the number typed into the 180 px field is
    // counted from the end of the name that the selected chip gives.
    uikit::Box control;
    control.flex_row().items_center().gap(rem(0.5f)).min_w(px(0));
    control.child(holder(180, batch_text_field(state, files::kPositionField, text_of(catalog, "position_placeholder"),
                                               show_focus, false, palette, cx)));
    control.child(
        batch_chip_strip("batch-from", std::move(from), &BatchRenameState::position_from, state, palette, cx));
    panel.child(batch_rename_block(text_of(catalog, "position"), std::move(control), palette));
}

void format_rows(uikit::Box& panel, const BatchRenameState& state, const settings::CopyCatalog& catalog,
                 const settings::ThemePalette& palette, bool show_focus, WindowCx& cx) {
    Chips<files::NamePlace> place = {{text_of(catalog, "text_first"), files::NamePlace::first},
                                     {text_of(catalog, "text_last"), files::NamePlace::last}};
    panel.child(batch_rename_block(
        text_of(catalog, "text_place"),
        batch_chip_strip("batch-text-place", std::move(place), &BatchRenameState::name_place, state, palette, cx),
        palette));

    // The "1" is a placeholder drawn while the input is empty, not text put into it. The 96 px
    // width matches that of the start field in the dialog body.
    panel.child(batch_rename_block(
        text_of(catalog, "step"),
        holder(96, batch_text_field(state, files::kStepField, "1", show_focus, false, palette, cx)), palette));

    // The value type is optional so that automatic width can be an ordinary choice: std::nullopt
    // is the first chip, and it is selected when the state holds no number.
    Chips<std::optional<std::uint8_t>> digits = {{text_of(catalog, "digits_auto"), std::nullopt}};
    // Adds the fixed widths 1 to 5, so the chip "batch-digits-3" stands for three digits.
    // std::to_string turns the small integer into its decimal text, where a plain character
    // conversion would not give "3".
    for (std::uint8_t count = 1; count <= 5; ++count) digits.emplace_back(std::to_string(count), count);
    panel.child(batch_rename_block(
        text_of(catalog, "digits"),
        batch_chip_strip("batch-digits", std::move(digits), &BatchRenameState::digits, state, palette, cx), palette));

    // The hyphen and underscore show themselves as labels and need no catalog text; a space and no
    // separator would be invisible on a chip, so they are named in words.
    Chips<files::Separator> separator = {{text_of(catalog, "separator_space"), files::Separator::space},
                                         {"-", files::Separator::hyphen},
                                         {"_", files::Separator::underscore},
                                         {text_of(catalog, "separator_none"), files::Separator::none}};
    panel.child(batch_rename_block(
        text_of(catalog, "separator"),
        batch_chip_strip("batch-separator", std::move(separator), &BatchRenameState::separator, state, palette, cx),
        palette));

    Chips<DateSource> source = {{text_of(catalog, "date_modified"), DateSource::modified},
                                {text_of(catalog, "date_created"), DateSource::created},
                                {text_of(catalog, "date_taken"), DateSource::photo_taken}};
    panel.child(batch_rename_block(
        text_of(catalog, "date_source"),
        batch_chip_strip("batch-date-source", std::move(source), &BatchRenameState::date_source, state, palette, cx),
        palette));

    // One fixed moment, 29 October 2026 at 14:05, written in each style: never an item's date.
    Chips<DateStyle> style = {{"2026-10-29", DateStyle::dashed},
                              {"20261029", DateStyle::compact},
                              {"2026-10-29 14.05", DateStyle::dashed_with_time}};
    // The labels are samples written in the code, so they do not change with the catalog or the
    // date source chosen above. A new style needs a sample of the same moment to stay comparable.
    panel.child(batch_rename_block(
        text_of(catalog, "date_style"),
        batch_chip_strip("batch-date-style", std::move(style), &BatchRenameState::date_style, state, palette, cx),
        palette));

    // The toggle carries its own text, so the block's label stays empty and the tick box lines up
    // with the controls above.
    panel.child(batch_rename_block({},
                                   batch_check_toggle("batch-restart", text_of(catalog, "restart"),
                                                      &BatchRenameState::restart_per_folder, state, palette, cx),
                                   palette));

    panel.child(
        batch_rename_block(text_of(catalog, "pattern"),
                           batch_text_field(state, files::kPatternField, text_of(catalog, "pattern_placeholder"),
                                            show_focus, false, palette, cx),
                           palette));

    // The note and the token buttons share one wrapping row, which grows to fill the control cell
    // so that the buttons move to a further line only when the space runs out.
    uikit::Box tokens = side_by_side(0.25f);
    tokens.grow(1);
    tokens.child(note("batch-pattern-note", text_of(catalog, "pattern_note"), palette));
    // These strings are inserted into the pattern exactly as written, so they are not taken from
    // the catalog. They have to stay the same as the marks that the pattern's evaluation
    // recognises.
    constexpr std::array<std::string_view, 4> kTokens = {"{name}", "{n}", "{date}", "{folder}"};
    // The buttons receive the handle of the same input that the pattern field above draws, which
    // is how a token lands in that field.
    for (std::size_t i = 0; i < kTokens.size(); ++i)
        tokens.child(token_button(i, std::string(kTokens[i]), state.inputs[files::kPatternField], palette, cx));
    panel.child(batch_rename_block({}, std::move(tokens), palette));
}

// Called for whichever mode is active, including the suggested one, so what is added here must
// make sense for all four modes.
void rows_of_every_mode(uikit::Box& panel, const BatchRenameState& state, const settings::CopyCatalog& catalog,
                        const settings::ThemePalette& palette, WindowCx& cx) {
    Chips<ApplyScope> scope = {{text_of(catalog, "scope_name"), ApplyScope::name},
                               {text_of(catalog, "scope_extension"), ApplyScope::extension},
                               {text_of(catalog, "scope_whole"), ApplyScope::name_and_extension}};
    panel.child(batch_rename_block(
        text_of(catalog, "apply_to"),
        batch_chip_strip("batch-scope", std::move(scope), &BatchRenameState::apply_to, state, palette, cx), palette));

    // The name gets all five case choices, while the extension in the next row gets the three
    // without title and sentence. Each row writes its own member, so the two can differ.
    panel.child(batch_rename_block(
        text_of(catalog, "case"),
        batch_chip_strip("batch-case", case_options(catalog, true), &BatchRenameState::letter_case, state, palette, cx),
        palette));
    panel.child(batch_rename_block(text_of(catalog, "extension_case"),
                                   batch_chip_strip("batch-extension-case", case_options(catalog, false),
                                                    &BatchRenameState::extension_case, state, palette, cx),
                                   palette));

    // The four choices exclude one another: spaces can become underscores or hyphens, or
    // underscores can become spaces, but two of these cannot be picked together.
    Chips<SpaceStyle> spaces = {{text_of(catalog, "spaces_keep"), SpaceStyle::keep},
                                {"_", SpaceStyle::spaces_to_underscores},
                                {"-", SpaceStyle::spaces_to_hyphens},
                                {text_of(catalog, "spaces_from_underscore"), SpaceStyle::underscores_to_spaces}};
    panel.child(batch_rename_block(
        text_of(catalog, "spaces"),
        batch_chip_strip("batch-spaces", std::move(spaces), &BatchRenameState::spaces, state, palette, cx), palette));

    // Unlike the space styles, these two can both be on, so they are toggles rather than chips.
    uikit::Box cleanup = side_by_side(1);
    cleanup.child(batch_check_toggle("batch-collapse", text_of(catalog, "collapse_spaces"),
                                     &BatchRenameState::collapse_spaces, state, palette, cx));
    cleanup.child(
        batch_check_toggle("batch-trim", text_of(catalog, "trim"), &BatchRenameState::trim_spaces, state, palette, cx));
    panel.child(batch_rename_block(text_of(catalog, "cleanup"), std::move(cleanup), palette));

    // These chips decide which kinds of item take part, and they bind to a single member, so
    // exactly one kind of choice holds at a time.
    Chips<IncludeFilter> include = {{text_of(catalog, "include_all"), IncludeFilter::files_and_folders},
                                    {text_of(catalog, "include_files"), IncludeFilter::files_only},
                                    {text_of(catalog, "include_folders"), IncludeFilter::folders_only}};
    panel.child(batch_rename_block(
        text_of(catalog, "include"),
        batch_chip_strip("batch-include", std::move(include), &BatchRenameState::include, state, palette, cx),
        palette));
}

// The key is handed to choose_rename_order rather than stored with set_batch_field, so that
// function stays the one place that settles what changes along with the order. `key` is captured
// by value because the list of chips is gone by the time of the click.
uikit::Listener<uikit::ClickEvent> choose_order(WindowCx& cx, files::RenameOrderKey key) {
    return change_on_click(cx, [key](BatchRenameState& open) { files::choose_rename_order(open, key); });
}

}  // namespace

uikit::Box batch_rule_editor(const BatchRenameState& state, const settings::CopyCatalog& catalog,
                             const settings::ThemePalette& palette, bool show_focus, WindowCx& cx) {
    uikit::Box panel;
    panel.id("batch-rule-editor").flex_col().p(rem(0.75f)).gap(rem(0.5f)).rounded(8).bg(palette.hover_wash);
    // Listing each mode without a default lets a compiler that checks switches over enums point
    // out a mode added later. The suggested mode has no rows of its own, so its panel begins with
    // the divider.
    switch (state.mode) {
        case files::RenameMode::replace:
            replace_rows(panel, state, catalog, palette, cx);
            break;
        case files::RenameMode::add:
            add_rows(panel, state, catalog, palette, show_focus, cx);
            break;
        case files::RenameMode::format:
            format_rows(panel, state, catalog, palette, show_focus, cx);
            break;
        case files::RenameMode::suggested:
            break;
    }
    // The section divider between the mode's rows and the rows of every mode.
    uikit::Box divider;
    // The line is 1 px high and may not shrink, or a tight column could squeeze it away. Its
    // margins add to the panel's own gap and set the two groups further apart.
    divider.id("batch-rule-divider").h(px(1)).shrink_0().bg(palette.border).mt(rem(0.25f)).mb(rem(0.25f));
    panel.child(std::move(divider));
    rows_of_every_mode(panel, state, catalog, palette, cx);
    return panel;
}

uikit::Box batch_order_section(const BatchRenameState& state, const settings::CopyCatalog& catalog,
                               const settings::ThemePalette& palette, WindowCx& cx) {
    using Key = files::RenameOrderKey;
    Chips<Key> keys = {
        {text_of(catalog, "order_view"), Key::list},         {text_of(catalog, "order_name"), Key::name},
        {text_of(catalog, "order_modified"), Key::modified}, {text_of(catalog, "order_created"), Key::created},
        {text_of(catalog, "order_taken"), Key::photo_taken}, {text_of(catalog, "order_size"), Key::size}};
    // The custom order gets a chip only while it is in force, so it can be seen but not picked
    // from another order. Appended last, it takes index 6 and leaves the ids "batch-order-0" to
    // "batch-order-5" as they are.
    if (state.order_key == Key::custom) keys.emplace_back(text_of(catalog, "order_custom"), Key::custom);
    // Built by hand instead of with batch_chip_strip, because that one stores the value straight
    // into the member, while a click here has to go through choose_order.
    uikit::Box strip = batch_strip_surface(palette);
    strip.id("batch-order");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Moving the label out of the pair leaves `key` intact, so it can still be compared and
        // passed on in the same call.
        auto& [label, key] = keys[i];
        strip.child(batch_chip(uikit::ElementId("batch-order-" + std::to_string(i)), std::move(label),
                               state.order_key == key, palette, choose_order(cx, key)));
    }
    // batch_check_toggle would merely flip the flag. Here the tick is read from state.reverse, and
    // the click is left to toggle_rename_reverse.
    uikit::Box reverse =
        batch_check_box("batch-reverse", text_of(catalog, "order_reverse"), state.reverse, palette,
                        change_on_click(cx, [](BatchRenameState& open) { files::toggle_rename_reverse(open); }));
    // Only the strip gives way in a narrow dialog, wrapping its chips, while the switch beside it
    // keeps its full width.
    reverse.shrink_0();
    uikit::Box control;
    control.flex_row().items_center().gap(rem(0.75f)).min_w(px(0)).child(std::move(strip)).child(std::move(reverse));

    // The catalog text holds a "{keys}" mark, filled here with "Alt+↑ Alt+↓". This is display
    // only, so the text must be kept in step with the shortcut that moves rows.
    const std::string hint_text =
        settings::fill_placeholder(text_of(catalog, "order_hint"), "{keys}", "Alt+\u2191 Alt+\u2193");
    uikit::Box hint;
    // The left margin equals the label column plus its gap, 132 px, so the hint stands under the
    // chips rather than under the label.
    hint.id("batch-order-hint")
        .accessible_name(hint_text)
        .ml(px(kBatchControlIndent))
        .text_color(palette.text_faint)
        .child(uikit::Text(hint_text));
    batch_small_text(hint);

    uikit::Box section;
    section.id("batch-order-section")
        .flex_col()
        .gap(rem(0.25f))
        .child(batch_rename_block(text_of(catalog, "order"), std::move(control), palette))
        .child(std::move(hint));
    return section;
}

}  // namespace quillon::app::ui::batch_rename
