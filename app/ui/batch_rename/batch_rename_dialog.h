#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/batch_rename/batch_rename_rows.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"

// The batch-rename dialog as the dialog host draws it every frame from its state: the
// title and mode tabs, the mode's fields, the rule error, the More options switch with the
// rule editor's panel, the preview list and the summary with its buttons. Its building
// blocks (labelled rows, chip strips, check toggles, field boxes) serve the rule editor's
// rows too. Every click first checks that the slot still holds the dialog.
namespace quillon::app::ui::batch_rename {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The colour of problems in this dialog, outside the theme palette.
uikit::Rgba problem_red(bool dark);

// The whole dialog for a window of `width` × `height` px.
uikit::Element batch_mode_tabs(const files::BatchRenameState& state, const settings::CopyCatalog& catalog, bool dark,
                               bool show_focus, WindowCx& cx, float width, float height);

// Where the controls of labelled rows start: the 120 px label column and the 12 px gap.
inline constexpr float kBatchControlIndent = 132;

// One labelled row: a 120 px label column, a 12 px gap, and the control taking the rest.
uikit::Box batch_rename_block(std::string label, uikit::Element control, const settings::ThemePalette& palette);

// The letter-case chips: Keep, lower, UPPER, and Title and Sentence when asked for.
std::vector<std::pair<std::string, LetterCase>> case_options(const settings::CopyCatalog& catalog,
                                                             bool with_title_and_sentence);

// A one-line text box 30 px high around the input, its placeholder in `text_faint` while
// the input is empty; the caret only when `focused`, the border in the accent when
// `accented`.
uikit::Box batch_field_box(uikit::App& app, const uikit::Handle<components::TextInput>& input,
                           std::string_view placeholder, bool focused, bool accented,
                           const settings::ThemePalette& palette);

// The field box of the state's text field `number`, named "batch-field-<number>": the
// caret only when `show_focus` is set and the state names this field as focused.
uikit::Box batch_text_field(const files::BatchRenameState& state, std::size_t number, std::string_view placeholder,
                            bool show_focus, bool accented, const settings::ThemePalette& palette, WindowCx& cx);

// Small text: 0.75 rem on a 1 rem line.
template <typename E>
E& batch_small_text(E& element) {
    return element.text_size(uikit::rem(0.75f)).line_height(uikit::rem(1));
}

// The foot of the dialog: the counts, the two view switches, Cancel and the confirm.
uikit::Box batch_summary(const files::BatchRenameState& state, const settings::CopyCatalog& catalog, bool dark,
                         WindowCx& cx);

// One chip of a strip; `selected` draws it filled. A click runs `on_click` on the window.
uikit::Box batch_chip(uikit::ElementId id, std::string label, bool selected, const settings::ThemePalette& palette,
                      uikit::Listener<uikit::ClickEvent> on_click);

// The click of one of the dialog's controls: `change` runs on the state while the slot
// still holds the dialog, and the window is drawn again either way.
uikit::Listener<uikit::ClickEvent> change_on_click(WindowCx& cx, std::function<void(files::BatchRenameState&)> change);
// A click that runs `action` and then draws the window again, the dialog open or not.
uikit::Listener<uikit::ClickEvent> redraw_on_click(WindowCx& cx,
                                                   std::function<void(uikit::EventCx&, WindowCx&)> action);
// The drop of a dragged preview row on the row at `position`: the dragged row moves there
// while the window lives.
uikit::UniqueFunction<void(const scan::RowDrag&, uikit::Modifiers, uikit::EventCx&)> move_row_on_drop(
    WindowCx& cx, std::size_t position);
// The preview list's rows `first`..`end` of `visible`, built from the open dialog's state
// while the window lives and the slot holds the dialog; none otherwise.
uikit::FixedRowList::RangeFn preview_rows_of(WindowCx& cx, std::shared_ptr<const std::vector<std::size_t>> visible,
                                             std::shared_ptr<const PreviewRowTexts> texts, bool dark);

// Sets `field` of the open dialog's state to `value` and redraws; a click for a dialog
// that is gone only redraws.
template <typename T>
uikit::Listener<uikit::ClickEvent> set_batch_field(WindowCx& cx, T files::BatchRenameState::*field, T value) {
    return change_on_click(cx, [field, value](files::BatchRenameState& state) { state.*field = value; });
}

// A strip of mutually exclusive choices for `field`, chip i named `id_base`-i.
template <typename T>
uikit::Box batch_chip_strip(std::string_view id_base, std::vector<std::pair<std::string, T>> chips,
                            T files::BatchRenameState::*field, const files::BatchRenameState& state,
                            const settings::ThemePalette& palette, WindowCx& cx);

// A tick box and its label flipping `flag`; a click anywhere on it flips.
uikit::Box batch_check_toggle(uikit::ElementId id, std::string label, bool files::BatchRenameState::*flag,
                              const files::BatchRenameState& state, const settings::ThemePalette& palette,
                              WindowCx& cx);
// The same tick box and label, ticked when `on`, running `on_click` when clicked.
uikit::Box batch_check_box(uikit::ElementId id, std::string label, bool on, const settings::ThemePalette& palette,
                           uikit::Listener<uikit::ClickEvent> on_click);

// The strip surface that chip strips and the tab strip share.
uikit::Box batch_strip_surface(const settings::ThemePalette& palette);

template <typename T>
uikit::Box batch_chip_strip(std::string_view id_base, std::vector<std::pair<std::string, T>> chips,
                            T files::BatchRenameState::*field, const files::BatchRenameState& state,
                            const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Box strip = batch_strip_surface(palette);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        auto& [label, value] = chips[i];
        const bool selected = state.*field == value;
        strip.child(batch_chip(uikit::ElementId(std::string(id_base) + "-" + std::to_string(i)), std::move(label),
                               selected, palette, set_batch_field(cx, field, value)));
    }
    return strip;
}

}  // namespace quillon::app::ui::batch_rename
