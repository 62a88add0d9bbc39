/*
 * Builds the batch-rename dialog as a tree of uikit boxes from a BatchRenameState that the
 * builders read but do not change. batch_mode_tabs is the entry point: it stacks the header with
 * its tab strip, a scrolling body, the preview list and the summary. Changes travel the other way,
 * through listeners such as change_on_click, which look up the open dialog's state again when the
 * click arrives, alter it and ask for a new frame. That frame is built from the altered state, so
 * no control has to be updated in place. The mode in the state decides which fields appear, and
 * the rule editor in batch_rename_options builds its rows from the same blocks.
 */
#include "app/ui/batch_rename/batch_rename_dialog.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "app/files/batch_rename_job.h"
#include "app/ui/batch_rename/batch_rename_options.h"
#include "app/ui/batch_rename/batch_rename_rows.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::batch_rename {
namespace {

using files::BatchRenameState;
using uikit::px;
using uikit::rem;

// This width and the gap below add up to kBatchControlIndent in the header, 120 + 12 = 132. The
// rule error and the order hint are indented by that constant, so a change to either number needs
// the same change there to keep them under the controls.
constexpr float kLabelWidth = 120;
constexpr float kLabelGap = 12;
constexpr float kDialogWidth = 720;
// Taken once from the window's width and once from its height, so it is the total for two opposite
// sides, not for each side.
constexpr float kWindowMargin = 48;

std::string text_of(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "batch_rename", key);
}

// Puts the number in place of the "{count}" mark, so a text "{count} files" with a count of 3
// reads "3 files".
std::string with_count(std::string text, std::size_t count) {
    return settings::fill_placeholder(text, "{count}", std::to_string(count));
}

uikit::Box tab_strip(const BatchRenameState& state, const settings::CopyCatalog& catalog,
                     const settings::ThemePalette& palette, WindowCx& cx) {
    // Chip ids come from positions in this vector, so they depend on ai_names: with it the replace
    // tab is "batch-tab-1", without it "batch-tab-0". Code that finds a tab by its id has to allow
    // for both.
    std::vector<std::pair<std::string, files::RenameMode>> tabs;
    if (state.ai_names)
        tabs.emplace_back(settings::copy_text(catalog, "ai", "rename_tab"), files::RenameMode::suggested);
    tabs.emplace_back(text_of(catalog, "mode_replace"), files::RenameMode::replace);
    tabs.emplace_back(text_of(catalog, "mode_add"), files::RenameMode::add);
    tabs.emplace_back(text_of(catalog, "mode_format"), files::RenameMode::format);
    // The member pointer makes the strip both read and write `mode`: the tab whose value equals it
    // is drawn selected, and a click stores the clicked tab's value there.
    return batch_chip_strip("batch-tab", std::move(tabs), &BatchRenameState::mode, state, palette, cx);
}

