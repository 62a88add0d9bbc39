#pragma once

#include "app/files/batch_rename.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/batch_rename/batch_rename_dialog.h"
#include "uikit/element/element.h"

// The batch-rename dialog's optional rows: the rule editor's panel under the More options
// switch (the mode's own rows, a divider, the rows of every mode) and, in Format mode, the
// order the rows are numbered in. Both are built from the state every frame; each click
// changes one field of the state and redraws.
namespace quillon::app::ui::batch_rename {

// The rule editor's panel: the rows of Replace, Add or Format, a divider, then the rows of
// every mode. Suggested has no rows of its own, so the divider comes first.
uikit::Box batch_rule_editor(const files::BatchRenameState& state, const settings::CopyCatalog& catalog,
                             const settings::ThemePalette& palette, bool show_focus, WindowCx& cx);

// The order section: the order chips (with Custom once rows were moved by hand), Reverse
// and the hint how to move rows.
uikit::Box batch_order_section(const files::BatchRenameState& state, const settings::CopyCatalog& catalog,
                               const settings::ThemePalette& palette, WindowCx& cx);

}  // namespace quillon::app::ui::batch_rename
