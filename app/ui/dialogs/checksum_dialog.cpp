/*
 * Builds the checksum card afresh from the dialog's state on each call and keeps nothing of its
 * own between calls. render_checksum_dialog stacks the parts top to bottom, and the helpers above
 * it each return one finished box. Control leaves through click handlers: a chip passes its
 * algorithm number to choose_checksum_algorithm, and the copy button calls copy_checksum_values.
 * The paths and rows of the state belong together by index, and the number of paths decides
 * between the one-file and the many-file form.
 */
#include "app/ui/dialogs/checksum_dialog.h"

#include <array>
#include <string>
#include <utility>

#include "app/files/checksum_dialog.h"
#include "app/settings/theme.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/host.h"
#include "app/ui/dialogs/tool_dialogs.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/fwd.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

namespace {

using app::window::ChecksumDialog;
using app::window::ChecksumRow;
using uikit::px;
using uikit::rem;
using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The chips, left to right, by the algorithms' numbers.
constexpr std::array<std::uint8_t, 6> kChipOrder = {2, 3, 1, 0, 4, 5};

std::string checksum_text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "checksum", key);
}

// A line of text that tests and assistive tools can read back by its id.
uikit::Box text_line(uikit::ElementId id, uikit::Rgba colour, std::string text) {
    uikit::Box line;
    // The accessible name is set before the text is moved into the child. Swapping the two calls
    // would name the line from a moved-from string.
    body_style(line).id(std::move(id)).text_color(colour).accessible_name(text).child(uikit::Text(std::move(text)));
    return line;
}

// The number is the link between drawing and state: it picks the label, makes the element id
// unique within the row, and is what the click handler hands back.
uikit::Box algorithm_chip(std::uint8_t number, bool selected, const settings::ThemePalette& palette, WindowCx& cx) {
    std::string label(tools::checksum_label(files::checksum_algorithm_of(number)));
    const uikit::Rgba hover_fill = palette.slot(2);
    uikit::Box chip;
    note_style(chip)
        .id(uikit::ElementId("checksum-algo", number))
        .h(rem(1.5f))
        .padding_x(rem(0.625f))
        .flex_row()
        .items_center()
        .rounded(6)
        .border(1)
        .border_color(palette.slot(6))
        .text_color(selected ? palette.slot(4) : palette.slot(5))
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(label);
    // Only an unselected chip reacts to the pointer. The selected one keeps its own fill, which a
    // hover patch would otherwise replace.
    if (selected)
        chip.bg(palette.slot(1)).font_weight(600);
    else
        chip.hover([hover_fill](uikit::StylePatch& p) { p.bg(hover_fill); });
    // The handler captures the number by value because it runs long after this function has
    // returned.
    chip.on_click(window_click(cx, [number](app::window::QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) {
        choose_checksum_algorithm(w, number, wcx);
    }));
    chip.child(uikit::Text(std::move(label)));
    return chip;
}

// The meaning of row.text depends on the state: the checksum itself for Value, the reason for
// Failed, and unused while Computing.
std::string row_text(const ChecksumRow& row, const settings::CopyCatalog& catalog) {
    switch (row.state) {
        case ChecksumRow::State::Computing:
            return checksum_text(catalog, "computing");
        case ChecksumRow::State::Value:
            return row.text;
        // Failed leaves the switch for the return below it, which also gives the function a result
        // on the path where no case returns.
        case ChecksumRow::State::Failed:
            break;
    }
    return settings::fill_placeholder(checksum_text(catalog, "failed"), "{reason}", row.text);
}

// Lists one entry per file, in the order of the paths. Failed rows take the note colour, so they
// stand apart from values and from rows still computing.
uikit::Element values_list(const ChecksumDialog& state, const settings::CopyCatalog& catalog,
                           const DialogColours& colours) {
    // File names appear above the values only for two or more paths; with a single file the
    // dialog's title already names it.
    const bool named = state.paths.size() > 1;
    uikit::Box content;
    body_style(content).flex_col().gap(rem(0.5f)).min_w(px(0));
    // The shorter of the two lists sets the limit, so neither index can run past its end. With 3
    // paths and 2 rows, two entries are drawn and the third file is left out until it has a row.
    const std::size_t count = std::min(state.paths.size(), state.rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        uikit::Box entry;
        entry.flex_col().min_w(px(0));
        if (named)
            entry.child(
                text_line(uikit::ElementId("checksum-name", i), colours.muted, path_text(state.paths[i].filename())));
        const ChecksumRow& row = state.rows[i];
        entry.child(text_line(uikit::ElementId("checksum-row", i),
                              row.state == ChecksumRow::State::Failed ? colours.note : colours.text,
                              row_text(row, catalog)));
        content.child(std::move(entry));
    }
    // The scroll state comes from the dialog's state, not from this call, because the box itself
    // is built anew each time. The list grows with its rows up to 320 px.
    components::ScrollBox list("checksum-values", state.values_scroll, std::move(content));
    list.max_h(px(320)).min_h(px(0));
    return uikit::Element(std::move(list));
}