// Only the fields of the current mode are built. The text inputs themselves live in state.inputs,
// and switching tabs writes nothing but `mode`, so this code leaves the other modes' inputs
// untouched.
uikit::Box mode_fields(const BatchRenameState& state, const settings::CopyCatalog& catalog,
                       const settings::ThemePalette& palette, bool show_focus, WindowCx& cx) {
    uikit::Box fields;
    fields.id("batch-fields").flex_col().gap(rem(0.5f));
    switch (state.mode) {
        case files::RenameMode::replace: {
            // The accented border needs both conditions: with use_regex off, an error is still
            // written out by batch_mode_tabs, but the find box keeps its plain border.
            const bool accented = state.use_regex && state.rules_error.has_value();
            fields.child(
                batch_rename_block(text_of(catalog, "find"),
                                   batch_text_field(state, files::kFindField, text_of(catalog, "find_placeholder"),
                                                    show_focus, accented, palette, cx),
                                   palette));
            fields.child(batch_rename_block(
                text_of(catalog, "replace_with"),
                batch_text_field(state, files::kReplaceField, text_of(catalog, "replace_placeholder"), show_focus,
                                 false, palette, cx),
                palette));
            break;
        }
        case files::RenameMode::add: {
            fields.child(
                batch_rename_block(text_of(catalog, "add_text"),
                                   batch_text_field(state, files::kAddTextField, text_of(catalog, "add_placeholder"),
                                                    show_focus, false, palette, cx),
                                   palette));
            std::vector<std::pair<std::string, files::AddWhere>> where = {
                {text_of(catalog, "before_name"), files::AddWhere::before_name},
                {text_of(catalog, "after_name"), files::AddWhere::after_name}};
            fields.child(batch_rename_block(
                text_of(catalog, "where"),
                batch_chip_strip("batch-add-where", std::move(where), &BatchRenameState::add_where, state, palette, cx),
                palette));
            break;
        }
        case files::RenameMode::format: {
            fields.child(batch_rename_block(
                text_of(catalog, "format_name"),
                batch_text_field(state, files::kFormatNameField, text_of(catalog, "format_placeholder"), show_focus,
                                 false, palette, cx),
                palette));
            std::vector<std::pair<std::string, FormatContent>> content = {
                {text_of(catalog, "counter"), FormatContent::counter},
                {text_of(catalog, "date"), FormatContent::date},
                {text_of(catalog, "date_and_counter"), FormatContent::date_and_counter}};
            fields.child(batch_rename_block(
                text_of(catalog, "content"),
                batch_chip_strip("batch-content", std::move(content), &BatchRenameState::content, state, palette, cx),
                palette));
            // A field box grows from a zero basis and would fill the whole control cell. The
            // holder, fixed at 96 px and barred from shrinking, limits it to a width suited to a
            // short number.
            uikit::Box holder;
            holder.w(px(96)).shrink_0().flex_row().child(
                batch_text_field(state, files::kStartField, "1", show_focus, false, palette, cx));
            fields.child(batch_rename_block(text_of(catalog, "start_at"), std::move(holder), palette));
            break;
        }
        // This mode has no text inputs, only a note whose wording changes once ai_names_asked is
        // set.
        case files::RenameMode::suggested: {
            std::string text =
                settings::copy_text(catalog, "ai", state.ai_names_asked ? "rename_note_asked" : "rename_note");
            uikit::Box note;
            // The accessible name is set from `text` before the last call moves the string into
            // the drawn text. Chained calls run left to right, so swapping the two would leave the
            // name with a moved-from string.
            note.id("batch-ai-note")
                .accessible_name(text)
                .text_color(palette.text_muted)
                .child(uikit::Text(std::move(text)));
            // batch_small_text returns a reference to `note` itself, so the std::move around it
            // hands over the styled note rather than a copy. The empty label keeps the note in
            // line with the controls of other modes.
            fields.child(batch_rename_block({}, std::move(batch_small_text(note)), palette));
            break;
        }
    }
    return fields;
}

uikit::Box more_switch(const BatchRenameState& state, const settings::CopyCatalog& catalog,
                       const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Svg caret = components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, palette.accent_solid, 12);
    // Pointing right while closed.
    if (!state.more_options) caret.transform(-std::numbers::pi_v<float> / 2);
    // The label names what a click will do, not the present state: "fewer" while the options are
    // open and "more" while they are closed.
    const std::string label = text_of(catalog, state.more_options ? "fewer" : "more");
    uikit::Box row;
    // The margin of -8 px cancels the left padding of 0.5 rem, which is 8 px at a 16 px root size,
    // so the caret lines up with the content above it while the clickable area reaches further
    // left.
    row.id("batch-more")
        .accessible_name(label)
        .h(rem(1.75f))
        .padding_x(rem(0.5f))
        .ml(px(-8))
        .self_align(uikit::Align::Start)
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(palette.accent_solid)
        .child(std::move(caret))
        .child(uikit::Text(label))
        .on_click(change_on_click(cx, [](BatchRenameState& open) { open.more_options = !open.more_options; }));
    batch_small_text(row);
    return row;
}

