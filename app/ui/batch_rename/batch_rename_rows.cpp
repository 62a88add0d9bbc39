/*
 * Builds the preview box from the rename state, anew on each call. batch_preview_list fixes the
 * box's height, works out which positions are visible and hands them, with the shared texts, to
 * the callback that fills the virtual list. batch_preview_row turns a span of that list into rows,
 * and preview_row lays out one of them. Three kinds of number meet here: an index into the visible
 * list, the position it holds in state.order, and the path index stored at that position. Clicks
 * and drops change nothing directly; they go through change_on_click and move_row_on_drop.
 */
#include "app/ui/batch_rename/batch_rename_rows.h"

#include <algorithm>
#include <utility>

#include "app/files/batch_rename_job.h"
#include "app/ui/batch_rename/batch_rename_dialog.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/window/fwd.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/list.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::batch_rename {
namespace {

using uikit::px;
using uikit::rem;

// Goes from position through the order to the path: with order {2, 0, 1}, position 0 gives the
// name of paths[2]. The position itself is not checked, so callers must keep it below
// order.size(), as batch_preview_row does.
std::string old_name_of(const files::BatchRenameState& state, std::size_t position) {
    const std::size_t index = state.order[position];
    if (index >= state.paths.size()) return {};
    // A file name on disk is plain bytes and need not be valid UTF-8, so this text is fit for
    // showing but not for finding the file again.
    return lossy_utf8(last_path_name(state.paths[index].native()));
}

// One name column: an equal share of the free width, one line, cut at the end with "…".
uikit::Box name_column(uikit::Element text, uikit::Rgba colour) {
    uikit::Box column;
    // The zero basis makes both columns grow from the same start, whatever their texts measure.
    // Without the zero minimum width a long name could hold its column open instead of being cut.
    column.grow(1).shrink(1).basis(px(0)).min_w(px(0)).overflow_hidden().truncate().text_color(colour).child(
        std::move(text));
    return column;
}

// Gives null for a kind that has no text, which leaves the row without a note. The pointer leads
// into `texts` and is good only as long as that object lives.
const std::string* problem_text(const PreviewRowTexts& texts, ProblemKind kind) {
    for (const auto& [problem, text] : texts.problems)
        if (problem == kind) return &text;
    return nullptr;
}

// The note of a row by its outcome: at most one.
const std::string* note_of(const PreviewRow& row, const PreviewRowTexts& texts) {
    switch (row.status.kind) {
        case RowStatus::Kind::unchanged:
            return nullptr;
        case RowStatus::Kind::left_out:
            return &texts.left_out;
        case RowStatus::Kind::problem:
            return problem_text(texts, row.status.problem);
        case RowStatus::Kind::rename: {
            const RenameWarnings& w = row.status.warnings;
            // The order of these tests is the priority: a name that is hidden and also changes its
            // extension shows only the hidden note.
            if (w.date_pending) return &texts.pending;
            if (w.hidden) return &texts.hidden;
            if (w.extension_changes) return &texts.extension;
            if (w.date_fallback) return &texts.fallback;
            return nullptr;
        }
    }
    return nullptr;
}

uikit::Box drag_handle(uikit::Rgba colour) {
    uikit::Box grip;
    grip.flex_col().gap(px(2));
    // Three rows of 2 px dots with 2 px gaps make a grip 6 px wide and 10 px high, which fits the
    // 10 px wide handle.
    for (int i = 0; i < 3; ++i) grip.child(grip_row(colour));
    uikit::Box handle;
    handle.w(px(10))
        .h(px(kPreviewRowHeight))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .child(std::move(grip));
    return handle;
}

uikit::Element preview_row(std::size_t position, const files::BatchRenameState& state, const PreviewRowTexts& texts,
                           bool dark, const settings::ThemePalette& palette, WindowCx& cx) {
    const std::string old_name = old_name_of(state, position);
    const bool format = state.mode == files::RenameMode::format;

    uikit::Box row;
    row.id(uikit::ElementId("batch-row", position))
        .w(uikit::frac(1))
        .h(px(kPreviewRowHeight))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f));
    // Selection wins over the stripe. The stripe follows the position in the order, not the place
    // on screen, so a row keeps its shade when the list is filtered.
    if (state.selected_row == position)
        row.bg(palette.selection);
    else if (position % 2 == 1)
        row.bg(palette.hover_wash);

    if (format) {
        row.cursor(uikit::CursorStyle::OpenHand);
        // The handler runs after this frame, when the mode may have changed, so it asks the open
        // state again. It captures the position by value and no reference to the state drawn here.
        row.on_click(change_on_click(cx, [position](files::BatchRenameState& open) {
            if (open.mode == files::RenameMode::format) open.selected_row = position;
        }));
        // The payload owns its copy of the name and holds the source position, so the drag needs
        // nothing from this row's locals once the function has returned.
        const scan::RowDrag payload{old_name, position, dark ? settings::Theme::dark : settings::Theme::light};
        row.on_drag<scan::RowDrag>(
            [payload](const uikit::DragStartEvent&, uikit::EventCx&) { return payload; },
            [](const scan::RowDrag& drag, const uikit::DragStartEvent&, uikit::EventCx&) {
                return uikit::DragPreview{[drag](uikit::Window& window) { return render_row_drag(drag, window); }};
            });
        row.drag_over<scan::RowDrag>(
            [edge = palette.accent_solid](uikit::StylePatch& s) { s.border_t(2).border_color(edge); });
        // The position bound here is the target; the row being moved comes with the payload.
        row.on_drop<scan::RowDrag>(move_row_on_drop(cx, position));
        row.child(drag_handle(palette.text_faint));
    }

    row.child(name_column(uikit::Text(old_name), palette.text_muted));
    row.child(components::icon(fs::Icon::ArrowRight, fs::IconWeight::Regular, palette.text_faint, 12));

    // The preview may be absent or have fewer rows than the order. Both cases give null, and the
    // row then shows the old name on both sides, without a note.
    const PreviewRow* shown =
        state.preview && position < state.preview->rows.size() ? &state.preview->rows[position] : nullptr;
    if (!shown) {
        row.accessible_name(old_name).child(name_column(uikit::Text(old_name), palette.text_muted));
        return uikit::Element(std::move(row));
    }
    row.accessible_name(shown->new_name);
    const RowStatus::Kind kind = shown->status.kind;
    const bool quiet = kind == RowStatus::Kind::unchanged || kind == RowStatus::Kind::left_out;
    uikit::Rgba colour = palette.text;
    if (kind == RowStatus::Kind::problem)
        colour = problem_red(dark);
    else if (quiet)
        colour = palette.text_muted;
    std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> highlights;
    // The changed part is a byte range. Its end is held to the name's length, and an empty or
    // reversed range picks out nothing. For "x.txt" with the range 0 to 1 only the "x" is
    // accented; an end of 9 would be cut to 5.
    const std::size_t end = std::min(shown->change_end, shown->new_name.size());
    if (!quiet && shown->change_start < end) {
        uikit::HighlightStyle picked;
        picked.weight = 600;
        picked.color = palette.accent_solid;
        highlights.push_back({{shown->change_start, end}, picked});
    }
    row.child(name_column(uikit::StyledText(shown->new_name, std::move(highlights)), colour));

    if (const std::string* note = note_of(*shown, texts)) {
        uikit::Box box;
        // The note does not shrink, so a narrow row takes width from the two names first; the note
        // itself is cut at 220 px.
        box.id(uikit::ElementId("batch-row-note", position))
            .accessible_name(*note)
            .shrink_0()
            .max_w(px(220))
            .overflow_hidden()
            .truncate()
            .text_size(rem(0.75f))
            .line_height(rem(1))
            .text_color(kind == RowStatus::Kind::problem ? problem_red(dark) : palette.text_muted)
            .child(uikit::Text(*note));
        row.child(std::move(box));
    }
    return uikit::Element(std::move(row));
}

}  // namespace