uikit::Box copy_button(std::string label, const settings::ThemePalette& palette, WindowCx& cx) {
    const uikit::Rgba hover_fill = palette.slot(2);
    uikit::Box button;
    body_style(button)
        .id("checksum-copy")
        .h(rem(2))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(6)
        .border(1)
        .border_color(palette.slot(6))
        .text_color(palette.slot(4))
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(label)
        .hover([hover_fill](uikit::StylePatch& p) { p.bg(hover_fill); })
        .on_click(window_click(
            cx, [](app::window::QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { copy_checksum_values(w, wcx); }))
        .child(uikit::Text(std::move(label)));
    return button;
}

// Reads the expected text once and passes the same string to the verdict and the hint, so both
// judge the same input within one drawing. The note, verdict and hint are optional, and a missing
// one adds no line at all.
uikit::Box verification(const ChecksumDialog& state, const settings::CopyCatalog& catalog, bool dark, bool show_caret,
                        const DialogColours& colours, WindowCx& cx) {
    uikit::App& app = cx.app();
    // The input is read only when its handle is valid; otherwise the checks below run on an empty
    // string.
    const std::string expected = state.expected_input.is_valid() ? app.read(state.expected_input).text : std::string();
    uikit::Box block;
    block.flex_col().gap(rem(0.375f)).min_w(px(0));
    block.child(text_line("checksum-expected", colours.text, checksum_text(catalog, "expected")));
    block.child(field_block(app, state.expected_input, std::nullopt, dark, show_caret));
    if (state.source_note) block.child(text_line("checksum-note", colours.muted, *state.source_note));
    // A verdict line exists only when checksum_verdict returns a value. Without one the dialog
    // says neither match nor mismatch.
    if (const std::optional<files::ChecksumVerdict> verdict =
            files::checksum_verdict(expected, state.algorithm, state.rows)) {
        const bool match = *verdict == files::ChecksumVerdict::Match;
        block.child(text_line("checksum-verdict", match ? colours.confirm : colours.note,
                              checksum_text(catalog, match ? "match" : "no_match")));
    }
    // The hint is asked for separately from the verdict, so the absence of one does not suppress
    // the other.
    if (const std::optional<tools::ChecksumAlgorithm> hint = files::checksum_hint(expected, state.algorithm))
        block.child(text_line(
            "checksum-hint", colours.muted,
            settings::fill_placeholder(checksum_text(catalog, "looks_like"), "{algo}", tools::checksum_label(*hint))));
    return block;
}

}  // namespace

uikit::Element render_checksum_dialog(const ChecksumDialog& state, const settings::CopyCatalog& catalog, bool dark,
                                      bool show_caret, WindowCx& cx) {
    const DialogColours colours = dialog_colours(dark);
    const settings::ThemePalette palette = settings::theme_palette(dark);
    // One means exactly one path. An empty list takes the title_many wording with the count 0, so
    // front() is reached only when there is an element.
    const bool one = state.paths.size() == 1;
    std::string title = one ? settings::fill_placeholder(checksum_text(catalog, "title_one"), "{name}",
                                                         path_text(state.paths.front().filename()))
                            : settings::fill_placeholder(checksum_text(catalog, "title_many"), "{count}",
                                                         std::to_string(state.paths.size()));

    uikit::Box card = dialog_card(520, colours);
    // The card takes the title as its accessible name here, before the heading below moves the
    // string away.
    card.id("checksum-dialog").accessible_name(title);

    uikit::Box heading;
    heading.id("dialog-title")
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(colours.text)
        .child(uikit::Text(std::move(title)));
    card.child(std::move(heading));

    uikit::Box chips;
    chips.flex_row().gap(rem(0.375f)).flex_wrap();
    // The loop follows kChipOrder, not numeric order: the chip for number 2 comes first and the
    // chip for number 0 fourth. An algorithm missing from that array gets no chip.
    for (std::uint8_t number : kChipOrder) chips.child(algorithm_chip(number, number == state.algorithm, palette, cx));
    card.child(std::move(chips));

    card.child(values_list(state, catalog, colours));

    uikit::Box copy_row;
    copy_row.flex_row().child(copy_button(checksum_text(catalog, one ? "copy" : "copy_all"), palette, cx));
    card.child(std::move(copy_row));

    // There is one expected field for the whole dialog, so it is offered only when there is one
    // file to compare it with.
    if (one) card.child(verification(state, catalog, dark, show_caret, colours, cx));

    card.child(dialog_buttons(dark, checksum_text(catalog, "done"), dialogs_text(catalog, "cancel"), false, true, cx));
    return uikit::Element(std::move(card));
}

}  // namespace quillon::app::ui::dialogs