// Shared shape of Cancel and confirm. It sets no id, colour, cursor or click, so a button that the
// caller leaves without a listener does nothing when pressed.
uikit::Box button(std::string label) {
    uikit::Box box;
    box.accessible_name(label)
        .h(rem(2))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(6)  // 0.375 rem
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .child(uikit::Text(std::move(label)).whitespace_nowrap());
    return box;
}

}  // namespace

// The listener captures `change` but not the state it was drawn from, because the dialog may have
// closed between drawing and clicking. Anything `change` needs must therefore be captured by
// value, as `set_batch_field` does with its field and value.
uikit::Listener<uikit::ClickEvent> change_on_click(WindowCx& cx, std::function<void(BatchRenameState&)> change) {
    return cx.listener([change = std::move(change)](app::window::QuillonWindow& w, const uikit::ClickEvent&,
                                                    uikit::EventCx&, WindowCx& wcx) {
        // A null pointer means the slot no longer holds this dialog. The change is then skipped,
        // while the redraw and notify below still run.
        if (BatchRenameState* open = files::open_batch_rename(app::window::hosts::files_host(w).ref())) change(*open);
        w.redraw();
        wcx.notify();
    });
}

// Differs from change_on_click in that the action gets the event and window contexts and no
// BatchRenameState. It suits actions on other entities, such as the token buttons, which type into
// a text input and move the focus.
uikit::Listener<uikit::ClickEvent> redraw_on_click(WindowCx& cx,
                                                   std::function<void(uikit::EventCx&, WindowCx&)> action) {
    return cx.listener([action = std::move(action)](app::window::QuillonWindow& w, const uikit::ClickEvent&,
                                                    uikit::EventCx& ecx, WindowCx& wcx) {
        action(ecx, wcx);
        w.redraw();
        wcx.notify();
    });
}

uikit::UniqueFunction<void(const scan::RowDrag&, uikit::Modifiers, uikit::EventCx&)> move_row_on_drop(
    WindowCx& cx, std::size_t position) {
    // The weak handle keeps a waiting drop handler from holding the window alive. `position` is
    // fixed when the row is built, so it refers to the order shown in that frame.
    return [weak = cx.weak_handle(), position](const scan::RowDrag& drag, uikit::Modifiers, uikit::EventCx& event) {
        // Comes before the check on the window, so the drop does not travel on to enclosing
        // elements even when nothing can be moved.
        event.stop_propagation();
        auto strong = weak.upgrade();
        if (!strong) return;
        event.app().update(*strong, [&](app::window::QuillonWindow& w, WindowCx& wcx) {
            // Both numbers are positions of rows: the one the drag started from, carried by
            // `drag`, and the one it was dropped on.
            files::drop_batch_row(app::window::hosts::files_host(w).ref(), static_cast<std::size_t>(drag.index),
                                  position);
            wcx.notify();
        });
    };
}

// The list calls the returned function later, with the range of rows it wants to show. Sharing
// ownership of `visible` and `texts` keeps them alive until then, after the builder that made them
// has returned.
uikit::FixedRowList::RangeFn preview_rows_of(WindowCx& cx, std::shared_ptr<const std::vector<std::size_t>> visible,
                                             std::shared_ptr<const PreviewRowTexts> texts, bool dark) {
    // The range function receives two numbers and no context, so the application has to be
    // captured here. It is held as a plain pointer, which means the application must outlive the
    // returned function.
    uikit::App* app = &cx.app();
    return [weak = cx.weak_handle(), app, visible = std::move(visible), texts = std::move(texts), dark](
               std::size_t first, std::size_t end) {
        // Stays empty when the window is gone or the slot holds no batch rename, so a caller may
        // get fewer rows than `end - first`. Otherwise the update callback fills it by reference
        // before it is returned.
        std::vector<uikit::Element> built;
        if (auto strong = weak.upgrade())
            app->update(*strong, [&](app::window::QuillonWindow& w, WindowCx& wcx) {
                // The state is looked up for each request instead of being captured, so rows
                // requested after a change are built from the current state, though `visible` and
                // `texts` remain those of the frame that made the list.
                if (const files::BatchRenameState* open =
                        files::open_batch_rename(app::window::hosts::files_host(w).ref()))
                    built = batch_preview_row(*visible, first, end, *open, *texts, dark, wcx);
            });
        return built;
    };
}