PreviewRowTexts preview_row_texts(const settings::CopyCatalog& catalog) {
    PreviewRowTexts texts;
    for (const auto& [kind, key] : files::problem_kind_texts)
        texts.problems.emplace_back(kind, settings::copy_text(catalog, "batch_rename", key));
    texts.pending = settings::copy_text(catalog, "batch_rename", "warning_pending");
    texts.hidden = settings::copy_text(catalog, "batch_rename", "warning_hidden");
    texts.extension = settings::copy_text(catalog, "batch_rename", "warning_extension");
    texts.fallback = settings::copy_text(catalog, "batch_rename", "warning_fallback");
    texts.left_out = settings::copy_text(catalog, "batch_rename", "excluded");
    return texts;
}

float preview_box_height(float window_height) {
    // The inner maximum keeps a window under 48 px from giving a negative height. The lower bound
    // holds up to a window height of 368 px (0.3 × 320 = 96), and the upper one from 888 px (0.3 ×
    // 840 = 252), which is nine rows of 28 px.
    return std::min(std::max(96.0f, 0.3f * std::max(window_height - 48.0f, 0.0f)), 252.0f);
}

uikit::Box batch_preview_list(const files::BatchRenameState& state, const settings::CopyCatalog& catalog, bool dark,
                              WindowCx& cx, float window_height) {
    const settings::ThemePalette palette = settings::theme_palette(dark);
    uikit::Box box;
    box.id("batch-preview")
        .flex_col()
        .h(px(preview_box_height(window_height)))
        .shrink_0()
        .border(1)
        .border_color(palette.border)
        .rounded(8)  // 0.5 rem
        .bg(palette.background)
        .overflow_hidden();
    // The box already has its final height here, so it does not jump when the rows replace the
    // waiting text.
    if (!state.items_loaded) {
        uikit::Box waiting;
        waiting.id("batch-loading")
            .accessible_name(settings::copy_text(catalog, "batch_rename", "loading"))
            .grow(1)
            .flex_row()
            .items_center()
            .justify_center()
            .text_size(rem(0.8125f))
            .line_height(rem(1.125f))
            .text_color(palette.text_muted)
            .child(uikit::Text(settings::copy_text(catalog, "batch_rename", "loading")));
        box.child(std::move(waiting));
        return box;
    }
    // Shared ownership lets the row callback keep the positions and texts after this function
    // returns. The list's length and its rows come from the same vector, so they agree.
    auto visible = std::make_shared<const std::vector<std::size_t>>(files::preview_visible_positions(state));
    auto texts = std::make_shared<const PreviewRowTexts>(preview_row_texts(catalog));
    uikit::FixedRowList rows("batch-preview-rows", visible->size(),
                             preview_rows_of(cx, visible, std::move(texts), dark));
    // The scroll handle belongs to the state, so the scroll place outlives the list, which is
    // built again each time.
    rows.track_scroll(state.preview_scroll).grow(1).min_h(px(0));
    box.child(uikit::Element(std::move(rows)));
    return box;
}

