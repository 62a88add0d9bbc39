#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The batch-rename preview: the fixed-height box with its virtual list of rows, each row
// with the old name, the arrow, the new name with its changed part picked out and a note;
// in Format mode a row can be picked and dragged onto another to change the order.
namespace quillon::app::ui::batch_rename {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The height of one preview row, px.
inline constexpr float kPreviewRowHeight = 28;

// The texts every row may need, copied out of the catalogue once per frame.
struct PreviewRowTexts {
    std::vector<std::pair<ProblemKind, std::string>> problems;
    std::string pending;
    std::string hidden;
    std::string extension;
    std::string fallback;
    std::string left_out;
};
PreviewRowTexts preview_row_texts(const settings::CopyCatalog& catalog);

// The box's height for a window `window_height` px high: 30 % of what the dialog may use,
// between 96 and 252 px.
float preview_box_height(float window_height);

// The preview box: the waiting text until the items' facts arrive, then the list
// "batch-preview-rows" over the visible positions.
uikit::Box batch_preview_list(const files::BatchRenameState& state, const settings::CopyCatalog& catalog, bool dark,
                              WindowCx& cx, float window_height);

// The rows of visible indices [first, end): the row of index i shows position visible[i].
std::vector<uikit::Element> batch_preview_row(const std::vector<std::size_t>& visible, std::size_t first,
                                              std::size_t end, const files::BatchRenameState& state,
                                              const PreviewRowTexts& texts, bool dark, WindowCx& cx);

// The drag grip: rows of two dots.
uikit::Box grip_row(uikit::Rgba colour);
uikit::Box grip_dot(uikit::Rgba colour);

// The card under the pointer while a row is dragged.
uikit::Element render_row_drag(const scan::RowDrag& drag, uikit::Window& window);

}  // namespace quillon::app::ui::batch_rename