uikit::Rgba problem_red(bool dark) {
    return uikit::rgb8(dark ? 0xC97B6B : 0xB05543);
}

uikit::Box batch_strip_surface(const settings::ThemePalette& palette) {
    uikit::Box strip = components::button_surface(palette);
    // Narrower than its chips, the strip goes on over further lines.
    strip.flex_wrap().shrink(1).min_w(px(0));
    return strip;
}

// The chip knows nothing about the value it stands for; the caller decides `selected` and supplies
// the listener. The listener is attached to the selected chip too, so clicking it again runs the
// same choice once more.
uikit::Box batch_chip(uikit::ElementId id, std::string label, bool selected, const settings::ThemePalette& palette,
                      uikit::Listener<uikit::ClickEvent> on_click) {
    uikit::Box chip;
    chip.id(std::move(id))
        .accessible_name(label)
        .h(rem(1.75f))
        .padding_x(rem(0.5f))
        .rounded(6)  // 0.375 rem
        .flex_row()
        .items_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .child(uikit::Text(std::move(label)).whitespace_nowrap())
        .on_click(std::move(on_click));
    batch_small_text(chip);
    if (selected) {
        chip.bg(palette.surface).text_color(palette.text).shadow(components::small_shadow());
    } else {
        // The hover colour is copied into the callback because `palette` is a reference, often to
        // a local of the function building the dialog, and that local is gone by the time the
        // pointer arrives.
        chip.text_color(palette.text_muted).hover([hover = palette.surface_raised](uikit::StylePatch& p) {
            p.bg(hover);
        });
    }
    return chip;
}

uikit::Box batch_rename_block(std::string label, uikit::Element control, const settings::ThemePalette& palette) {
    uikit::Box label_cell;
    label_cell.w(px(kLabelWidth)).shrink_0().text_color(palette.text_muted).font_weight(400);
    batch_small_text(label_cell);
    // With an empty label the cell is still added at its full 120 px, so notes and toggles without
    // a label start at the same place as the labelled controls.
    if (!label.empty()) label_cell.child(uikit::Text(std::move(label)));
    uikit::Box control_cell;
    // A zero basis with grow gives the control whatever the label column leaves, and the zero
    // minimum width lets long strips narrow and wrap instead of pushing the row wider.
    control_cell.grow(1).shrink(1).basis(px(0)).min_w(px(0)).flex_row().items_center().gap(rem(0.5f)).child(
        std::move(control));
    uikit::Box row;
    // The minimum height of 30 px equals the height of a field box, so rows with lower controls
    // take no less room than rows with a text field.
    row.flex_row()
        .items_center()
        .gap(px(kLabelGap))
        .min_h(px(30))
        .child(std::move(label_cell))
        .child(std::move(control_cell));
    return row;
}

// Title and sentence are appended last, so the first three chips keep the indexes 0 to 2, and with
// them their id suffixes, in both variants.
std::vector<std::pair<std::string, LetterCase>> case_options(const settings::CopyCatalog& catalog,
                                                             bool with_title_and_sentence) {
    std::vector<std::pair<std::string, LetterCase>> out = {{text_of(catalog, "case_keep"), LetterCase::keep},
                                                           {text_of(catalog, "case_lower"), LetterCase::lower},
                                                           {text_of(catalog, "case_upper"), LetterCase::upper}};
    if (with_title_and_sentence) {
        out.emplace_back(text_of(catalog, "case_title"), LetterCase::title);
        out.emplace_back(text_of(catalog, "case_sentence"), LetterCase::sentence);
    }
    return out;
}