std::vector<uikit::Element> batch_preview_row(const std::vector<std::size_t>& visible, std::size_t first,
                                              std::size_t end, const files::BatchRenameState& state,
                                              const PreviewRowTexts& texts, bool dark, WindowCx& cx) {
    const settings::ThemePalette palette = settings::theme_palette(dark);
    std::vector<uikit::Element> rows;
    // The span is cut to the visible list, and a position beyond the present order is skipped,
    // which is the check old_name_of relies on.
    for (std::size_t i = first; i < end && i < visible.size(); ++i)
        if (visible[i] < state.order.size()) rows.push_back(preview_row(visible[i], state, texts, dark, palette, cx));
    return rows;
}

uikit::Box grip_dot(uikit::Rgba colour) {
    uikit::Box dot;
    // A radius far above half the side turns the square into a circle.
    dot.size(px(2)).rounded(9999).bg(colour);
    return dot;
}

uikit::Box grip_row(uikit::Rgba colour) {
    uikit::Box row;
    row.flex_row().gap(px(2)).child(grip_dot(colour)).child(grip_dot(colour));
    return row;
}

uikit::Element render_row_drag(const scan::RowDrag& drag, uikit::Window&) {
    // The card gets no rename state, so its colours come from the theme stored in the payload when
    // the row was drawn.
    const settings::ThemePalette palette = settings::theme_palette(drag.theme);
    uikit::Box card;
    card.id("batch-row-drag")
        .h(px(kPreviewRowHeight))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(6)  // 0.375 rem
        .bg(palette.surface)
        .border(1)
        .border_color(palette.accent_solid)
        .shadow(components::medium_shadow())
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .child(uikit::Text(drag.label).whitespace_nowrap());
    return uikit::Element(std::move(card));
}

}  // namespace quillon::app::ui::batch_rename