uikit::Box batch_check_toggle(uikit::ElementId id, std::string label, bool BatchRenameState::*flag,
                              const BatchRenameState& state, const settings::ThemePalette& palette, WindowCx& cx) {
    // The tick is drawn from the state of this frame, but the click negates the flag found in the
    // open dialog at that moment. Two clicks before the next frame therefore cancel each other
    // out.
    return batch_check_box(std::move(id), std::move(label), state.*flag, palette,
                           change_on_click(cx, [flag](BatchRenameState& open) { open.*flag = !(open.*flag); }));
}

// Takes the tick and the click apart, for switches whose change is more than flipping one flag;
// the reverse switch of the order section uses it that way.
uikit::Box batch_check_box(uikit::ElementId id, std::string label, bool on, const settings::ThemePalette& palette,
                           uikit::Listener<uikit::ClickEvent> on_click) {
    uikit::Box box;
    // The 1 px border leaves 12 px inside the 14 px box, enough for the 10 px check mark to sit
    // centred. The box has the same size ticked or not, so the label does not move.
    box.size(px(14)).shrink_0().flex_row().items_center().justify_center().border(1).rounded(4);  // 0.25 rem
    if (on)
        box.border_color(palette.accent_solid)
            .bg(palette.accent_solid)
            .child(components::icon(fs::Icon::Check, fs::IconWeight::Regular, palette.background, 10));
    else
        box.border_color(palette.border);
    uikit::Box toggle;
    toggle.id(std::move(id))
        .role(uikit::Role::CheckBox)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(palette.text_muted)
        .child(std::move(box))
        .child(uikit::Text(std::move(label)).whitespace_nowrap())
        .on_click(std::move(on_click));
    batch_small_text(toggle);
    return toggle;
}

uikit::Box batch_field_box(uikit::App& app, const uikit::Handle<components::TextInput>& input,
                           std::string_view placeholder, bool focused, bool accented,
                           const settings::ThemePalette& palette) {
    // The placeholder is copied into a string of its own, because the view may point into a
    // temporary that callers pass, such as the result of text_of.
    uikit::Box hint;
    hint.text_color(palette.text_faint)
        .overflow_hidden()
        .whitespace_nowrap()
        .child(uikit::Text(std::string(placeholder)));
    uikit::Box box;
    box.flex_row()
        .items_center()
        .h(px(30))
        .grow(1)
        .basis(px(0))
        .min_w(px(0))
        .padding_x(rem(0.5f))
        .border(1)
        .rounded(6)  // 0.375 rem
        .bg(palette.background)
        .border_color(accented ? palette.accent : palette.border)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f));
    // Without a valid input the framed box is still returned, empty and at full height, so the
    // layout of the row stays the same.
    if (input.is_valid())
        box.child(components::text_field(app, input, focused, uikit::Element(std::move(hint)), palette));
    return box;
}

// `number` serves three purposes: index into state.inputs, value compared with focused_field, and
// suffix of the element id. It is not range-checked here, so it has to be one of the field
// constants from `files`.
uikit::Box batch_text_field(const BatchRenameState& state, std::size_t number, std::string_view placeholder,
                            bool show_focus, bool accented, const settings::ThemePalette& palette, WindowCx& cx) {
    const bool focused = show_focus && state.focused_field == number;
    uikit::Box box = batch_field_box(cx.app(), state.inputs[number], placeholder, focused, accented, palette);
    box.id(uikit::ElementId("batch-field", number));
    return box;
}

uikit::Box batch_summary(const BatchRenameState& state, const settings::CopyCatalog& catalog, bool dark, WindowCx& cx) {
    const settings::ThemePalette palette = settings::theme_palette(dark);
    // Until there is a preview both counts are 0, which gives the confirm button its
    // "confirm_none" label and hides the switch for skipping problems.
    const std::size_t renames = state.preview ? state.preview->to_rename : 0;
    const std::size_t problems = state.preview ? state.preview->problems : 0;
    // Whether the button can be pressed depends on a finished plan, not on the counts above; those
    // supply only its label.
    const bool ready = files::finished_rename_plan(state).has_value();

    uikit::Box line;
    line.id("batch-summary-line")
        .shrink_0()
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .font_features(components::tabular_figures())
        .text_color(palette.text_muted);
    batch_small_text(line);
    // Reading photo dates takes precedence over an existing preview, whose counts are then not
    // shown. With neither, the line stays empty but still holds its place opposite the switches.
    std::vector<std::string> pieces;
    if (state.photo_dates == files::PhotoDatesProgress::reading) {
        pieces.push_back(text_of(catalog, "reading_dates"));
    } else if (state.preview) {
        pieces.push_back(with_count(text_of(catalog, "summary_renames"), renames));
        pieces.push_back("\u00B7");
        pieces.push_back(with_count(text_of(catalog, "summary_unchanged"), state.preview->unchanged));
        if (problems > 0) {
            pieces.push_back("\u00B7");
            pieces.push_back(with_count(text_of(catalog, "summary_problems"), problems));
        }
    }
    // The gaps between the drawn pieces are layout only, so the accessible name joins them with
    // spaces into one sentence.
    std::string spoken;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) spoken += ' ';
        spoken += pieces[i];
        // The problems piece, the fifth, is drawn in the problem colour.
        if (i == 4) {
            uikit::Box piece;
            piece.id("batch-summary-problems").text_color(problem_red(dark)).child(uikit::Text(pieces[i]));
            line.child(std::move(piece));
        } else {
            line.child(uikit::Text(pieces[i]));
        }
    }
    line.accessible_name(std::move(spoken));

    uikit::Box toggles;
    toggles.flex_row().flex_wrap().items_center().justify_end().gap(rem(1)).shrink(1).min_w(px(0));
    toggles.child(batch_check_toggle("batch-only-changes", text_of(catalog, "only_changes"),
                                     &BatchRenameState::only_changes, state, palette, cx));
    // Only the switch disappears when there are no problems; skip_problems keeps its value in the
    // state.
    if (problems > 0)
        toggles.child(batch_check_toggle("batch-skip-problems", text_of(catalog, "skip_problems"),
                                         &BatchRenameState::skip_problems, state, palette, cx));

    uikit::Box upper;
    upper.flex_row().items_center().justify_between().gap(rem(0.75f)).child(std::move(line)).child(std::move(toggles));

    uikit::Box cancel = button(settings::copy_text(catalog, "dialogs", "cancel"));
    cancel.id("dialog-cancel")
        .border(1)
        .border_color(palette.border)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = palette.surface_raised](uikit::StylePatch& p) { p.bg(hover); })
        .on_click(cx.listener([](app::window::QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                 WindowCx& wcx) { app::window::dialogs::cancel_dialog(w, ecx.window(), wcx); }));

    // Zero and one have texts of their own, and larger counts fill the "{count}" mark, so 5
    // renames use "confirm" with 5 put in.
    std::string label;
    if (renames == 0)
        label = text_of(catalog, "confirm_none");
    else if (renames == 1)
        label = text_of(catalog, "confirm_one");
    else
        label = with_count(text_of(catalog, "confirm"), renames);
    uikit::Box confirm = button(std::move(label));
    confirm.id("dialog-confirm").bg(palette.accent_solid).text_color(palette.background);
    // Without a finished plan the button gets no listener, pointer cursor or hover, just a fainter
    // look, so a click on it cannot confirm.
    if (ready)
        confirm.cursor(uikit::CursorStyle::PointingHand)
            .hover([](uikit::StylePatch& p) { p.opacity(0.9f); })
            .on_click(cx.listener([](app::window::QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                     WindowCx& wcx) { app::window::dialogs::confirm_modal(w, ecx.window(), wcx); }));
    else
        confirm.opacity(0.45f);

    uikit::Box buttons;
    buttons.flex_row().justify_end().gap(rem(0.5f)).child(std::move(cancel)).child(std::move(confirm));

    uikit::Box summary;
    summary.id("batch-summary").flex_col().gap(rem(0.75f)).shrink_0().child(std::move(upper)).child(std::move(buttons));
    return summary;
}

// Returns the entire dialog, not just the tabs. The palette is a local here and is passed down by
// reference, so callbacks that outlive this call must copy the colours they use.
uikit::Element batch_mode_tabs(const BatchRenameState& state, const settings::CopyCatalog& catalog, bool dark,
                               bool show_focus, WindowCx& cx, float width, float height) {
    const settings::ThemePalette palette = settings::theme_palette(dark);

    // The number of paths is used twice: counted_str picks the wording that fits it, then
    // with_count writes it into that wording. It counts the items in the dialog, not those that
    // will be renamed.
    const std::string title_text = with_count(
        std::string(settings::counted_str(catalog, "batch_rename", "title", state.paths.size())), state.paths.size());
    uikit::Box title;
    title.id("batch-title")
        .accessible_name(title_text)
        .text_size(rem(0.875f))
        .font_weight(600)
        .child(uikit::Text(title_text));
    uikit::Box header;
    header.flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.75f))
        .shrink_0()
        .child(std::move(title))
        .child(tab_strip(state, catalog, palette, cx));

    uikit::Box body_content;
    body_content.flex_col()
        .gap(rem(0.75f))
        .text_color(palette.text)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f));
    uikit::Box fields = mode_fields(state, catalog, palette, show_focus, cx);
    // The error joins the fields box, below the inputs, in whichever mode is active, and is
    // indented by 132 px to stand under the controls.
    if (state.rules_error) {
        uikit::Box error;
        error.id("batch-rule-error")
            .accessible_name(*state.rules_error)
            .pl(px(kBatchControlIndent))
            .text_color(problem_red(dark))
            .child(uikit::Text(*state.rules_error));
        fields.child(std::move(batch_small_text(error)));
    }
    body_content.child(std::move(fields));
    body_content.child(more_switch(state, catalog, palette, cx));
    // The rule editor depends on the More options switch, while the order section below depends
    // only on the format mode and so appears there even with the options closed.
    if (state.more_options) body_content.child(batch_rule_editor(state, catalog, palette, show_focus, cx));
    if (state.mode == files::RenameMode::format) body_content.child(batch_order_section(state, catalog, palette, cx));
    // The boxes are rebuilt on each call, so the scroll position is kept in the state and handed
    // to the new scroll box.
    components::ScrollBox body("batch-body", state.body_scroll, std::move(body_content));
    // With a zero minimum height the body gives way and scrolls when the window is low, while the
    // header and the summary, which do not shrink, stay in full view.
    body.grow(1).shrink(1).min_h(px(0));

    uikit::Box root;
    // The dialog is 720 px wide from a window width of 768 up; at 700 it is limited to 700 - 48 =
    // 652. Clamping at zero keeps a window smaller than the margin from producing a negative
    // limit.
    root.id("batch-rename")
        .flex_col()
        .w(px(kDialogWidth))
        .max_w(px(std::max(width - kWindowMargin, 0.0f)))
        .max_h(px(std::max(height - kWindowMargin, 0.0f)))
        .p(rem(1.25f))
        .gap(rem(0.75f))
        .rounded(12)  // 0.75 rem
        .overflow_hidden()
        .border(1)
        .border_color(palette.border)
        .bg(uikit::rgb8(dark ? 0x34312B : 0xFFFDFA))
        .shadow(components::medium_shadow())
        .font_family("Inter")
        .font_weight(400)
        .text_color(palette.text)
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .occlude()
        .child(std::move(header))
        .child(uikit::Element(std::move(body)))
        .child(batch_preview_list(state, catalog, dark, cx, height))
        .child(batch_summary(state, catalog, dark, cx));
    return uikit::Element(std::move(root));
}

}  // namespace quillon::app::ui::batch_rename
